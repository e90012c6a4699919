/*
 * Draws one row of the alarm list. The rounded base and the icon go into the background, and
 * Compose adds a fill for the state, the icon again and the alarm texts. SetBounds creates the two
 * child buttons on its first call and keeps them in the columns from 500 to 700; their clicks emit
 * OnDoWith with the row's GPS number. paintEvent copies the face only outside those columns, and a
 * release redraws the row without emitting Click.
 */
#include "controls/TMessageTitleControl.h"

#include <QPainter>

TMessageTitleControl::TMessageTitleControl(QWidget *owner, TImageList images)
    : TDrawnControl(owner), m_images(std::move(images))
{}

void TMessageTitleControl::SetBounds(int left, int top, int width, int height)
{
    TDrawnControl::SetBounds(left, top, width, height);
    if (!m_ignore) {
        // The buttons exist only from the first SetBounds on; later calls just move them, so each
        // connection is made once.
        m_ignore = new TRectButton(this);
        m_ignore->SetCaption(QStringLiteral("忽略"));
        m_block = new TRectButton(this);
        m_block->SetCaption(QStringLiteral("屏蔽"));
        // The lambdas read m_gpsNumber at click time, so after a later SetWarning they send the
        // new number.
        connect(m_ignore, &TDrawnControl::Click, this, [this] { emit OnDoWith(ActionIgnore, m_gpsNumber); });
        connect(m_block, &TDrawnControl::Click, this, [this] { emit OnDoWith(ActionBlock, m_gpsNumber); });
    }
    // Fixed columns, whatever the row's width: Ignore at x 500-599 and Block at 600-699, both as
    // tall as the row.
    m_ignore->SetBounds(500, 0, 100, height);
    m_ignore->SetColor(0xFFFF0000);
    m_block->SetBounds(600, 0, 100, height);
    m_block->SetColor(0xFFFF0000);
}

void TMessageTitleControl::SetWarning(const QString &type, const QString &gpsNumber, const QString &tankName,
                                      const QDateTime &time, const QString &serial)
{
    m_type = type;
    m_gpsNumber = gpsNumber;
    m_tankName = tankName;
    m_time = time;
    m_serial = serial;
    Recompose();
}

void TMessageTitleControl::SetImageIndex(int kind)
{
    // Example: kind 3 picks image 0 and kind 5 image 2; kinds below 3 give a negative index, which
    // DrawIcon skips.
    m_imageIndex = kind - 3;
    Recompose();
}

void TMessageTitleControl::DrawIcon(GdiPlusPainter &g, int y)
{
    // An index outside the list draws no icon.
    if (m_imageIndex >= 0 && m_imageIndex < m_images.size())
        g.DrawImage(m_images.at(m_imageIndex), 5, y, 48, 48);
}

void TMessageTitleControl::DrawTexts(GdiPlusPainter &g)
{
    g.SetFont(QStringLiteral("微软雅黑"), 10);
    if (!Enabled()) {
        // A disabled row shows only the type, lower at y 8 and in a different colour.
        g.DrawText(QStringLiteral("告警类型:") + m_type, 57, 8, 0xFF6956FF);
        return;
    }
    constexpr quint32 yellow = 0xFFFFE526;
    g.DrawText(QStringLiteral("告警类型:") + m_type, 57, 5, yellow);
    g.DrawText(QStringLiteral("GPSID编号:") + m_gpsNumber, 187, 5, yellow);
    g.DrawText(QStringLiteral("砂浆罐名称:") + m_tankName, 330, 5, yellow);
    g.DrawText(QStringLiteral("告警时间:") + m_time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), 57, 27, yellow);
    g.DrawText(QStringLiteral("告警序号:") + m_serial, 330, 27, yellow);
}

void TMessageTitleControl::DrawBase(GdiPlusPainter &g)
{
    g.SetPen(0xFF3699C7, 1);
    g.DrawRoundRect(0, 0, W() - 1, H() - 1, 3, 3);
    g.FillRoundRect(0xFF3699C7, 0, 0, W() - 1, H() - 1, 3, 3);
    // (H() - 48) / 2 centres the 48-pixel icon: a 60-pixel row puts it at y 6.
    DrawIcon(g, (H() - 48) / 2);
}

// The state fill goes under the texts, so they stay readable in every state.
void TMessageTitleControl::Compose(GdiPlusPainter &g)
{
    quint32 fill = 0;
    switch (State()) {
    case StateHover:
        fill = 0xFF3B9DFF;
        break;
    case StateNormal:
        fill = 0xFF3086C6;
        break;
    case StatePressed:
        fill = 0xFF2E81EA;
        break;
    default:
        break;
    }
    // StateNone, before the pointer ever entered, adds no fill and leaves the base picture as it
    // is.
    if (fill) {
        g.FillRoundRect(fill, 0, 0, W() - 1, H() - 1, 3, 3);
        DrawIcon(g, (H() - 48) / 2); // same place as the base icon, so it does not jump
    }
    DrawTexts(g);
}

// Replaces the base release so the row itself never emits Click; only its two buttons act.
void TMessageTitleControl::MouseReleased(QMouseEvent *)
{
    if (!Enabled())
        return;
    SetPressedFlag(false);
    SetState(StateHover);
    Recompose();
}

void TMessageTitleControl::paintEvent(QPaintEvent *)
{
    // The two buttons paint their own columns.
    QPainter p(this);
    p.drawImage(QRect(0, 0, 500, H()), Face(), QRect(0, 0, 500, H()));
    // The face right of the buttons is copied only when the row is wider than 700 pixels.
    if (W() > 700)
        p.drawImage(QRect(700, 0, W() - 700, H()), Face(), QRect(700, 0, W() - 700, H()));
}

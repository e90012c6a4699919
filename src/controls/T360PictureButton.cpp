/*
 * Draws one tank card. The base holds the card colour and the left action labels. The composed
 * layer adds the tank picture, the weight in tonnes, three text lines, the millivolt, signal and
 * voltage texts and a lock picture. SetTankData stores all values and recomposes once. Mouse moves
 * map the pointer to a label region through RegionAt and recompose so that label shows in the
 * hover colour; the other mouse events clear the hover before TDrawnControl handles them.
 */
#include "controls/T360PictureButton.h"

#include <QMouseEvent>

namespace {
const QString kFont = QStringLiteral("微软雅黑");
constexpr quint32 kLabelColour = 14263040; // RGB(0,163,217)
constexpr quint32 kHoverColour = 12172;    // RGB(140,47,0)
constexpr quint32 kTealColour = 0x7B8000;  // RGB(0,128,123)
} // namespace

T360PictureButton::T360PictureButton(QWidget *owner, TImageList images)
    : TDrawnControl(owner), m_images(std::move(images))
{}

void T360PictureButton::SetCardColor(quint32 winColour)
{
    m_cardColour = winColour;
    // DrawBase reads the stored colour; after it changes, the current bounds are passed to
    // SetBounds again.
    SetBounds(x(), y(), W(), H());
}

void T360PictureButton::SetMainPicture(int index)
{
    m_mainPicture = index;
    Recompose();
}

void T360PictureButton::SetTankData(int weightKg, const QString &tankName, const QString &voltageText, int signal,
                                    int keyLock, const QString &millivoltText, const QString &timeText,
                                    const QString &gpsNumber, const QString &statusText)
{
    m_weightKg = weightKg;
    m_tankName = tankName;
    m_voltageText = voltageText;
    m_signal = signal;
    m_keyLock = keyLock;
    m_millivoltText = millivoltText;
    m_timeText = timeText;
    m_gpsNumber = gpsNumber;
    m_statusText = statusText;
    Recompose();
}

QRect T360PictureButton::LabelRect(int region) const
{
    switch (region) {
    case RegionCalibrate:
        return QRect(0, 0, 50, 20);
    case RegionZero:
        return QRect(0, 20, 50, 20);
    case RegionReset:
        return QRect(0, 40, 50, 20);
    case RegionLockKeys:
        return QRect(0, 60, 50, 20);
    case RegionChangeInstrument:
        return QRect(0, 80, 50, 20);
    case RegionCurve:
        return QRect(W() - 50, 0, 50, 20);
    case RegionDetails:
        return QRect(W() - 50, 20, 50, 20);
    default:
        return {};
    }
}

QString T360PictureButton::LabelText(int region) const
{
    switch (region) {
    case RegionCalibrate:
        return QStringLiteral("标定");
    case RegionZero:
        return QStringLiteral("置零");
    case RegionReset:
        return QStringLiteral("重置");
    case RegionLockKeys:
        return QStringLiteral("锁键");
    case RegionChangeInstrument:
        return QStringLiteral("换表");
    case RegionCurve:
        return QStringLiteral("曲线");
    case RegionDetails:
        return QStringLiteral("详情");
    default:
        return {};
    }
}

int T360PictureButton::RegionAt(QPoint pos, int width)
{
    const int x = pos.x(), y = pos.y();
    // A y from 0 to 99 divided by 20 gives 0-4, so y = 45 picks index 2, RegionReset; the right
    // column is checked only in its top 40 pixels.
    if (x >= 0 && x < 50 && y >= 0 && y < 100) {
        static const int left[] = {RegionCalibrate, RegionZero, RegionReset, RegionLockKeys, RegionChangeInstrument};
        return left[y / 20];
    }
    if (x >= width - 50 && x < width && y >= 0 && y < 40)
        return y < 20 ? RegionCurve : RegionDetails;
    return RegionNone;
}

// The card has no parent pixels under it: its own colour and the seven labels make the background.
void T360PictureButton::DrawBase(GdiPlusPainter &g)
{
    g.FillRect(0xFF000000 | WinColor(m_cardColour).rgb(), 0, 0, W(), H());
    g.SetFont(kFont, 12);
    for (int region = RegionCalibrate; region <= RegionChangeInstrument; ++region) {
        const QRect r = LabelRect(region);
        g.DrawText(LabelText(region), r.x() + 2, r.y(), WinColor(kLabelColour));
    }
}

void T360PictureButton::Compose(GdiPlusPainter &g)
{
    // An index out of range draws no picture; a valid one is drawn 128 by 128, centred along the
    // top edge.
    if (m_mainPicture >= 0 && m_mainPicture < m_images.size())
        g.DrawImage(m_images.at(m_mainPicture), (W() - 128) / 2, 0, 128, 128);

    // Kilograms become tonnes with two decimals: 12500 gives "12.50", shown as "12.50 T".
    const QString number = QString::asprintf("%0.2f", m_weightKg / 1000.0);
    const QString weight = number + QStringLiteral(" T");
    // The weight sits between the left labels and the "mV"/"信号" column; where the shipped fonts make it
    // wider than that, it is drawn smaller rather than over them.
    const int room = W() - 62 - 52;
    // Example: with W() = 200, room is 86; the font drops one point at a time from 18 and stops at
    // 10 even if the text is still wider.
    int points = 18;
    g.SetFont(kFont, points);
    while (points > 10 && g.MeasureText(weight).width() > room)
        g.SetFont(kFont, --points);
    const int w = g.MeasureText(number).width();
    // The position centres the number alone, without " T", then moves 10 left; if the whole text
    // would run past W() - 62 it is pulled back, but never left of 52.
    int x = (W() - w) / 2 - 10;
    if (x + g.MeasureText(weight).width() > W() - 62)
        x = qMax(52, W() - 62 - g.MeasureText(weight).width());
    // The first pass, one pixel right and one down, is the shadow; the second is the weight
    // itself.
    g.DrawText(weight, x + 1, 55, WinColor(32360));
    g.DrawText(weight, x, 54, WinColor(9294));

    // The three lines keep to the card: a line the fonts make wider is drawn smaller, not cut.
    const auto line = [&](const QString &text, int y, const QColor &colour) {
        // Each line starts at 12 points and shrinks to no less than 8 to fit within W() - 4.
        int size = 12;
        g.SetFont(kFont, size);
        while (size > 8 && g.MeasureText(text).width() > W() - 4)
            g.SetFont(kFont, --size);
        g.DrawText(text, 2, y, colour);
    };
    line(QStringLiteral("罐名:") + m_tankName, 131, WinColor(kTealColour));
    line(QStringLiteral("状态:") + m_statusText + QStringLiteral(" GpsID:") + m_gpsNumber, 151, QColor(Qt::black));
    line(QStringLiteral("时间:") + m_timeText, 171, QColor(Qt::black));

    g.SetFont(kFont, 10);
    const QString mv = m_millivoltText + QStringLiteral("mV");
    g.DrawText(mv, W() - (g.MeasureText(mv).width() + 20), 40, WinColor(kTealColour));
    // Lock state 1 draws picture 24 and any other value draws 25; if the list is too short,
    // nothing is drawn.
    const int lock = m_keyLock == 1 ? 24 : 25;
    if (lock < m_images.size())
        g.DrawImage(m_images.at(lock), -20, 6, 128, 128);
    g.DrawText(QStringLiteral("信号:") + QString::number(m_signal), W() - 60, 60, WinColor(kTealColour));
    g.DrawText(QStringLiteral("电压:") + m_voltageText, W() - 70, 80, QColor(Qt::black));

    if (m_showHover) {
        // The label under the pointer is written again over itself in the hover colour.
        const QRect r = LabelRect(m_hoverRegion);
        g.SetFont(kFont, 12);
        g.DrawText(LabelText(m_hoverRegion), r.x() + 2, r.y(), WinColor(kHoverColour));
    }
}

void T360PictureButton::MouseEntered()
{
    // Entering, leaving, pressing and releasing all clear the hover label, so only a later move
    // brings it back.
    m_showHover = false;
    TDrawnControl::MouseEntered();
}

void T360PictureButton::MouseLeft()
{
    m_showHover = false;
    TDrawnControl::MouseLeft();
}

void T360PictureButton::MousePressed(QMouseEvent *event)
{
    m_showHover = false;
    TDrawnControl::MousePressed(event);
}

void T360PictureButton::MouseReleased(QMouseEvent *event)
{
    m_showHover = false;
    TDrawnControl::MouseReleased(event);
}

void T360PictureButton::mouseMoveEvent(QMouseEvent *event)
{
    m_hoverRegion = RegionAt(event->position().toPoint(), W());
    // Outside the label rectangles no label is highlighted; every move recomposes, even within the
    // same region.
    m_showHover = m_hoverRegion != RegionNone;
    Recompose();
}

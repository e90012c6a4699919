/*
 * Draws the check box over its captured background. Compose chooses a filled, ticked box or an
 * empty frame from m_checked and the state, then writes the caption to the right. A press flips
 * the value at once and reports it through OnCheckChange.
 */
#include "controls/TCheckBoxControl.h"

TCheckBoxControl::TCheckBoxControl(QWidget *owner) : TDrawnControl(owner)
{
    SetState(0);
}

void TCheckBoxControl::SetCaption(const QString &text)
{
    m_caption = text;
    Recompose();
}

void TCheckBoxControl::SetChecked(bool checked)
{
    m_checked = checked;
    Recompose();
}

void TCheckBoxControl::Compose(GdiPlusPainter &g)
{
    const int state = State();
    if (m_checked) {
        // Checked: a blue fill while the pointer is outside (state 0) and green when hovered or
        // just clicked, under a two-stroke white tick.
        g.FillRect(state == 0 ? 0xFF3085C5 : 0xFF50C417, 0, 3, 18, 18);
        g.SetPen(0xFFFFFFFF, 2);
        g.DrawLine(2, 12, 8, 19);
        g.DrawLine(8, 19, 18, 4);
    } else {
        // Unchecked: in state 2, right after the click that cleared it, the fill drops two pixels
        // to y 5.
        g.FillRect(0xFFE1E7E7, 0, state == 2 ? 5 : 3, 18, 18);
        g.SetPen(state == 0 ? 0xFF3085C5 : 0xFFA7A7A7, 1);
        g.DrawRect(0, 3, 18, 18);
    }
    g.SetFont(QStringLiteral("微软雅黑"), 11);
    g.DrawText(m_caption, 22, 2, 0xFF3085C5);
}

void TCheckBoxControl::MouseEntered()
{
    SetState(1);
    Recompose();
}

void TCheckBoxControl::MouseLeft()
{
    SetState(0);
    Recompose();
}

void TCheckBoxControl::MousePressed(QMouseEvent *)
{
    setFocus();
    SetState(2);
    m_checked = !m_checked;
    Recompose();
    emit OnCheckChange(m_checked);
}

// Left empty so the base release neither resets the state nor emits Click.
void TCheckBoxControl::MouseReleased(QMouseEvent *) {}

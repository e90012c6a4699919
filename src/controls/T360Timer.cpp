/*
 * Draws the status-bar clock in two layers. DrawBase paints the square, the dial ring and the hour
 * marks once into the background. Compose draws the three hands on each recomposition, using
 * HandEnds to turn a time into end points. Compose uses the current time unless ShowTime fixed
 * one, and a WM_CLOCK_TICK event drops that fixed time again.
 */
#include "controls/T360Timer.h"

#include "platform/AppMessages.h"

#include <cmath>

T360Timer::T360Timer(QWidget *owner) : TDrawnControl(owner)
{
    // SetColor reapplies the current bounds, so the background is rebuilt and DrawBase's centre
    // fill reads this colour through Color().
    SetColor(0xFF3186C6);
}

std::array<QPoint, 3> T360Timer::HandEnds(QTime t, int width)
{
    // The hands end around the centre of the 31-pixel design (16); (width + 1) / 2 keeps that.
    const double c = (width + 1) / 2;
    // Example for width 31 at second 15: c is 16, theta is 1.57 - 1.5705 = -0.0005 and the length
    // is 14. The end is (29, 16), because trunc cuts 29.99 down.
    auto end = [c](double theta, double length) {
        return QPoint(int(std::trunc(std::cos(theta) * length + c)), int(std::trunc(c - std::sin(theta) * length)));
    };
    return {end(1.57 - t.second() * 0.1047, std::trunc(width * 0.5 - 1)),
            end(1.57 - t.minute() * 0.1047, width * 0.5 * 0.7), end(1.57 - t.hour() * 0.523, width * 0.25)};
}

void T360Timer::ShowTime(QTime t)
{
    m_fixed = true;
    m_time = t;
    Recompose();
}

void T360Timer::DrawBase(GdiPlusPainter &g)
{
    const int w = W(), h = H();
    g.SetPen(0xFF3186C6, 1);
    g.DrawRect(0, 0, w, h);
    g.FillRect(0xFF3186C6, 0, 0, w, h);
    g.SetPen(0xFFE1E7E7, 1);
    g.DrawEllipse(1, 1, w - 3, h - 3);
    for (int i = 0; i < 12; ++i)
        g.DrawPie(1, 1, w - 3, h - 3, -90, 30 * (i + 1));
    // Covering the middle leaves only the outer ends of the twelve radii: the hour marks.
    g.SetGradientBrush(4, 4, w - 10, h - 10, Color(), Color(), GdiPlusPainter::Horizontal);
    g.FillGradientRect(4, 4, w - 10, h - 10);
}

void T360Timer::Compose(GdiPlusPainter &g)
{
    // Without a fixed time every recomposition reads the clock, so any Recompose also moves the
    // hands on.
    if (!m_fixed)
        m_time = QTime::currentTime();
    const std::array<QPoint, 3> ends = HandEnds(m_time, W());
    const int widths[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        g.SetPen(0xFFE1E7E7, widths[i]);
        g.DrawLine(W() / 2, H() / 2, ends[i].x(), ends[i].y());
    }
}

bool T360Timer::event(QEvent *event)
{
    if (event->type() == QEvent::Type(WM_CLOCK_TICK)) {
        // A tick returns the clock to live time, undoing ShowTime. Returning true keeps the custom
        // type from reaching the base handler.
        m_fixed = false;
        Recompose();
        return true;
    }
    return TDrawnControl::event(event);
}

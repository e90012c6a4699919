/*
 * Draws a counting ring: the base is a blue ring, and each compose adds a green arc and writes the
 * caption in the middle. A one-second timer calls Tick, which bumps the count and recomposes.
 * StartCounting resets the count and the arc before it starts the timer.
 */
#include "controls/T360Circle.h"

T360Circle::T360Circle(QWidget *owner) : TDrawnControl(owner)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &T360Circle::Tick);
}

T360Circle::~T360Circle()
{
    m_timer.stop();
}

void T360Circle::SetCaption(const QString &text)
{
    m_caption = text;
    Recompose();
}

void T360Circle::StartCounting()
{
    m_seconds = 0;
    m_sweep = 0;
    m_caption = QStringLiteral("0");
    Recompose();
    m_timer.start();
}

void T360Circle::StopCounting()
{
    m_timer.stop();
    m_seconds = 0;
    // Stopping does not recompose, so the last count and arc stay on the face until the next
    // compose.
    m_sweep = 0;
}

void T360Circle::Tick()
{
    ++m_seconds;
    m_caption = QString::number(m_seconds);
    Recompose();
}

void T360Circle::DrawBase(GdiPlusPainter &g)
{
    g.SetPen(0xFF3186C6, 10);
    g.DrawEllipse(5, 5, W() - 12, H() - 12);
}

// Each compose draws the next step of the arc; after a full turn the ring is blue again.
void T360Circle::Compose(GdiPlusPainter &g)
{
    g.SetPen(0xFF31C200, 10);
    if (m_sweep >= 360) {
        m_sweep = 0;
        g.SetPen(0xFF3186C6, 10);
    }
    // The arc grows with each compose, not with each second: if only the counting composes run,
    // the one in StartCounting draws no arc, tick 1 draws 10 degrees and tick 35 draws 350. Tick
    // 36 wraps to 0 and draws no arc.
    m_drawnSweep = qMax(0, m_sweep);
    if (m_drawnSweep > 0)
        g.DrawArc(5, 5, W() - 12, H() - 12, -90, m_drawnSweep);
    m_sweep += 10;
    g.SetFont(QStringLiteral("微软雅黑"), 16);
    const QSize size = g.MeasureText(m_caption);
    if (Enabled())
        g.DrawText(m_caption, W() / 2 - size.width() / 2, H() / 2 - size.height() / 2, 0xFF000000);
    else
        g.DrawText(m_caption, W() / 2 - size.width() / 2, H() / 2 - size.height() / 2 + 18, 0xFF6956FF);
}

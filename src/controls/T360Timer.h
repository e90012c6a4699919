#pragma once
// The small analogue clock of the status bar. WM_CLOCK_TICK (sent once a second) redraws the hands.
#include "controls/TDrawnControl.h"

#include <QTime>
#include <array>

class T360Timer : public TDrawnControl
{
    Q_OBJECT
public:
    explicit T360Timer(QWidget *owner);

    // End points of the second, minute and hour hands at time t on a clock of this width. The hour
    // hand moves by whole hours only.
    static std::array<QPoint, 3> HandEnds(QTime t, int width);
    // Draws the hands for t instead of the current time (tests, the gallery).
    void ShowTime(QTime t);
    QTime ShownTime() const { return m_time; }

protected:
    void DrawBase(GdiPlusPainter &g) override;
    void Compose(GdiPlusPainter &g) override;
    bool event(QEvent *event) override;

private:
    QTime m_time;
    bool m_fixed = false;
};

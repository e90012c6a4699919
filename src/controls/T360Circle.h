#pragma once
// The busy indicator: a blue ring over which a green arc grows by 10 degrees a second while the seconds
// are counted in the middle. It is driven by a timer on the GUI thread; the slow work runs elsewhere.
#include "controls/TDrawnControl.h"

#include <QTimer>

class T360Circle : public TDrawnControl
{
    Q_OBJECT
public:
    explicit T360Circle(QWidget *owner);
    ~T360Circle() override;

    void SetCaption(const QString &text);
    QString Caption() const { return m_caption; }
    void StartCounting();
    void StopCounting();
    bool Counting() const { return m_timer.isActive(); }
    int Seconds() const { return m_seconds; }
    // The sweep of the green arc on the face now.
    int SweepAngle() const { return m_drawnSweep; }
    // One second of counting: count, compose, paint.
    void Tick();

protected:
    void DrawBase(GdiPlusPainter &g) override;
    void Compose(GdiPlusPainter &g) override;
    // The ring has no mouse states.
    void MouseEntered() override {}
    void MouseLeft() override {}
    void MousePressed(QMouseEvent *) override {}
    void MouseReleased(QMouseEvent *) override {}

private:
    QTimer m_timer;
    QString m_caption;
    int m_seconds = 0;
    int m_sweep = -10;
    int m_drawnSweep = 0;
};

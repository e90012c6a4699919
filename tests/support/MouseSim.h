/*
 * Builds Qt enter, leave and mouse events and delivers them synchronously with sendEvent to one
 * widget. Positions are in that widget's coordinates and are mapped to window and global ones.
 * Click sends enter, press and release at one point in that order. A pixel counter checks how much
 * of a drawn colour an image holds.
 */
#pragma once
// Mouse events sent straight to a drawn control, so the offscreen platform needs no real pointer.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace mousesim {
inline void Enter(QWidget *w, QPoint pos = {1, 1})
{
    QEnterEvent e(pos, w->mapTo(w->window(), pos), w->mapToGlobal(pos));
    QCoreApplication::sendEvent(w, &e);
}
inline void Leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}
inline void Mouse(QWidget *w, QEvent::Type type, QPoint pos)
{
    // Only the left button is used. A move carries no button; buttons holds Left only on a press,
    // matching the state after the event.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void Press(QWidget *w, QPoint pos = {2, 2})
{
    Mouse(w, QEvent::MouseButtonPress, pos);
}
inline void Release(QWidget *w, QPoint pos = {2, 2})
{
    Mouse(w, QEvent::MouseButtonRelease, pos);
}
inline void Move(QWidget *w, QPoint pos)
{
    Mouse(w, QEvent::MouseMove, pos);
}
inline void Click(QWidget *w, QPoint pos = {2, 2})
{
    Enter(w, pos);
    Press(w, pos);
    Release(w, pos);
}

// Pixels of the image within tolerance of an RGB colour.
inline int CountNear(const QImage &image, QRgb colour, int tolerance = 24)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Distance is the sum of channel differences, alpha ignored. At tolerance 24, a pixel
            // off by 10 in red and 10 in green counts; one off by 10 in all three does not.
            if (qAbs(qRed(p) - qRed(colour)) + qAbs(qGreen(p) - qGreen(colour)) + qAbs(qBlue(p) - qBlue(colour)) <=
                tolerance)
                ++n;
        }
    return n;
}
} // namespace mousesim

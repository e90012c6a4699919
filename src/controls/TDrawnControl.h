#pragma once
// Base of the drawn controls: two pictures of the control's size. The background holds the parent's
// pixels under the control plus the control's base drawing; the face is composed from it whenever the
// state, caption or bounds change. Painting is one copy of the face.
#include "controls/GdiPlusPainter.h"

#include <QImage>
#include <QWidget>

class TDrawnControl : public QWidget
{
    Q_OBJECT
public:
    // Mouse states: 0 never entered, 1 hovered (also after a release), 2 pointer outside, 3 pressed.
    enum MouseState { StateNone = 0, StateHover = 1, StateNormal = 2, StatePressed = 3 };

    explicit TDrawnControl(QWidget *owner);

    virtual void SetBounds(int left, int top, int width, int height);
    void SetColor(quint32 keyColor);
    quint32 Color() const { return m_keyColor; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }
    // A number the owner keeps on the control (the role editor's permission codes), not a click dispatch.
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    int State() const { return m_state; }
    bool Pressed() const { return m_pressed; }
    const QImage &Face() const { return m_face; }
    const QImage &Background() const { return m_background; }

    // Recompose the face from the background and repaint.
    void Recompose();

signals:
    // Every drawn control reports its clicks here; each button has its own connection.
    void Click(TDrawnControl *sender);

protected:
    // Base drawing onto the background picture (after the parent's pixels were captured).
    virtual void DrawBase(GdiPlusPainter &g);
    // State drawing onto the face picture, which already holds a copy of the background.
    virtual void Compose(GdiPlusPainter &g);
    virtual void MouseEntered();
    virtual void MouseLeft();
    virtual void MousePressed(QMouseEvent *event);
    virtual void MouseReleased(QMouseEvent *event);
    void SetState(int state) { m_state = state; }
    void SetPressedFlag(bool pressed) { m_pressed = pressed; }
    // Rebuild the background (capture plus base) without moving the control.
    void RebuildBackground();
    int W() const { return m_bounds.width(); }
    int H() const { return m_bounds.height(); }

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void CaptureBackground();

    QRect m_bounds;
    QImage m_background;
    QImage m_face;
    quint32 m_keyColor = 7131645;
    int m_state = StateNone;
    bool m_pressed = false;
    bool m_enabled = true;
    int m_tag = 0;
};

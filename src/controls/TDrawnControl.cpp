/*
 * Implements the two-picture drawing shared by drawn controls. SetBounds moves the widget and
 * RebuildBackground captures the parent's pixels, on which DrawBase then draws. Recompose copies
 * that background into the face, lets Compose draw the current state and schedules a repaint. The
 * enter, leave, press and release handlers set the mouse state and recompose; a release on an
 * enabled control also emits Click.
 */
#include "controls/TDrawnControl.h"

#include <QMouseEvent>
#include <QPainter>

TDrawnControl::TDrawnControl(QWidget *owner) : QWidget(owner)
{
    // The face covers every pixel, so Qt need not erase the widget before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TDrawnControl::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes become zero; the pictures below are still built at least 1 x 1.
    m_bounds = QRect(left, top, qMax(width, 0), qMax(height, 0));
    setGeometry(m_bounds);
    RebuildBackground();
    Recompose();
}

void TDrawnControl::RebuildBackground()
{
    m_background = QImage(m_bounds.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // The face gets the same size so CaptureBackground can render the parent into it before
    // copying the result into the background.
    m_face = m_background;
    CaptureBackground();
    GdiPlusPainter g;
    g.BeginDraw(&m_background);
    DrawBase(g);
    g.EndDraw();
}

// Only the parent's own drawing is wanted under the control, never its other children.
void TDrawnControl::CaptureBackground()
{
    QWidget *parent = parentWidget();
    if (!parent) {
        // Without a parent there is nothing to capture, so the control's own Window colour fills
        // the background.
        m_background.fill(palette().color(QPalette::Window));
        return;
    }
    m_face.fill(parent->palette().color(parent->backgroundRole()));
    const QRect source = m_bounds.intersected(parent->rect());
    if (!source.isEmpty())
        parent->render(&m_face, source.topLeft() - m_bounds.topLeft(), QRegion(source), QWidget::DrawWindowBackground);
    m_background = m_face.copy();
}

void TDrawnControl::SetColor(quint32 keyColor)
{
    m_keyColor = keyColor;
    SetBounds(m_bounds.x(), m_bounds.y(), m_bounds.width(), m_bounds.height());
}

void TDrawnControl::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    m_enabled = enabled;
    Recompose();
}

void TDrawnControl::Recompose()
{
    // Before the first SetBounds there is no background, so nothing is composed and paintEvent
    // fills the Window colour.
    if (m_background.isNull())
        return;
    m_face = m_background.copy();
    GdiPlusPainter g;
    g.BeginDraw(&m_face);
    Compose(g);
    g.EndDraw();
    update();
}

void TDrawnControl::DrawBase(GdiPlusPainter &) {}
void TDrawnControl::Compose(GdiPlusPainter &) {}

void TDrawnControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_face.isNull())
        p.fillRect(rect(), palette().color(QPalette::Window));
    else
        p.drawImage(0, 0, m_face);
}

void TDrawnControl::MouseEntered()
{
    m_state = StateHover;
    Recompose();
}

void TDrawnControl::MouseLeft()
{
    // Leaving clears any press and shows the outside state.
    m_pressed = false;
    m_state = StateNormal;
    Recompose();
}

void TDrawnControl::MousePressed(QMouseEvent *)
{
    if (!m_enabled)
        return;
    m_pressed = true;
    m_state = StatePressed;
    Recompose();
}

void TDrawnControl::MouseReleased(QMouseEvent *)
{
    if (!m_enabled)
        return;
    m_pressed = false;
    m_state = StateHover;
    Recompose();
    // Click goes out after the face already shows the hover state.
    emit Click(this);
}

void TDrawnControl::enterEvent(QEnterEvent *)
{
    MouseEntered();
}

void TDrawnControl::leaveEvent(QEvent *)
{
    MouseLeft();
}

void TDrawnControl::mousePressEvent(QMouseEvent *event)
{
    MousePressed(event);
}

void TDrawnControl::mouseReleaseEvent(QMouseEvent *event)
{
    MouseReleased(event);
}

void TDrawnControl::mouseMoveEvent(QMouseEvent *) {}

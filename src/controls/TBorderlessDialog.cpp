/*
 * Builds the frameless dialog shell. The constructor places an icon and a caption label on the
 * accent strip that paintEvent draws, wires the close button to CloseButtonClicked, optionally
 * attaches a TShadow, and centres the window. A left press inside IsDragArea starts a move. The
 * window system's own move is preferred; otherwise the mouse handlers track the pointer's offset
 * from the frame corner until release.
 */
#include "controls/TBorderlessDialog.h"

#include "controls/Fonts.h"
#include "controls/GdiPlusPainter.h"
#include "controls/T360Button.h"
#include "controls/TShadow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

TBorderlessDialog::TBorderlessDialog(QWidget *parent, int width, int height, const QString &caption, bool withShadow)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Tool)
{
    setFixedSize(width, height);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Light);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(UiFont(13));

    m_icon = new QLabel(this);
    m_icon->setGeometry(8, 7, 20, 20);
    m_icon->setPixmap(QPixmap::fromImage(LoadResourceImage(QStringLiteral("app"), QSize(20, 20))));
    m_icon->setAttribute(Qt::WA_TranslucentBackground);

    m_caption = new QLabel(caption, this);
    // qMax keeps the label width from going negative on windows narrower than 80 pixels, with 34
    // pixels on its left for the icon.
    m_caption->setGeometry(34, 7, qMax(0, width - 80), 20);
    m_caption->setFont(UiFont(15));
    QPalette cp = m_caption->palette();
    cp.setColor(QPalette::WindowText, Light);
    m_caption->setPalette(cp);
    setWindowTitle(caption);

    m_close = new TWinButtonClose(this);
    // Example: a 400-wide window puts the 24 x 24 button at x 371, so its right edge sits 5 pixels
    // inside the window's.
    PlaceCloseButton(width - 29, 5);
    connect(m_close, &TDrawnControl::Click, this, [this] { CloseButtonClicked(); });

    if (withShadow) {
        // The shadow is a separate top-level window without a parent, so the destructor deletes
        // it.
        m_shadow = new TShadow();
        m_shadow->AttachShadow(this);
    }
    CentreOnScreen();
}

TBorderlessDialog::~TBorderlessDialog()
{
    delete m_shadow;
}

void TBorderlessDialog::SetCaption(const QString &caption)
{
    m_caption->setText(caption);
    setWindowTitle(caption);
}

void TBorderlessDialog::PlaceCloseButton(int left, int top)
{
    m_close->SetBounds(left, top, 24, 24);
    m_close->SetColor(0xFF3085C5);
}

void TBorderlessDialog::SetIconVisible(bool visible)
{
    m_icon->setVisible(visible);
}

void TBorderlessDialog::CentreOnScreen()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // Example: a 1920 x 1040 available area and a 400 x 300 window give the position (760,
        // 370).
        move(avail.left() + (avail.width() - width()) / 2, avail.top() + (avail.height() - height()) / 2);
    }
}

void TBorderlessDialog::CloseButtonClicked()
{
    // reject() ends the dialog with the Rejected result, as Cancel would.
    reject();
}

void TBorderlessDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Only the strip is painted here; the rest of the window comes from the Window palette colour
    // through autoFillBackground.
    p.fillRect(QRect(0, 0, width(), TitleHeight), Accent);
}

void TBorderlessDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !IsDragArea(event->position().toPoint())) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The window manager moves the window where it can; elsewhere we follow the pointer ourselves.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // Keeping the pointer's offset from the frame's top-left lets later moves preserve the spot
    // where the strip was grabbed.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TBorderlessDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QDialog::mouseMoveEvent(event);
}

void TBorderlessDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared on every release of any button, so a drag never outlives its press.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

/*
 * Keeps a translucent shadow window under a followed form. AttachShadow installs an event filter
 * on the form. On Show the filter asks CompositorAvailable; if the display can blend, PlaceShadow
 * sizes the shadow with ShadowRect and loads the picture at that size. The filter then shows the
 * shadow and raises the form above it. Moves, resizes and activation re-place the shadow; hiding,
 * closing and minimising hide it. paintEvent blends the picture at m_alpha over a cleared surface.
 */
#include "controls/TShadow.h"

#include "controls/GdiPlusPainter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLibrary>
#include <QPainter>
#include <QWindowStateChangeEvent>
#include <atomic>

#if defined(__linux__)
#include <xcb/xcb.h>
#endif

namespace {
// Process-wide answer for CompositorAvailable: -1 asks the display, while 0 and 1 force no and
// yes. It is atomic, so any thread may set it.
std::atomic<int> g_compositorOverride{-1};

#if defined(__linux__)
// The compositing manager owns the selection _NET_WM_CM_S<screen>. libxcb is already loaded by the
// display plugin; resolving it here keeps the program free of a link-time X dependency.
bool X11CompositorRunning()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X11 connection no compositor is assumed.
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *c = x11->connection();
    // Loads version 1 of the xcb library by name at run time.
    QLibrary xcb(QStringLiteral("xcb"), 1);
    using InternFn = xcb_intern_atom_cookie_t (*)(xcb_connection_t *, uint8_t, uint16_t, const char *);
    using InternReplyFn =
        xcb_intern_atom_reply_t *(*)(xcb_connection_t *, xcb_intern_atom_cookie_t, xcb_generic_error_t **);
    using OwnerFn = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t *, xcb_atom_t);
    using OwnerReplyFn = xcb_get_selection_owner_reply_t *(*)(xcb_connection_t *, xcb_get_selection_owner_cookie_t,
                                                              xcb_generic_error_t **);
    auto intern = reinterpret_cast<InternFn>(xcb.resolve("xcb_intern_atom"));
    auto internReply = reinterpret_cast<InternReplyFn>(xcb.resolve("xcb_intern_atom_reply"));
    auto owner = reinterpret_cast<OwnerFn>(xcb.resolve("xcb_get_selection_owner"));
    auto ownerReply = reinterpret_cast<OwnerReplyFn>(xcb.resolve("xcb_get_selection_owner_reply"));
    // If any of the four functions cannot be resolved, no compositor is assumed.
    if (!intern || !internReply || !owner || !ownerReply)
        return false;
    // Only the selection for screen 0 is checked.
    const QByteArray name = "_NET_WM_CM_S0";
    // A null reply at either step counts as no compositor.
    xcb_intern_atom_reply_t *atom = internReply(c, intern(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t *reply = ownerReply(c, owner(c, atom->atom), nullptr);
    // An owner of 0 means no client holds the selection, so nothing composites.
    const bool running = reply && reply->owner != 0;
    // xcb replies are allocated with malloc and are released with free.
    free(reply);
    free(atom);
    return running;
}
#endif
} // namespace

TShadow::TShadow()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TShadow::~TShadow()
{
    // m_form is a QPointer, so a form that was already destroyed reads as null and is skipped.
    if (m_form)
        m_form->removeEventFilter(this);
}

void TShadow::SetCompositorOverride(int value)
{
    g_compositorOverride = value;
}

bool TShadow::CompositorAvailable()
{
    const int forced = g_compositorOverride.load();
    // Any value of 0 or more forces the answer: only 1 means yes.
    if (forced >= 0)
        return forced == 1;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
#if defined(__linux__)
        return X11CompositorRunning();
#else
        return false;
#endif
    }
    // These platforms draw without a compositing display, so a translucent window would not blend.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
        platform == QLatin1String("vnc") || platform == QLatin1String("linuxfb"))
        return false;
    return true; // wayland, windows, cocoa: always composited
}

void TShadow::AttachShadow(QWidget *form)
{
    // Reattaching first removes the filter from the previous form, so only one form drives the
    // shadow.
    if (m_form)
        m_form->removeEventFilter(this);
    m_form = form;
    if (m_form)
        m_form->installEventFilter(this);
}

void TShadow::PlaceShadow(int opacityPercent)
{
    if (!m_form)
        return;
    // Example: the default 120 clamps to 100 and gives alpha 255; 50 gives 50 * 255 / 100 = 127.
    m_alpha = qBound(0, opacityPercent, 100) * 255 / 100;
    const QRect r = ShadowRect(m_form->frameGeometry());
    setGeometry(r);
    // The picture is loaded at the new size only here; Follow keeps it, and paintEvent stretches
    // it to the current rectangle.
    m_picture = LoadResourceImage(QStringLiteral("SHADOW"), r.size());
    update();
}

void TShadow::Follow()
{
    // Only a visible shadow follows, so a shadow never shown stays where it is.
    if (isVisible() && m_form)
        setGeometry(ShadowRect(m_form->frameGeometry()));
}

bool TShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_form)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        Follow();
        break;
    case QEvent::Show:
        if (CompositorAvailable()) {
            PlaceShadow();
            show();
            // Raising the form after showing the shadow keeps the shadow beneath it.
            m_form->raise();
        }
        break;
    case QEvent::Hide:
    case QEvent::Close:
        hide();
        break;
    case QEvent::WindowStateChange:
        if (m_form->windowState() & Qt::WindowMinimized)
            hide();
        break;
    default:
        break;
    }
    // Every event still reaches the form; the filter only watches.
    return false;
}

void TShadow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode first clears the previous frame's pixels to full transparency, then normal
    // blending draws the picture at the set opacity.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_alpha / 255.0);
    p.drawImage(rect(), m_picture);
}

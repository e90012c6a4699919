/*
 * Holds a platform sleep inhibitor from construction until destruction and reports the outcome
 * through Settle. On Windows the execution state is set synchronously. With D-Bus, the constructor
 * sends an asynchronous screen-saver Inhibit; when there is no session bus or the reply is an
 * error, it falls back to TryLogin1, which asks the login manager on the system bus for a sleep
 * and idle block descriptor. Every completed path ends in a Settle call, which stores the method
 * name the destructor checks to decide what to release, logs it and emits Settled.
 */
#include "platform/KeepAwake.h"

#include "platform/Log.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(VELK_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>
#endif

namespace {
const QString AppName = QStringLiteral("VelkClient");
const QString Reason = QStringLiteral("监控砂浆罐数据与报警");
} // namespace

TKeepAwake::TKeepAwake(QObject *parent) : QObject(parent)
{
#ifdef _WIN32
    // The portable constant in the header must equal the Windows flags exactly, so the cast below
    // asks for continuous system and display requirements.
    static_assert(WindowsExecutionState == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED));
    // A zero return means the call failed, which settles as no method.
    if (SetThreadExecutionState(EXECUTION_STATE(WindowsExecutionState)) != 0)
        Settle(QStringLiteral("windows"));
    else
        Settle(QString());
#elif defined(VELK_HAVE_DBUS)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        TryLogin1();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    call << AppName << Reason;
    // The call is asynchronous with a five-second limit. The watcher is parented to this object,
    // so it is freed along with it if no reply arrives; after a reply, deleteLater frees it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError()) {
            TryLogin1();
            return;
        }
        // The cookie is what UnInhibit needs in the destructor.
        m_cookie = reply.value();
        Settle(QStringLiteral("screensaver"));
    });
#else
    Settle(QString());
#endif
}

TKeepAwake::~TKeepAwake()
{
#ifdef _WIN32
    // Only an inhibitor that took effect is released; ES_CONTINUOUS alone clears the system and
    // display requirements set in the constructor.
    if (m_method == QStringLiteral("windows"))
        SetThreadExecutionState(ES_CONTINUOUS);
#elif defined(VELK_HAVE_DBUS)
    if (m_method == QStringLiteral("screensaver")) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << m_cookie;
        QDBusConnection::sessionBus().send(call); // not waited for: the service also drops it when we go
    }
    // Closing this duplicate descriptor ends the login manager's block.
    if (m_inhibitFd >= 0)
        ::close(m_inhibitFd);
#endif
    if (!m_method.isEmpty())
        Log(QStringLiteral("取消防休眠:") + m_method, LogDataThread);
}

void TKeepAwake::TryLogin1()
{
#if defined(VELK_HAVE_DBUS) && !defined(_WIN32)
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        Settle(QString());
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Block mode with sleep:idle holds off both suspend and idle actions for as long as the
    // descriptor stays open.
    call << QStringLiteral("sleep:idle") << AppName << Reason << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !reply.value().isValid()) {
            Settle(QString());
            return;
        }
        // The inhibitor holds while this descriptor stays open.
        m_inhibitFd = ::dup(reply.value().fileDescriptor());
        Settle(m_inhibitFd >= 0 ? QStringLiteral("login1") : QString());
    });
#else
    Settle(QString());
#endif
}

void TKeepAwake::Settle(const QString &method)
{
    m_method = method;
    if (method.isEmpty())
        Log(QStringLiteral("防休眠不可用:没有屏幕保护或登录管理服务,电脑休眠时数据更新和报警会暂停"), LogDataThread);
    else
        Log(QStringLiteral("防休眠已开启:") + method, LogDataThread);
    // Emitted for the empty method too, so listeners learn that the attempt ended either way.
    emit Settled(method);
}

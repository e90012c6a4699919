/*
 * Starts a private dbus-daemon and a gnome-keyring-daemon on it, and ends both when the object
 * goes. StartBus reads the address the daemon prints on standard output and exports it into this
 * process's environment. Start calls it first, feeds the keyring its unlock password on standard
 * input, then polls the bus until the secrets name has an owner. The destructor ends the keyring
 * before the bus, each with SIGTERM and then a kill if it is still running after five seconds.
 */
#include "support/SecretService.h"

#include <QDeadlineTimer>
#include <QThread>

SecretService::~SecretService()
{
    for (QProcess *p : {&m_keyring, &m_bus}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            // A process still running 5 s after SIGTERM is killed, and the second wait collects
            // its end.
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
}

// On every failure path *why is written, so why must not be null.
bool SecretService::StartBus(QString *why, bool alsoSystemBus)
{
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    QByteArray address;
    const QDeadlineTimer deadline(10000);
    // With --print-address=1 the address arrives on standard output ended by a newline; the loop
    // collects output in 100 ms waits until that newline, the daemon's exit or 10 s.
    while (!address.contains('\n') && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        m_bus.waitForReadyRead(100);
        address += m_bus.readAllStandardOutput();
    }
    if (!address.contains('\n')) {
        *why = QStringLiteral("dbus-daemon gave no address: ") + m_bus.errorString();
        return false;
    }
    // trimmed() drops the newline; processes started after this inherit the address.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
    if (alsoSystemBus)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.trimmed());
    return true;
}

bool SecretService::Start(QString *why)
{
    if (!StartBus(why))
        return false;
    // The keyring's password on standard input unlocks (and first creates) the login keyring.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    if (!m_keyring.waitForStarted(5000)) {
        *why = QStringLiteral("gnome-keyring-daemon did not start (scripts/setup installs gnome-keyring)");
        return false;
    }
    // Closing the write channel after the password gives the daemon end of file on standard input.
    m_keyring.write("velk-test-keyring");
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel();
    // Ready once the service owns its name on the bus (the client's store gives up after one miss).
    const QDeadlineTimer ready(15000);
    // Each round runs dbus-send to ask the bus daemon whether org.freedesktop.secrets has an
    // owner, 50 ms apart for up to 15 s; a dbus-send still running after 5 s counts as a miss.
    while (!ready.hasExpired()) {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        if (ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(50);
    }
    *why = QStringLiteral("the secret service did not come up on the session bus");
    return false;
}

/*
 * Runs the client binary named by VELK_CLIENT in a throwaway home folder, with a settings file
 * pointing at the test server's ports and an environment that makes it log in by itself and print
 * test lines. Both output streams collect in byte buffers, filled by readyRead handlers and by
 * drain(), which each wait and the destructor call so no bytes stay unread in the pipe.
 * waitForLine polls those buffers, signal and waitForExit stop the client, and the destructor
 * kills a leftover client and, on a failed test, prints the tail of its output.
 */
#include "support/ClientProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <csignal>

ClientProcess::ClientProcess(const StationServerProcess &server)
    : m_server(server), m_env(QProcessEnvironment::systemEnvironment())
{
}

ClientProcess::~ClientProcess()
{
    // A client still running when the object goes is killed so it does not outlive the test, and
    // the wait lets its last output be read by drain.
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    drain();
    // Output is printed only on failure: the last 5000 characters of standard output and the last
    // 20000 of standard error.
    if (QTest::currentTestFailed())
        qWarning().noquote() << QStringLiteral("VelkClient said:\n") + output().right(5000) +
                                    QStringLiteral("\n--- standard error:\n") + errors().right(20000);
}

bool ClientProcess::start(const QString &user, const QString &password)
{
#ifndef VELK_CLIENT
    Q_UNUSED(user);
    Q_UNUSED(password);
    return false;
#else
    if (!m_home.isValid())
        return false;
    const QString config = m_home.filePath(QStringLiteral("config"));
    // The settings file sits under the folder later passed as XDG_CONFIG_HOME, so the client reads
    // these values and not a user's own.
    QDir().mkpath(config + QStringLiteral("/VelkClient"));
    {
        QSettings settings(config + QStringLiteral("/VelkClient/VelkClient.conf"), QSettings::IniFormat);
        const QString host = m_server.host();
        settings.setValue(QStringLiteral("ServerHost"), host);
        settings.setValue(QStringLiteral("ServerPort"), m_server.protocolPort());
        settings.setValue(QStringLiteral("InstrumentPort"), m_server.instrumentPort());
        settings.setValue(QStringLiteral("MapPort"), m_server.mapPort());
        settings.setValue(QStringLiteral("VersionPort"), m_server.versionPort());
        settings.setValue(QStringLiteral("MapServiceHost"),
                          QStringLiteral("http://%1:%2").arg(host).arg(m_server.geoPort()));
        settings.setValue(QStringLiteral("WebSite"), QStringLiteral("http://%1:%2/").arg(host).arg(m_server.mapPort()));
        // sync writes the file before the client starts; a write error makes start fail rather
        // than run the client without these settings.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    // A copy, so the per-start entries below do not go into m_env, which holds only the defaults
    // and setEnv values.
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    env.insert(QStringLiteral("VELK_DESKTOP_DIR"), m_home.filePath(QStringLiteral("desktop")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("VELK_TEST"), QStringLiteral("1"));
    // The client logs in to station 10001, the same id that ServerSessions queries.
    env.insert(QStringLiteral("VELK_AUTOLOGIN_STATION"), QStringLiteral("10001"));
    env.insert(QStringLiteral("VELK_AUTOLOGIN_USER"), user);
    env.insert(QStringLiteral("VELK_AUTOLOGIN_PASSWORD"), password);
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // A crash is the finding here; the web engine's own caches would drown a leak report.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    m_process.setProcessEnvironment(env);
    // The handlers append each chunk as it arrives while a wait runs; drain picks up whatever is
    // still unread.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_stderr += m_process.readAllStandardError(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_stdout += m_process.readAllStandardOutput(); });
    m_process.start(QStringLiteral(VELK_CLIENT), {});
    // True once the process is running within 10 s; a missing or non-executable binary gives
    // false.
    return m_process.waitForStarted(10000);
#endif
}

void ClientProcess::drain()
{
    m_stdout += m_process.readAllStandardOutput();
    m_stderr += m_process.readAllStandardError();
}

bool ClientProcess::waitForLine(const QString &text, int timeoutMs)
{
    const QByteArray wanted = text.toUtf8();
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        drain();
        if (m_stdout.contains(wanted))
            return true;
        // Checked after draining, so text printed just before the client ended still counts as
        // found.
        if (!isRunning() || deadline.hasExpired())
            return false;
        // Waits in slices of at most 500 ms and at least 1 ms: with 1200 ms left it waits 500,
        // with 0 ms left it waits 1 rather than 0.
        m_process.waitForReadyRead(int(qMin<qint64>(500, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

void ClientProcess::signal(int signalNumber)
{
    // Sends any signal number by pid with kill(); nothing is sent once the client has ended.
    if (isRunning())
        ::kill(pid_t(m_process.processId()), signalNumber);
}

bool ClientProcess::waitForExit(int timeoutMs)
{
    // A client that has already ended counts as ended; drain runs either way so output() holds
    // everything the client wrote.
    const bool ended = !isRunning() || m_process.waitForFinished(timeoutMs);
    drain();
    return ended;
}

QString ClientProcess::logText() const
{
    // The path follows from XDG_DATA_HOME set in start; a missing or unreadable file gives an
    // empty string.
    QFile file(m_home.filePath(QStringLiteral("data/VelkClient/logs/VelkClient.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int ServerSessions(const StationServerProcess &server, const QString &user)
{
    const QVariant count = server.dbValue(
        QStringLiteral("SELECT COUNT(*) FROM sessions WHERE station_id = ? AND user_name = ?"),
        {QStringLiteral("10001"), user});
    return count.isValid() && !count.isNull() ? count.toInt() : -1;
}

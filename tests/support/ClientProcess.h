#pragma once
// Starts the shipped VelkClient against a running station-server and watches it as a user's desktop
// would: it logs in by itself, and its test lines on standard output tell how far it got.
//     StationServerProcess server;  QVERIFY(server.start("demo"));
//     ClientProcess client(server);  QVERIFY(client.start());
//     QVERIFY(client.waitForLine("VELK_TEST data shown"));
//     client.signal(SIGTERM);  QVERIFY(client.waitForExit());
//     QCOMPARE(ServerSessions(server, "admin"), 0);
// The client gets its own settings, data and log folders, no session bus, and the sanitizer's leak
// check off (the web engine's own caches). It needs a display for the web engine: start an Xvfb first
// (support/XvfbDisplay.h), whose DISPLAY the client inherits.
//
// Test lines the client prints while VELK_TEST=1:
//   "VELK_TEST main window shown", "VELK_TEST data shown" (the tree is built),
//   "VELK_TEST modal <class name>" each time another modal window becomes the active one (the login
//   window first). VELK_TEST_MODAL opens one once the data is shown: "station" the station information
//   window, "exit" the exit question, "box" a standard message box.
#include "support/StationServerProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class ClientProcess
{
public:
    explicit ClientProcess(const StationServerProcess &server);
    ~ClientProcess(); // kills a client still running (a failed test)
    ClientProcess(const ClientProcess &) = delete;
    ClientProcess &operator=(const ClientProcess &) = delete;

    // Environment for the client beyond the defaults (VELK_TEST_MODAL...); before start().
    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }
    bool start(const QString &user = QStringLiteral("admin"), const QString &password = QStringLiteral("123456"));
    // Waits until a line of standard output contains text (false at the time-out or when the client ended).
    bool waitForLine(const QString &text, int timeoutMs = 180000);
    void signal(int signalNumber);
    bool waitForExit(int timeoutMs = 30000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }
    QString output() const { return QString::fromUtf8(m_stdout); }
    QString errors() const { return QString::fromUtf8(m_stderr); } // standard error, sanitizer reports included
    // The client's own log file (warnings and errors).
    QString logText() const;

private:
    void drain();

    const StationServerProcess &m_server;
    QTemporaryDir m_home;
    QProcess m_process;
    QProcessEnvironment m_env;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

// Rows of the server's session table for a user of station 10001; -1 when the table could not be read
// (so a check for none cannot pass because the query failed).
int ServerSessions(const StationServerProcess &server, const QString &user);

#pragma once
// Starts station-server on free loopback ports with a fresh database in a temporary folder and stops it
// at the end of the scope:
//     StationServerProcess s;
//     QVERIFY(s.start("empty"));           // or "demo"
//     SetServerAddress(QStringLiteral("127.0.0.1"), s.protocolPort(), s.instrumentPort());
// The server answers station data only to a peer that holds a live login of that station; call
// s.login() first (or log in through the client's own classes), or pass "--no-login-check".
// Seeds: station 10001 "宁波砂浆站"; "empty" has only the manager admin/123456 (user ID 101, role 0),
// "demo" adds oper/123456 (role 1), guest/123456 (role 2), 10 sites, 90 tanks and history.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

class StationServerProcess
{
public:
    StationServerProcess();
    ~StationServerProcess();
    StationServerProcess(const StationServerProcess &) = delete;
    StationServerProcess &operator=(const StationServerProcess &) = delete;

    bool start(const QString &seed = QStringLiteral("empty"), const QStringList &extraArgs = {});
    // Another station-server executable than the build's (an installed one); before start().
    void setProgram(const QString &path) { m_program = path; }
    // SIGTERM, then waits. An exit other than 0, or a sanitizer report in the server's log, fails the current
    // test (aborts the run outside one).
    void stop();
    bool isRunning() const;
    qint64 processId() const { return m_process.processId(); }

    quint16 protocolPort() const { return m_protocolPort; }
    quint16 instrumentPort() const { return m_instrumentPort; }
    quint16 mapPort() const { return m_mapPort; }
    quint16 versionPort() const { return m_versionPort; }
    quint16 geoPort() const { return m_geoPort; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString databasePath() const;
    QString serverLog() const; // what the server wrote to standard error so far

    // A raw login (command 9811); returns the login number, or 0 when refused or unanswered.
    qint32 login(const QString &user = QStringLiteral("admin"), const QString &password = QStringLiteral("123456"),
                 const QString &station = QStringLiteral("10001"));
    // First column of the first row of a read-only query on the server's database (binds by position).
    QVariant dbValue(const QString &sql, const QVariantList &binds = {}) const;
    // Every row of a read-only query on the server's database. A query that cannot run (no such table, a
    // typo, a locked file) fails the current test rather than answering no rows.
    QList<QVariantList> dbRows(const QString &sql, const QVariantList &binds = {}) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_program = QStringLiteral(VELK_STATION_SERVER);
    mutable QByteArray m_stderr;
    bool m_reported = false; // a report fails one test, not every later stop()
    quint16 m_protocolPort = 0, m_instrumentPort = 0, m_mapPort = 0, m_versionPort = 0, m_geoPort = 0;
};

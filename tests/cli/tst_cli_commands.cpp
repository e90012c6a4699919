// velk-cli's "moves" and "stats sites" against the reference server's demo data, compared with what the
// server's database holds, and the logout at the end of every command: no session is left behind, so the
// same user can run the next command at once.
#include "net/DayNumber.h"
#include "support/ReadingAmounts.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {
// exitCode stays -1 when velk-cli did not exit normally, including when it was killed after two
// minutes.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The environment is the test's own, so the leak checker covers velk-cli too where it is on.
CliRun RunCli(const QString &address, bool json, const QStringList &command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password always comes from the environment, so the command line carries only station
    // 10001 and user oper.
    env.insert(QStringLiteral("VELK_PASSWORD"), QStringLiteral("123456"));
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--server"), address};
    if (json)
        args << QStringLiteral("--json");
    args << QStringLiteral("login") << QStringLiteral("10001") << QStringLiteral("oper") << command;
    p.start(QStringLiteral(VELK_CLI), args);
    // With input closed, a password prompt would read nothing.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Rows from the server's own database, each a list of column values in select order.
QList<QVariantList> DbRows(const StationServerProcess &server, const QString &sql, const QVariantList &binds = {})
{
    return server.dbRows(sql, binds);
}

// Formats a day number as the yyyy-MM-dd date that the CLI takes as a range bound.
QString Date(double dayNumber)
{
    return DayNumberToDateTime(dayNumber).toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

class TestCliCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void moves_data();
    void moves();
    void siteStatistics_data();
    void siteStatistics();
    void sameUserAgainAfterEachCommand();

private:
    // Counts the server's open sessions for oper. Each command must log out, so every test expects
    // 0 here after a run.
    int Sessions() const
    {
        return m_server.dbValue(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE user_name = 'oper'")).toInt();
    }
    StationServerProcess m_server;
    QString m_address;
    QString m_gps; // a tank with one move in the demo data
    // Day number of that tank's only move, the centre of the ranges in moves_data.
    double m_moveTime = 0;
};

void TestCliCommands::initTestCase()
{
    velktest::IsolateSettings();
    QVERIFY2(m_server.start(QStringLiteral("demo")), qPrintable(m_server.serverLog()));
    m_address = QStringLiteral("127.0.0.1:%1").arg(m_server.protocolPort());
    // Takes the lowest gps_id among station 10001's tanks with exactly one move, so each moves
    // query can return at most one row.
    const QList<QVariantList> moves =
        DbRows(m_server, QStringLiteral("SELECT gps_id, time FROM tank_moves WHERE station_id = '10001' GROUP BY"
                                        " gps_id HAVING COUNT(*) = 1 ORDER BY gps_id"));
    QVERIFY(!moves.isEmpty());
    m_gps = moves.first().at(0).toString();
    m_moveTime = moves.first().at(1).toDouble();
}

void TestCliCommands::moves_data()
{
    QTest::addColumn<int>("fromDays"); // days before the move
    QTest::addColumn<int>("toDays");   // days after the move
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("found");
    // found is the number of rows expected: 1 when the range covers the move's day, 0 when it ends
    // a day before or starts a day after.
    QTest::newRow("around the move, JSON") << 1 << 1 << true << 1;
    QTest::newRow("around the move, text") << 1 << 1 << false << 1;
    QTest::newRow("the day of the move only") << 0 << 0 << true << 1;
    // A toDays of -1 puts the end of the range one day before the move.
    QTest::newRow("ends the day before") << 5 << -1 << true << 0;
    QTest::newRow("starts the day after") << -1 << 5 << false << 0;
}

void TestCliCommands::moves()
{
    QFETCH(int, fromDays);
    QFETCH(int, toDays);
    QFETCH(bool, json);
    QFETCH(int, found);
    const CliRun run = RunCli(m_address, json,
                              {QStringLiteral("moves"), m_gps, Date(m_moveTime - fromDays), Date(m_moveTime + toDays)});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(Sessions(), 0);

    // The expected row comes from the database: tank name, GPS id, site name, and the move time as
    // FormatDayNumber prints it.
    const QVariantList move =
        DbRows(m_server, QStringLiteral("SELECT tank_name, gps_id, site_name, time FROM tank_moves WHERE gps_id = ?"),
               {m_gps})
            .value(0);
    const QStringList expected{move.value(0).toString(), move.value(1).toString(), move.value(2).toString(),
                               FormatDayNumber(move.value(3).toDouble())};
    // Stops the comparison from passing on empty fields alone.
    QVERIFY(!expected[0].isEmpty() && !expected[2].isEmpty());
    if (json) {
        const QJsonObject reply = QJsonDocument::fromJson(run.out).object();
        QVERIFY(reply[u"complete"].toBool());
        const QJsonArray rows = reply[u"rows"].toArray();
        QCOMPARE(rows.size(), found);
        if (found) {
            const QJsonObject row = rows.first().toObject();
            QCOMPARE((QStringList{row[u"tankNumber"].toString(), row[u"gpsId"].toString(), row[u"siteName"].toString(),
                                  row[u"moveInDate"].toString()}),
                     expected);
        }
    } else {
        // Text mode prints the same four values on one tab-separated line, or nothing when no move
        // is in range.
        QCOMPARE(QString::fromUtf8(run.out), found ? expected.join(QLatin1Char('\t')) + QLatin1Char('\n') : QString());
    }
}

void TestCliCommands::siteStatistics_data()
{
    QTest::addColumn<int>("fromDaysAgo");
    QTest::addColumn<int>("toDaysAgo");
    // Ranges are counted back from today, so the expected amounts follow the demo data's dates
    // relative to the run.
    QTest::newRow("the last ten days") << 10 << 0;
    QTest::newRow("a week long ago") << 30 << 24;
    QTest::newRow("before any history") << 400 << 300;
}

void TestCliCommands::siteStatistics()
{
    QFETCH(int, fromDaysAgo);
    QFETCH(int, toDaysAgo);
    const QDate from = QDate::currentDate().addDays(-fromDaysAgo);
    const QDate to = QDate::currentDate().addDays(-toDaysAgo);
    const CliRun run = RunCli(
        m_address, true,
        {QStringLiteral("stats"), QStringLiteral("sites"), from.toString(Qt::ISODate), to.toString(Qt::ISODate)});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(Sessions(), 0);

    // From the start of FROM to the end of TO, per site in the server's order and then the tanks of no
    // site; the amounts are the changes between the tanks' weight readings, discharges negative.
    const double begin = DateTimeToDayNumber(QDateTime(from, QTime(0, 0)));
    const double end = DateTimeToDayNumber(QDateTime(to, QTime(23, 59, 59)));
    const ReadingHistory history(DbRows(m_server, ReadingHistory::Query(), {QStringLiteral("10001")}));
    QList<QVariantList> sites =
        DbRows(m_server, QStringLiteral("SELECT site_id, name FROM sites WHERE station_id = '10001' ORDER BY data_id"));
    QCOMPARE(sites.size(), 10);
    // Tanks without a site are grouped last under site id 0 with the unassigned label, to match
    // the CLI's extra row.
    sites << QVariantList{0, QStringLiteral("未分配工地")};
    for (QVariantList &site : sites) {
        qint64 fill = 0, discharge = 0, remaining = 0;
        // remaining adds each tank's current weight, cast to integer and clamped at 0, so a
        // negative reading counts as nothing.
        for (const QVariantList &tank :
             DbRows(m_server,
                    QStringLiteral("SELECT t.gps_id, MAX(CAST(u.weight AS INTEGER), 0) FROM tanks t"
                                   " JOIN gps_units u ON u.gps_id = t.gps_id WHERE t.site_id = ?"),
                    {site[0]})) {
            const auto [f, d] = history.Between(begin, end, tank[0].toString());
            fill += f;
            discharge += d;
            remaining += tank[1].toLongLong();
        }
        // Replaces each site entry with its expected row: name, fill, discharge and remaining.
        site = QVariantList{site[1], fill, discharge, remaining};
    }
    const QJsonObject reply = QJsonDocument::fromJson(run.out).object();
    QVERIFY(reply[u"complete"].toBool());
    const QJsonArray rows = reply[u"rows"].toArray();
    QCOMPARE(rows.size(), sites.size());
    qint64 filled = 0;
    // The rows must match position by position, not only as a set.
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        QCOMPARE(row[u"site"].toString(), sites[i][0].toString());
        QCOMPARE(row[u"fill"].toInteger(), sites[i][1].toLongLong());
        QCOMPARE(row[u"discharge"].toInteger(), sites[i][2].toLongLong());
        QCOMPARE(row[u"remaining"].toInteger(), sites[i][3].toLongLong());
        filled += row[u"fill"].toInteger();
    }
    // The demo holds 60 days of history: the ranges inside it find amounts, the one before finds none.
    QCOMPARE(filled > 0, fromDaysAgo < 60);
}

// Without the logout at the end, the server would refuse the same user's next login as "already
// logged in" (exit code 3).
void TestCliCommands::sameUserAgainAfterEachCommand()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Results are not checked here, only the exit code and the session count after each run.
    const QList<QStringList> commands{{QStringLiteral("status")},
                                      {QStringLiteral("tree")},
                                      {QStringLiteral("moves"), m_gps, today, today},
                                      {QStringLiteral("stats"), QStringLiteral("sites"), today, today}};
    for (const QStringList &command : commands) {
        // Two rounds per command, with the session count checked after each one.
        for (int round = 0; round < 2; ++round) {
            const CliRun run = RunCli(m_address, false, command);
            QVERIFY2(run.exitCode == 0,
                     qPrintable(command.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(run.err)));
            QCOMPARE(Sessions(), 0);
        }
    }
}

QTEST_GUILESS_MAIN(TestCliCommands)
#include "tst_cli_commands.moc"

// velk-cli dispatch against the reference server's demo: the drained tanks planned from their real
// forecasts and positions, the JSON a script reads, and the usage errors before anything is sent.
#include "../../server/DemoSeed.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {
// Result of one CLI run; -1 in exitCode means the process did not end normally, so it can never
// match the 0 or 2 the tests expect.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the CLI binary named by VELK_CLI against the given server, with an operator login on
// station 10001 placed ahead of the command; the password goes in through the environment, and
// json adds --json so stdout should be one JSON document.
CliRun RunCli(const QString &address, bool json, const QStringList &command)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELK_PASSWORD"), QStringLiteral("123456"));
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--server"), address};
    if (json)
        args << QStringLiteral("--json");
    args << QStringLiteral("login") << QStringLiteral("10001") << QStringLiteral("oper") << command;
    p.start(QStringLiteral(VELK_CLI), args);
    // Closing stdin gives end of input to anything the CLI tries to read, so it cannot sit waiting
    // for typed input.
    p.closeWriteChannel();
    // A run that lasts longer than two minutes is killed, so the test does not hang.
    if (!p.waitForFinished(120000))
        p.kill();
    // On a crash QProcess gives no usable exit code, so -1 is reported instead.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// The GPS ids of every demo drain, in seed order; json passes them all as tank arguments and
// checks each returned gpsId against this list.
QStringList DrainIds()
{
    QStringList ids;
    for (const DemoDrain &d : DemoDrains)
        ids << QString::fromLatin1(d.gpsId);
    return ids;
}

// Parses minute-precision times; any other format gives an invalid QDateTime, which json rejects
// through isValid.
QDateTime When(const QJsonValue &v)
{
    return QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd hh:mm"));
}
} // namespace

class tst_DispatchCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void json();
    void usage_data();
    void usage();

private:
    // One demo server is started once for the whole class and shared by every test function.
    StationServerProcess m_server;
    QString m_address;
};

void tst_DispatchCli::initTestCase()
{
    velktest::IsolateSettings();
    // When the server fails to start, its log is printed as the failure message.
    QVERIFY2(m_server.start(QStringLiteral("demo")), qPrintable(m_server.serverLog()));
    m_address = QStringLiteral("127.0.0.1:%1").arg(m_server.protocolPort());
}

// Plans two 25 t trucks at 50 km/h from a fixed station position over a 30 h horizon, for all demo
// drains.
void tst_DispatchCli::json()
{
    const QStringList ids = DrainIds();
    const CliRun run =
        RunCli(m_address, true,
               QStringList{QStringLiteral("dispatch"), QStringLiteral("--trucks"), QStringLiteral("2"),
                           QStringLiteral("--payload"), QStringLiteral("25000"), QStringLiteral("--speed"),
                           QStringLiteral("50"), QStringLiteral("--from"), QStringLiteral("29.85,121.60"),
                           QStringLiteral("--hours"), QStringLiteral("30")} +
                   ids);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QJsonParseError error{};
    // If the output is not a JSON object, object() is empty, so the parse error check below shows
    // the raw stdout instead.
    const QJsonObject doc = QJsonDocument::fromJson(run.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
    QCOMPARE(doc.value(QStringLiteral("complete")).toBool(), true);
    QCOMPARE(doc.value(QStringLiteral("trucks")).toInt(), 2);
    QCOMPARE(doc.value(QStringLiteral("payloadKg")).toInt(), 25000);
    QCOMPARE(doc.value(QStringLiteral("horizonHours")).toDouble(), 30.0);
    QVERIFY(doc.value(QStringLiteral("fewestTrucks")).toInt() >= 1);

    // Only the six given appear; a truck's runs follow one another.
    QSet<QString> seen;
    // Holds each truck's return time from its latest run. For example, if truck 1 is back at
    // 10:00, its next run must start at 10:00 or later, so this check depends on the runs coming
    // in time order for each truck.
    QMap<int, QDateTime> truckFree;
    const QJsonArray runs = doc.value(QStringLiteral("runs")).toArray();
    QVERIFY(!runs.isEmpty());
    for (const QJsonValue &v : runs) {
        const QJsonObject r = v.toObject();
        const int truck = r.value(QStringLiteral("truck")).toInt();
        QVERIFY(truck == 1 || truck == 2);
        const QDateTime start = When(r.value(QStringLiteral("start")));
        const QDateTime depart = When(r.value(QStringLiteral("depart")));
        const QDateTime back = When(r.value(QStringLiteral("return")));
        QVERIFY(start.isValid() && depart.isValid() && back.isValid());
        // The start is at or before the departure because loading comes first; the return must be
        // strictly later than the departure.
        QVERIFY(start <= depart && depart < back);
        if (truckFree.contains(truck))
            QVERIFY(start >= truckFree[truck]);
        truckFree[truck] = back;
        int load = 0;
        for (const QJsonValue &sv : r.value(QStringLiteral("stops")).toArray()) {
            const QJsonObject s = sv.toObject();
            QVERIFY(ids.contains(s.value(QStringLiteral("gpsId")).toString()));
            QVERIFY(!s.value(QStringLiteral("site")).toString().isEmpty());
            const QDateTime arrival = When(s.value(QStringLiteral("arrival")));
            QVERIFY(arrival > depart && arrival < back);
            // The late flag must agree with the margin's sign: a margin of -5 minutes means late,
            // and 0 means on time.
            QCOMPARE(s.value(QStringLiteral("late")).toBool(), s.value(QStringLiteral("marginMinutes")).toInt() < 0);
            load += s.value(QStringLiteral("loadKg")).toInt();
            seen.insert(s.value(QStringLiteral("gpsId")).toString());
        }
        QCOMPARE(r.value(QStringLiteral("loadKg")).toInt(), load);
        QVERIFY(load > 0 && load <= 25000);
        // For example, 23667 kg gives 94.668 %, which rounds to 95.
        QCOMPARE(r.value(QStringLiteral("loadPercent")).toInt(), qRound(load * 100.0 / 25000));
    }
    for (const QJsonValue &v : doc.value(QStringLiteral("unserved")).toArray()) {
        const QJsonObject u = v.toObject();
        const QString reason = u.value(QStringLiteral("reason")).toString();
        QVERIFY(ids.contains(u.value(QStringLiteral("gpsId")).toString()));
        // Every unserved tank must carry one of the four known reason codes; an unknown code is
        // printed in the failure.
        QVERIFY2(QStringList({QStringLiteral("late"), QStringLiteral("nodata"), QStringLiteral("flat"),
                              QStringLiteral("noposition")})
                     .contains(reason),
                 qPrintable(reason));
        if (reason == QLatin1String("late")) {
            QVERIFY(u.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("来不及(晚")));
            QVERIFY(u.value(QStringLiteral("lateMinutes")).toInt() >= 0);
        }
    }
    // At least one drain must actually be served, so a plan made only of unserved tanks fails.
    QVERIFY(!seen.isEmpty());
}

void tst_DispatchCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    // ok is a complete, valid argument set. mid(0, 6) keeps trucks, payload and speed but drops
    // --from, and mid(2) drops --trucks, so each row breaks exactly one rule.
    const QStringList ok{QStringLiteral("--trucks"), QStringLiteral("2"),           QStringLiteral("--payload"),
                         QStringLiteral("25000"),    QStringLiteral("--speed"),     QStringLiteral("50"),
                         QStringLiteral("--from"),   QStringLiteral("29.85,121.60")};
    QTest::newRow("no position") << ok.mid(0, 6);
    QTest::newRow("no trucks") << ok.mid(2);
    QTest::newRow("zero trucks") << (QStringList{QStringLiteral("--trucks"), QStringLiteral("0")} + ok.mid(2));
    QTest::newRow("position not a pair") << (ok.mid(0, 6) +
                                             QStringList{QStringLiteral("--from"), QStringLiteral("29.85")});
    // 129.85 lies outside the ±90 range of a latitude, even though the pair itself is well formed.
    QTest::newRow("latitude out of range")
        << (ok.mid(0, 6) + QStringList{QStringLiteral("--from"), QStringLiteral("129.85,121.6")});
    QTest::newRow("hours zero") << (ok + QStringList{QStringLiteral("--hours"), QStringLiteral("0")});
    QTest::newRow("unknown option") << (ok + QStringList{QStringLiteral("--fast")});
}

// Usage errors leave with 2 before any login.
void tst_DispatchCli::usage()
{
    QFETCH(QStringList, args);
    // Port 1 on loopback is given as the server, and plain output is chosen; stdout must still be
    // empty, because the CLI has to stop before it prints anything.
    const CliRun run = RunCli(QStringLiteral("127.0.0.1:1"), false, QStringList{QStringLiteral("dispatch")} + args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
}

// No widgets are needed, so a core application is enough.
QTEST_GUILESS_MAIN(tst_DispatchCli)
#include "tst_dispatch_cli.moc"

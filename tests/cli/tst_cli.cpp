/*
 * Runs the velk-cli executable as a child process against a demo station server, a scripted peer
 * or a fault-injecting proxy, and checks its exit codes, its error text and its JSON output.
 * RunCli starts the program, optionally sets VELK_PASSWORD, closes its input and collects the exit
 * code and both streams. LoginArgs puts the usual login in front of a command. initTestCase starts
 * the server once and every slot shares its address, while ScriptedPeer and FaultProxy are made
 * per test to forge, cut or stall the protocol on a chosen connection. The exit codes checked are
 * 0 for success, 2 for rejected arguments, 3 for a wrong password, 4 for network failures and 5
 * for an incomplete download.
 */
#include "net/Records.h"
#include "support/FaultProxy.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {
// Result of one velk-cli run. exitCode stays -1 when the process did not exit normally.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A null password leaves VELK_PASSWORD as the test's environment has it, while an empty but
// non-null one sets it to empty. Input is closed at once, so any prompt reads end of file. A run
// longer than two minutes is killed, which ends in a crash exit status and so yields -1.
CliRun RunCli(const QStringList &args, const QString &password = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isNull())
        env.insert(QStringLiteral("VELK_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELK_CLI), args);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}
// Puts JSON output, the server address and a login to station 10001 as admin with password 123456
// in front of the given command.
QStringList LoginArgs(const QString &address, const QStringList &command)
{
    return QStringList{QStringLiteral("--json"), QStringLiteral("--server"), address,
                       QStringLiteral("login"),  QStringLiteral("10001"),    QStringLiteral("admin"),
                       QStringLiteral("123456")} +
           command;
}

// Makes a fixed-width byte field by truncating to size or padding with NUL bytes. For example,
// Field("admin", 10) is the five letters followed by five zeros. qMin keeps the pad count at 0
// when bytes is longer than size.
QByteArray Field(const QByteArray &bytes, int size)
{
    return bytes.left(size) + QByteArray(size - qMin<qsizetype>(size, bytes.size()), '\0');
}

using Script = QList<ScriptedPeer::Step>;
} // namespace

// Registers the fault description so it can be a QTest data column in incompleteDownload_data.
Q_DECLARE_METATYPE(FaultProxy::Faults)

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void demoTree();
    void exitCodes_data();
    void exitCodes();
    void helpAndVersion();
    void emptyLoginNeverSent_data();
    void emptyLoginNeverSent();
    void loginWithoutReply();
    void incompleteDownload_data();
    void incompleteDownload();
    void impossibleCount();

private:
    // One demo server started in initTestCase and shared by all slots.
    StationServerProcess m_server;
    QString m_address;
};

// Starts the demo server once and records its protocol address for the later slots.
void TestCli::initTestCase()
{
    velktest::IsolateSettings();
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_address = QStringLiteral("127.0.0.1:%1").arg(m_server.protocolPort());
}

void TestCli::demoTree()
{
    // The map service is the same server's geo port, so tank coordinates can be converted.
    const CliRun run =
        RunCli({QStringLiteral("--json"), QStringLiteral("--server"), m_address, QStringLiteral("--map-service"),
                QStringLiteral("http://127.0.0.1:%1").arg(m_server.geoPort()), QStringLiteral("login"),
                QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"), QStringLiteral("tree")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QJsonObject tree = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(tree[QStringLiteral("root")].toObject()[QStringLiteral("text")].toString(), QStringLiteral("宁波砂浆站"));
    const int total = tree[QStringLiteral("total")].toInt();
    // The demo data holds 90 tanks, and online plus offline must account for every one of them.
    QCOMPARE(total, 90);
    QCOMPARE(tree[QStringLiteral("online")].toInt() + tree[QStringLiteral("offline")].toInt(), total);
    // The info line has a fixed format with each count padded to three columns. For example, a
    // total of 90 prints as " 90".
    QCOMPARE(tree[QStringLiteral("info")].toString(),
             QString::asprintf("信息:一共有GPS%3d个,在线%3d个,离线%3d个", total, tree[QStringLiteral("online")].toInt(),
                               tree[QStringLiteral("offline")].toInt()));

    const QJsonArray sites = tree[QStringLiteral("sites")].toArray();
    QCOMPARE(sites.size(), 10);
    QList<QJsonObject> tanks;
    for (const QJsonValue &site : sites) {
        const QJsonArray children = site.toObject()[QStringLiteral("tanks")].toArray();
        // Each site label is its name followed by its tank count in brackets. The unassigned group
        // below uses the same pattern.
        QCOMPARE(site.toObject()[QStringLiteral("text")].toString(),
                 site.toObject()[QStringLiteral("name")].toString() + QStringLiteral("[%1]").arg(children.size()));
        for (const QJsonValue &t : children)
            tanks.append(t.toObject());
    }
    const QJsonObject unassigned = tree[QStringLiteral("unassigned")].toObject();
    const QJsonArray loose = unassigned[QStringLiteral("tanks")].toArray();
    QCOMPARE(unassigned[QStringLiteral("text")].toString(), QStringLiteral("未分配工地[%1]").arg(loose.size()));
    for (const QJsonValue &t : loose)
        tanks.append(t.toObject());
    // Tanks under the ten sites plus the unassigned tanks must add up to the reported total.
    QCOMPARE(tanks.size(), total);
    QCOMPARE(tree[QStringLiteral("complete")].toBool(), true);

    // Every tank was evaluated, and every state of the tree occurs in the demo data.
    QSet<int> images;
    for (const QJsonObject &t : std::as_const(tanks)) {
        images.insert(t[QStringLiteral("image")].toInt());
        QCOMPARE(t[QStringLiteral("iconFile")].toString().endsWith(QLatin1String(".gif")), true);
        QVERIFY(!t[QStringLiteral("lng")].toString().isEmpty()); // converted through the map service
        const QString weight = t[QStringLiteral("weight")].toString();
        // State code 5 replaces the weight with a fixed text, which also ends the label. Every
        // other tank is shown as name(weight).
        if (t[QStringLiteral("stateCode")].toInt() == 5) {
            QCOMPARE(weight, QStringLiteral("欠费停机"));
            QVERIFY(t[QStringLiteral("text")].toString().endsWith(QStringLiteral("(欠费停机)")));
        } else {
            QCOMPARE(t[QStringLiteral("text")].toString(),
                     t[QStringLiteral("name")].toString() + QLatin1Char('(') + weight + QLatin1Char(')'));
        }
        // Icon image 3 must come with a service state ending in this alarm suffix. The whole tank
        // is printed if the check fails.
        if (t[QStringLiteral("image")].toInt() == 3)
            QVERIFY2(t[QStringLiteral("serviceState")].toString().endsWith(QStringLiteral(";缺料告警")),
                     QJsonDocument(t).toJson().constData());
    }
    // Each of these image indexes must occur at least once among the demo tanks.
    for (int image : {2, 3, 4, 5, 6, 10, 14, 15, 19, 21, 23})
        QVERIFY2(images.contains(image), qPrintable(QString::number(image)));
}

void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password"); // from the environment when not null
    QTest::addColumn<int>("code");
    // A null string in args is a placeholder for the server address, which exitCodes fills in
    // because the address is known only after initTestCase.
    const QString server = QStringLiteral("--server");
    QTest::newRow("status, password from env") << QStringList{server,
                                                              QString(),
                                                              QStringLiteral("--json"),
                                                              QStringLiteral("login"),
                                                              QStringLiteral("10001"),
                                                              QStringLiteral("oper"),
                                                              QStringLiteral("status")}
                                               << QStringLiteral("123456") << 0;
    // The server rejects the password, which gives exit code 3.
    QTest::newRow("wrong password") << QStringList{server,
                                                   QString(),
                                                   QStringLiteral("login"),
                                                   QStringLiteral("10001"),
                                                   QStringLiteral("guest"),
                                                   QStringLiteral("bad"),
                                                   QStringLiteral("tree")}
                                    << QString() << 3;
    // Port 1 on the loopback address is expected to have no listener, which gives the network exit
    // code 4.
    QTest::newRow("unreachable") << QStringList{server,
                                                QStringLiteral("127.0.0.1:1"),
                                                QStringLiteral("login"),
                                                QStringLiteral("10001"),
                                                QStringLiteral("a"),
                                                QStringLiteral("b"),
                                                QStringLiteral("tree")}
                                 << QString() << 4;
    // This row and the next two fail before any connection, so they need no --server: a four-digit
    // station, an unknown command, and moves with a GPS id but no dates all exit with 2.
    QTest::newRow("station not five digits")
        << QStringList{QStringLiteral("login"), QStringLiteral("1001"), QStringLiteral("a"), QStringLiteral("b"),
                       QStringLiteral("tree")}
        << QString() << 2;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("login"), QStringLiteral("10001"),
                                                    QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("nap")}
                                     << QString() << 2;
    QTest::newRow("moves without dates") << QStringList{QStringLiteral("login"), QStringLiteral("10001"),
                                                        QStringLiteral("a"),     QStringLiteral("b"),
                                                        QStringLiteral("moves"), QStringLiteral("100001")}
                                         << QString() << 2;
}

void TestCli::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, code);
    // Replaces the null placeholder with the live server address.
    for (QString &arg : args)
        if (arg.isNull())
            arg = m_address;
    const CliRun run = RunCli(args, password);
    QVERIFY2(run.exitCode == code, run.err.constData());
    // status prints only the counts: a total of 90 and no sites array.
    if (code == 0) {
        const QJsonObject counts = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(counts[QStringLiteral("total")].toInt(), 90);
        QVERIFY(!counts.contains(QStringLiteral("sites")));
    }
}

// The help text must name every option, the password variable, each command and the line for exit
// code 5. --version prints the program name and the build's VELK_VERSION.
void TestCli::helpAndVersion()
{
    const CliRun help = RunCli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    for (const char *word : {"--server", "--map-service", "--json", "--timeout", "--help", "--version", "VELK_PASSWORD",
                             "tree", "status", "moves", "stats sites", "  5  incomplete"})
        QVERIFY2(help.out.contains(word), word);
    const CliRun version = RunCli({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out.trimmed(), QByteArray("velk-cli " VELK_VERSION));
}

void TestCli::emptyLoginNeverSent_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password"); // null: none on the line, and VELK_PASSWORD empty
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("empty user") << QString() << QStringLiteral("123456") << QByteArray("USER is empty");
    QTest::newRow("empty password argument")
        << QStringLiteral("admin") << QStringLiteral("") << QByteArray("PASSWORD is empty");
    QTest::newRow("no password anywhere") << QStringLiteral("admin") << QString() << QByteArray("PASSWORD is empty");
}

void TestCli::emptyLoginNeverSent()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, message);
    // The peer would stall any connection. It exists only to count accepts, which must stay at
    // zero because the CLI rejects the empty login first.
    ScriptedPeer peer({ScriptedPeer::Stall()});
    QStringList args{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(peer.Port()),
                     QStringLiteral("login"), QStringLiteral("10001"), user.isNull() ? QStringLiteral("") : user};
    if (!password.isNull())
        args << password;
    args << QStringLiteral("status");
    // Standard input is closed, so the password prompt reads nothing.
    const CliRun run = RunCli(args, password.isNull() ? QStringLiteral("") : QString());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // Gives a late connection attempt time to arrive before the accepts are counted.
    QTest::qWait(200);
    QCOMPARE(peer.Accepted(), 0);
}

void TestCli::loginWithoutReply()
{
    // Accepted, then silence: the login reply never arrives.
    ScriptedPeer silent({ScriptedPeer::Read(32), ScriptedPeer::Stall()});
    // The clock shows that --timeout 1 bounds the wait, far below the two-minute limit in RunCli.
    QElapsedTimer clock;
    clock.start();
    const CliRun run = RunCli(QStringList{QStringLiteral("--timeout"), QStringLiteral("1")} +
                              LoginArgs(QStringLiteral("127.0.0.1:%1").arg(silent.Port()), {QStringLiteral("tree")}));
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains("no login reply"), run.err.constData());
    // A peer that accepted the connection but never replied must be reported as a missing reply,
    // not as unreachable.
    QVERIFY2(!run.err.contains("unreachable"), run.err.constData());
    QVERIFY2(clock.elapsed() < 20000, "--timeout was not applied");

    // A port with no listener must instead be reported as unreachable, with the same exit code 4.
    const CliRun nobody =
        RunCli(LoginArgs(QStringLiteral("127.0.0.1:%1").arg(ScriptedPeer::UnusedPort()), {QStringLiteral("tree")}));
    QCOMPARE(nobody.exitCode, 4);
    QVERIFY2(nobody.err.contains("server unreachable"), nobody.err.constData());
}

void TestCli::incompleteDownload_data()
{
    // The CLI's connections in order: 0 login, 1 station name, then the command's channels
    // (tree: 2 sites, 3 GPS units and tanks; stats: 2).
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<FaultProxy::Faults>("faults");
    QTest::addColumn<QByteArray>("list");
    FaultProxy::Faults cut;
    // Closes connection 2 after 4 leading bytes and three site records, that is 4 + 3 *
    // sizeof(SiteRecord) bytes, so the site list ends early.
    cut.connection = 2;
    cut.closeAfter = 4 + 3 * qint64(sizeof(SiteRecord));
    QTest::newRow("site list cut short after 3 records")
        << QStringList{QStringLiteral("tree")} << cut << QByteArray("site (9840)");
    FaultProxy::Faults stall;
    stall.connection = 3;
    // Connection 3 stalls after 4 leading bytes and two realtime GPS records. The --timeout of 2
    // seconds then ends the wait.
    stall.stallAfter = 4 + 2 * qint64(sizeof(STGpsRealtimeData));
    QTest::newRow("GPS list stalls") << QStringList{QStringLiteral("status")} << stall << QByteArray("GPS unit (9825)");
    FaultProxy::Faults countCut;
    countCut.connection = 2;
    // Closing after only 2 bytes cuts the statistics reply before its count is complete.
    countCut.closeAfter = 2;
    QTest::newRow("statistics count cut") << QStringList{QStringLiteral("stats"), QStringLiteral("sites"),
                                                         QStringLiteral("2020-01-01"), QStringLiteral("2030-01-01")}
                                          << countCut << QByteArray("site statistics");
}

void TestCli::incompleteDownload()
{
    QFETCH(QStringList, command);
    QFETCH(FaultProxy::Faults, faults);
    QFETCH(QByteArray, list);
    // The proxy forwards to the demo server and applies the faults to the connection chosen by its
    // order.
    FaultProxy proxy(QStringLiteral("127.0.0.1"), m_server.protocolPort());
    proxy.SetFaults(faults);
    const CliRun run =
        RunCli(QStringList{QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--map-service"),
                           QStringLiteral("http://127.0.0.1:%1").arg(m_server.geoPort())} +
               LoginArgs(QStringLiteral("127.0.0.1:%1").arg(proxy.Port()), command));
    QVERIFY2(run.exitCode == 5, run.err.constData());
    // The error must name the list that fell short.
    QVERIFY2(run.err.contains("incomplete download: the " + list + " list"), run.err.constData());
    const QJsonObject out = QJsonDocument::fromJson(run.out).object();
    // toBool(true) makes a missing complete field fail the check, not pass it.
    QCOMPARE(out[QStringLiteral("complete")].toBool(true), false);
    if (command.first() == QLatin1String("tree")) {
        // What did arrive is still printed: the first three sites.
        QCOMPARE(out[QStringLiteral("sites")].toArray().size(), 3);
    }
}

void TestCli::impossibleCount()
{
    // A peer that logs in, names the station, sends no site and then announces more GPS units than a
    // station can have.
    using P = ScriptedPeer;
    // Built in the byte layout the CLI reads: two NUL-padded 10-byte fields followed by two 32-bit
    // integers.
    const QByteArray loginReply = Field("admin", 10) + Field("101", 10) + velktest::Int32(0) + velktest::Int32(77);
    // Each Script serves one connection in turn: login, then the 30-byte station name, then a site
    // count of 0, then a GPS count of 100000, which the CLI must reject. Any further connection is
    // closed at once.
    ScriptedPeer peer(P::PerConnection{},
                      {Script{P::Read(32), P::Send(loginReply), P::Read(12), P::Send(velktest::Int32(0)), P::Close()},
                       Script{P::Read(12), P::Send(Field("A", 30)), P::Close()},
                       Script{P::Read(12), P::Send(velktest::Int32(0)), P::Close()},
                       Script{P::Read(12), P::Send(velktest::Int32(100000)), P::Close()}, Script{P::Close()}});
    const CliRun run =
        RunCli(QStringList{QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--map-service"),
                           QStringLiteral("http://127.0.0.1:%1").arg(ScriptedPeer::UnusedPort())} +
               LoginArgs(QStringLiteral("127.0.0.1:%1").arg(peer.Port()), {QStringLiteral("status")}));
    QVERIFY2(run.exitCode == 5, run.err.constData());
    // Only the GPS list may be reported as incomplete. The empty site list arrived in full.
    QVERIFY2(run.err.contains("the GPS unit (9825) list"), run.err.constData());
    QVERIFY2(!run.err.contains("the site (9840) list"), run.err.constData());
    QCOMPARE(QJsonDocument::fromJson(run.out).object()[QStringLiteral("complete")].toBool(true), false);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

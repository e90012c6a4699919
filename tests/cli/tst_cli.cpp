#include "support/StationServerProcess.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun RunCli(const QStringList &args, const QString &password = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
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
} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void demoTree();
    void exitCodes_data();
    void exitCodes();

private:
    StationServerProcess m_server;
    QString m_address;
};

void TestCli::initTestCase()
{
    velktest::IsolateSettings();
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_address = QStringLiteral("127.0.0.1:%1").arg(m_server.protocolPort());
}

void TestCli::demoTree()
{
    const CliRun run =
        RunCli({QStringLiteral("--json"), QStringLiteral("--server"), m_address, QStringLiteral("--map-service"),
                QStringLiteral("http://127.0.0.1:%1").arg(m_server.geoPort()), QStringLiteral("login"),
                QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"), QStringLiteral("tree")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QJsonObject tree = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(tree[QStringLiteral("root")].toObject()[QStringLiteral("text")].toString(), QStringLiteral("宁波砂浆站"));
    const int total = tree[QStringLiteral("total")].toInt();
    QCOMPARE(total, 90);
    QCOMPARE(tree[QStringLiteral("online")].toInt() + tree[QStringLiteral("offline")].toInt(), total);
    QCOMPARE(tree[QStringLiteral("info")].toString(),
             QString::asprintf("信息:一共有GPS%3d个,在线%3d个,离线%3d个", total, tree[QStringLiteral("online")].toInt(),
                               tree[QStringLiteral("offline")].toInt()));

    const QJsonArray sites = tree[QStringLiteral("sites")].toArray();
    QCOMPARE(sites.size(), 10);
    QList<QJsonObject> tanks;
    for (const QJsonValue &site : sites) {
        const QJsonArray children = site.toObject()[QStringLiteral("tanks")].toArray();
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
    QCOMPARE(tanks.size(), total);

    // Every tank was evaluated, and every state of the tree occurs in the demo data.
    QSet<int> images;
    for (const QJsonObject &t : std::as_const(tanks)) {
        images.insert(t[QStringLiteral("image")].toInt());
        QCOMPARE(t[QStringLiteral("iconFile")].toString().endsWith(QLatin1String(".gif")), true);
        QVERIFY(!t[QStringLiteral("lng")].toString().isEmpty()); // converted through the map service
        const QString weight = t[QStringLiteral("weight")].toString();
        if (t[QStringLiteral("stateCode")].toInt() == 5) {
            QCOMPARE(weight, QStringLiteral("欠费停机"));
            QVERIFY(t[QStringLiteral("text")].toString().endsWith(QStringLiteral("(欠费停机)")));
        } else {
            QCOMPARE(t[QStringLiteral("text")].toString(),
                     t[QStringLiteral("name")].toString() + QLatin1Char('(') + weight + QLatin1Char(')'));
        }
        if (t[QStringLiteral("image")].toInt() == 3)
            QVERIFY2(t[QStringLiteral("serviceState")].toString().endsWith(QStringLiteral(";缺料告警")),
                     QJsonDocument(t).toJson().constData());
    }
    for (int image : {2, 3, 4, 5, 6, 10, 14, 15, 19, 21, 23})
        QVERIFY2(images.contains(image), qPrintable(QString::number(image)));
}

void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password"); // from the environment when not null
    QTest::addColumn<int>("code");
    const QString server = QStringLiteral("--server");
    QTest::newRow("status, password from env") << QStringList{server,
                                                              QString(),
                                                              QStringLiteral("--json"),
                                                              QStringLiteral("login"),
                                                              QStringLiteral("10001"),
                                                              QStringLiteral("oper"),
                                                              QStringLiteral("status")}
                                               << QStringLiteral("123456") << 0;
    QTest::newRow("wrong password") << QStringList{server,
                                                   QString(),
                                                   QStringLiteral("login"),
                                                   QStringLiteral("10001"),
                                                   QStringLiteral("guest"),
                                                   QStringLiteral("bad"),
                                                   QStringLiteral("tree")}
                                    << QString() << 3;
    QTest::newRow("unreachable") << QStringList{server,
                                                QStringLiteral("127.0.0.1:1"),
                                                QStringLiteral("login"),
                                                QStringLiteral("10001"),
                                                QStringLiteral("a"),
                                                QStringLiteral("b"),
                                                QStringLiteral("tree")}
                                 << QString() << 4;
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
    for (QString &arg : args)
        if (arg.isNull())
            arg = m_address;
    const CliRun run = RunCli(args, password);
    QVERIFY2(run.exitCode == code, run.err.constData());
    if (code == 0) {
        const QJsonObject counts = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(counts[QStringLiteral("total")].toInt(), 90);
        QVERIFY(!counts.contains(QStringLiteral("sites")));
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

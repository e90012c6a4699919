// The client against a spoilt connection: the reference server behind a fault proxy, and a scripted peer
// for replies no real server sends. Every test ends with the open-file count back where it started.
#include "alarms/TWarnMessageServer.h"
#include "net/ServerAddress.h"
#include "robust/RobustSupport.h"
#include "session/LoginExchange.h"
#include "session/Session.h"
#include "stats/TGetWeightCurveFromServer.h"
#include "support/FaultProxy.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/WireBytes.h"
#include "tree/TTreeViewManageUnit.h"

#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTest>
#include <cstring>

using namespace velktest;

using namespace robust;

namespace {
constexpr int ShortTimeoutMs = 400;
const QString Loopback = QStringLiteral("127.0.0.1");
const QString Station = QStringLiteral("10001");
constexpr qint64 SiteSize = sizeof(SiteRecord);
constexpr qint64 GpsSize = sizeof(STGpsRealtimeData);
constexpr qint64 TankSize = sizeof(STTankInfo);

// The station's three lists as the client holds them, every record as its bytes.
struct Snapshot
{
    QList<QByteArray> sites; // in order of arrival
    std::map<QByteArray, QByteArray> gps;
    std::map<QByteArray, QByteArray> tanks;
};

// The station data's two access objects on one address, with short time-outs. The site channel
// connects first, so it is the proxy's connection 0 and the device channel its connection 1.
struct Client
{
    explicit Client(quint16 port, int timeoutMs = ShortTimeoutMs)
    {
        auto siteServer = std::make_unique<TConstructionServer>(Loopback, port);
        auto gpsServer = std::make_unique<TGpsRealtimeDataServer>(Loopback, port, QStringLiteral("127.0.0.1:1"),
                                                                  QStringLiteral("K"));
        m_data = std::make_unique<TStationData>(std::move(siteServer), std::move(gpsServer));
        ShortenTimeout(site(), timeoutMs);
        ShortenTimeout(gps(), timeoutMs);
    }
    TStationData &data() { return *m_data; }
    TSocketClientTool &site() { return m_data->SiteServer().Channel(); }
    TSocketClientTool &gps() { return m_data->GpsServer().Channel(); }
    void download() { m_data->Download(Station); }
    Snapshot snapshot()
    {
        Snapshot s;
        for (SingleNode *n : m_data->Sites().Nodes())
            s.sites.append(RecordBytes(*n->Site));
        for (const auto &[key, r] : m_data->GpsServer().GpsMap())
            s.gps[key] = RecordBytes(*r);
        for (const auto &[key, r] : m_data->GpsServer().TankMap())
            s.tanks[key] = RecordBytes(*r);
        return s;
    }
    std::unique_ptr<TStationData> m_data;
};

// Every record held is the reference record of that key, byte for byte.
bool AllWhole(const std::map<QByteArray, QByteArray> &held, const std::map<QByteArray, QByteArray> &reference)
{
    for (const auto &[key, bytes] : held) {
        const auto it = reference.find(key);
        if (it == reference.end() || it->second != bytes)
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(FaultProxy::Faults)

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slicedOrDelayedRepliesGiveTheSameData_data();
    void slicedOrDelayedRepliesGiveTheSameData();
    void halfRecordThenSilence();
    void cutMidList_data();
    void cutMidList();
    void droppedAcknowledgement();
    void hostileCounts_data();
    void hostileCounts();
    void connectionRefused();
    void slowReplyCompletes();
    void serverRestartedDuringSession();
    void realTimeoutOfFifteenSeconds();

private:
    StationServerProcess m_server;
    Snapshot m_reference;
    QByteArray m_referenceRequests;
    int m_gpsCount = 0;
    int m_tankCount = 0;
    int m_openFiles = 0;
};

void TestFaults::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo")));
    LoginInfo().StationId = Station;
    LoginInfo().LoginNumber = m_server.login();
    QVERIFY(LoginInfo().LoginNumber > 0);
    // The reference: one download through a proxy that does nothing.
    FaultProxy proxy(Loopback, m_server.protocolPort());
    {
        Client c(proxy.Port());
        c.download();
        m_reference = c.snapshot();
    }
    m_referenceRequests = proxy.Forwarded();
    QCOMPARE(m_reference.sites.size(), 10);
    m_gpsCount = int(m_reference.gps.size());
    m_tankCount = int(m_reference.tanks.size());
    QVERIFY(m_gpsCount > 20 && m_tankCount > 20);
}

void TestFaults::init()
{
    m_openFiles = OpenFileCount();
}

void TestFaults::cleanup()
{
    // Threads that ended still hand back their resources a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(OpenFileCount(), m_openFiles, 10000);
}

void TestFaults::slicedOrDelayedRepliesGiveTheSameData_data()
{
    QTest::addColumn<FaultProxy::Faults>("faults");
    FaultProxy::Faults pieces;
    pieces.onePieces = true;
    QTest::newRow("1-byte pieces") << pieces;
    FaultProxy::Faults late;
    late.latencyMs = 40;
    QTest::newRow("40 ms latency") << late;
    FaultProxy::Faults both = pieces;
    both.latencyMs = 5;
    both.pieceGapMs = 1;
    QTest::newRow("1-byte pieces 1 ms apart, late") << both;
}

void TestFaults::slicedOrDelayedRepliesGiveTheSameData()
{
    QFETCH(FaultProxy::Faults, faults);
    FaultProxy proxy(Loopback, m_server.protocolPort());
    proxy.SetFaults(faults);
    Client c(proxy.Port(), 2000);
    c.download();
    const Snapshot s = c.snapshot();
    QCOMPARE(s.sites, m_reference.sites);
    QVERIFY(s.gps == m_reference.gps);
    QVERIFY(s.tanks == m_reference.tanks);
    // The same requests and one acknowledgement per record, in the same order.
    QCOMPARE(proxy.Forwarded(), m_referenceRequests);
    QVERIFY(c.site().IsConnected() && c.gps().IsConnected());
}

void TestFaults::halfRecordThenSilence()
{
    MainWindowStandIn window;
    LogLines log;
    FaultProxy proxy(Loopback, m_server.protocolPort());
    SetServerAddress(Loopback, proxy.Port());
    FaultProxy::Faults f;
    f.connection = 0; // the site channel
    f.stallAfter = 4 + SiteSize + SiteSize / 2;
    proxy.SetFaults(f);
    Client c(proxy.Port());

    QElapsedTimer timer;
    timer.start();
    c.download();
    QVERIFY2(timer.elapsed() < 5 * ShortTimeoutMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(log.has(QStringLiteral("工地1号通道>>读取服务器数据出错--超时:")));
    QVERIFY(!c.site().IsConnected());
    QVERIFY(window.has(3, 2));
    Snapshot s = c.snapshot();
    QCOMPARE(s.sites, m_reference.sites.mid(0, 1)); // the whole record stays, the half one never shows
    QCOMPARE(int(s.tanks.size()), m_tankCount);     // the other channel went on

    // The next download tick finds the channel broken and starts a reconnection test.
    proxy.ClearFaults();
    c.download();
    QVERIFY(log.has(QStringLiteral("进入读取工地数据步骤==>网络重连")));
    QTRY_VERIFY(c.site().IsConnected());
    QTRY_VERIFY(window.has(3, 3));
    QVERIFY(log.has(QStringLiteral("工地1号通道>>恢复通信")));
    c.download();
    QCOMPARE(c.snapshot().sites, m_reference.sites);
}

void TestFaults::cutMidList_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<qint64>("cutAt");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("sites");
    QTest::addColumn<int>("gps");
    QTest::addColumn<int>("tanks");
    const qint64 inSite3 = 4 + 2 * SiteSize + 50;
    const qint64 inGps5 = 4 + 4 * GpsSize + 10;
    const qint64 inTank7 = 4 + m_gpsCount * GpsSize + 4 + 6 * TankSize + 100;
    const int g = m_gpsCount;
    const int t = m_tankCount;
    QTest::newRow("close in site 3") << 0 << inSite3 << false << 2 << g << t;
    QTest::newRow("reset in site 3") << 0 << inSite3 << true << 2 << g << t;
    QTest::newRow("close after a site count") << 0 << qint64(4) << false << 0 << g << t;
    QTest::newRow("close in GPS 5") << 1 << inGps5 << false << 10 << 4 << 0;
    QTest::newRow("reset in GPS 5") << 1 << inGps5 << true << 10 << 4 << 0;
    QTest::newRow("reset in tank 7") << 1 << inTank7 << true << 10 << g << 6;
    QTest::newRow("close in tank 7") << 1 << inTank7 << false << 10 << g << 6;
}

void TestFaults::cutMidList()
{
    QFETCH(int, connection);
    QFETCH(qint64, cutAt);
    QFETCH(bool, reset);
    QFETCH(int, sites);
    QFETCH(int, gps);
    QFETCH(int, tanks);
    FaultProxy::Faults f;
    f.connection = connection;
    (reset ? f.resetAfter : f.closeAfter) = cutAt;
    MainWindowStandIn window;
    {
        // A first download cut there: only whole records, each exactly as the server sent it.
        FaultProxy proxy(Loopback, m_server.protocolPort());
        proxy.SetFaults(f);
        Client c(proxy.Port());
        c.download();
        const Snapshot s = c.snapshot();
        QCOMPARE(s.sites, m_reference.sites.mid(0, sites));
        QCOMPARE(int(s.gps.size()), gps);
        QCOMPARE(int(s.tanks.size()), tanks);
        QVERIFY(AllWhole(s.gps, m_reference.gps));
        QVERIFY(AllWhole(s.tanks, m_reference.tanks));
        QVERIFY(!(connection == 0 ? c.site() : c.gps()).IsConnected());
        QVERIFY(window.has(3, 2));
    }
    {
        // A later download cut there: everything merged before stays as it was.
        FaultProxy proxy(Loopback, m_server.protocolPort());
        Client c(proxy.Port());
        c.download();
        f.connection = connection;
        proxy.SetFaults(f);
        c.download();
        const Snapshot s = c.snapshot();
        QCOMPARE(s.sites, m_reference.sites);
        QVERIFY(s.gps == m_reference.gps);
        QVERIFY(s.tanks == m_reference.tanks);
    }
}

void TestFaults::droppedAcknowledgement()
{
    // The server waits for an acknowledgement that never comes; the client's wait for the next record
    // ends at its time-out and the channel is given up, not read out of step.
    MainWindowStandIn window;
    LogLines log;
    FaultProxy proxy(Loopback, m_server.protocolPort());
    FaultProxy::Faults f;
    f.dropAcks = true;
    f.connection = 0;
    proxy.SetFaults(f);
    Client c(proxy.Port());
    c.download();
    QCOMPARE(proxy.DroppedAcks(), 1);
    QCOMPARE(c.snapshot().sites, m_reference.sites.mid(0, 1));
    QVERIFY(!c.site().IsConnected());
    QVERIFY(log.has(QStringLiteral("工地1号通道>>读取服务器数据出错--超时:")));
    QCOMPARE(int(c.snapshot().tanks.size()), m_tankCount);
}

void TestFaults::hostileCounts_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<int>("recordsSent");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("closeAfter"); // else the peer stays silent
    QTest::newRow("sites, count -1") << 9840 << qint32(-1) << 0 << 0 << true;
    QTest::newRow("sites, count 5, 2 sent, silence") << 9840 << qint32(5) << 2 << 2 << false;
    QTest::newRow("tanks, count 0x7fffffff") << 9843 << qint32(0x7fffffff) << 1 << 0 << true;
    QTest::newRow("alarm history, count 0x7fffffff, 2 sent, close") << 9832 << qint32(0x7fffffff) << 2 << 2 << true;
    QTest::newRow("weight curve, count 0x7fffffff") << 9836 << qint32(0x7fffffff) << 0 << 0 << true;
    QTest::newRow("weight curve, count -1 (0xffffffff)") << 9836 << qint32(-1) << 0 << -1 << true;
}

void TestFaults::hostileCounts()
{
    QFETCH(int, command);
    QFETCH(qint32, count);
    QFETCH(int, recordsSent);
    QFETCH(int, expected);
    QFETCH(bool, closeAfter);
    using P = ScriptedPeer;
    const int recordSize = command == 9840 ? int(SiteSize) : command == 9843 ? int(TankSize) : 80;
    QList<P::Step> script{P::Read(command == 9832   ? 2 + 10 + 16
                                  : command == 9836 ? 2 + 4 + 16 + 5 + 6
                                                    : 12),
                          P::Send(Int32(count))};
    for (int i = 0; i < recordsSent; ++i) {
        QByteArray record(recordSize, 0);
        record[0] = char(i + 1); // site data IDs 1, 2...
        if (command == 9843)
            record.replace(4, 6, QByteArray("10000") + char('1' + i)); // GPS ID
        script << P::Send(record);
        if (command != 9836)
            script << P::Read(2);
    }
    script << (closeAfter ? P::Close() : P::Stall());
    P peer(script);

    QElapsedTimer timer;
    timer.start();
    if (command == 9840) {
        TConstructionServer server(Loopback, peer.Port());
        ShortenTimeout(server.Channel(), ShortTimeoutMs);
        server.DownloadSites(Station);
        QCOMPARE(server.Sites().Size(), expected);
    } else if (command == 9843) {
        TGpsRealtimeDataServer server(Loopback, peer.Port(), QStringLiteral("127.0.0.1:1"), QStringLiteral("K"));
        ShortenTimeout(server.Channel(), ShortTimeoutMs);
        server.DownloadTanks();
        QCOMPARE(int(server.TankMap().size()), expected);
    } else if (command == 9832) {
        TWarnMessageServer server(Loopback, peer.Port());
        QCOMPARE(server.QueryHistory(45000, 45001, Station).size(), expected);
    } else {
        auto channel = std::make_shared<TSocketClientTool>();
        channel->TimeoutMs = ShortTimeoutMs;
        channel->Setup(Loopback, peer.Port());
        QVERIFY(channel->Open());
        TGetWeightCurveFromServer curve(channel);
        QCOMPARE(curve.QueryChangeCurve(100, 45000, 45001, Station, QStringLiteral("100001")), expected);
        channel->Close();
    }
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestFaults::connectionRefused()
{
    MainWindowStandIn window;
    LogLines log;
    FaultProxy proxy(Loopback, m_server.protocolPort());
    SetServerAddress(Loopback, proxy.Port());
    proxy.StopListening();
    Client c(proxy.Port());
    QVERIFY(!c.site().IsConnected());
    QVERIFY(!c.gps().IsConnected());

    // The login window's connection test.
    struct Target : QObject
    {
        bool event(QEvent *e) override
        {
            if (auto *m = dynamic_cast<AppMessageEvent *>(e); m && e->type() == QEvent::Type(WM_CONNECT_TEST)) {
                results.append(int(m->wParam));
                return true;
            }
            return QObject::event(e);
        }
        QList<int> results;
    } target;
    (new TTestConnectServer(&target, ShortTimeoutMs))->start();
    QTRY_COMPARE(target.results, QList<int>{1});

    // Three download ticks: one reconnection test each, each one failing, then nothing more.
    for (int tick = 0; tick < 3; ++tick) {
        c.download();
        QTRY_COMPARE(log.count(QStringLiteral("工地1号通道>>重连测试,通道状态:false")), tick + 1);
    }
    QCOMPARE(log.count(QStringLiteral("进入读取工地数据步骤==>网络重连")), 3);
    QCOMPARE(log.count(QStringLiteral("工地1号>>通道连接失败!")), 3);
    QTRY_COMPARE(log.count(QStringLiteral("通道连接失败!")), 6); // the GPS channel's three as well
    // Then an idle second: no further attempt, and no busy loop.
    const qint64 cpuBefore = CpuMs();
    QTest::qWait(1000);
    QCOMPARE(log.count(QStringLiteral("通道连接失败!")), 6);
    QVERIFY(!window.has(3, 3));
    QVERIFY(c.snapshot().sites.isEmpty());
    // No busy loop: the idle second cost hardly any CPU.
    const qint64 cpu = CpuMs() - cpuBefore;
    QVERIFY2(cpu < 300, qPrintable(QString::number(cpu)));

    // The server is back: the next tick's test succeeds and the channel reopens.
    QVERIFY(proxy.Listen());
    c.download();
    QTRY_VERIFY(c.site().IsConnected());
    QTRY_VERIFY(window.has(3, 3));
    c.download();
    QCOMPARE(c.snapshot().sites, m_reference.sites);
}

void TestFaults::slowReplyCompletes()
{
    // 8 kbit/s: ten site records take about two seconds, several times the channel's time-out, which
    // bounds each wait and not the whole list.
    LogLines log;
    FaultProxy proxy(Loopback, m_server.protocolPort());
    FaultProxy::Faults f;
    f.bytesPerSecond = 1000;
    proxy.SetFaults(f);
    TConstructionServer server(Loopback, proxy.Port());
    ShortenTimeout(server.Channel(), ShortTimeoutMs);
    QElapsedTimer timer;
    timer.start();
    server.DownloadSites(Station);
    QVERIFY2(timer.elapsed() > 4 * ShortTimeoutMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(server.Sites().Size(), 10);
    QVERIFY(server.Channel().IsConnected());
    QVERIFY(!log.has(QStringLiteral("超时")));
}

void TestFaults::serverRestartedDuringSession()
{
    MainWindowStandIn window;
    LogLines log;
    FaultProxy proxy(Loopback, m_server.protocolPort());
    SetServerAddress(Loopback, proxy.Port());
    Client c(proxy.Port());
    c.download();
    QCOMPARE(c.snapshot().sites, m_reference.sites);

    // Down: the next download finds the connections gone; nothing already held is lost.
    m_server.stop();
    proxy.StopListening();
    c.download();
    QVERIFY(!c.site().IsConnected());
    QVERIFY(!c.gps().IsConnected());
    QVERIFY(window.has(3, 2));
    QCOMPARE(c.snapshot().sites, m_reference.sites);
    QCOMPARE(int(c.snapshot().tanks.size()), m_tankCount);

    // Up again on the same database (new ports behind the same address): the download ticks reconnect
    // both channels and the session goes on.
    QVERIFY(m_server.start(QStringLiteral("demo")));
    proxy.SetUpstream(Loopback, m_server.protocolPort());
    QVERIFY(proxy.Listen());
    c.download();
    QTRY_VERIFY(c.site().IsConnected() && c.gps().IsConnected());
    QTRY_VERIFY(window.has(3, 3));
    const int before = proxy.Accepted();
    c.download();
    QCOMPARE(proxy.Accepted(), before);
    QCOMPARE(c.snapshot().sites, m_reference.sites);
    QVERIFY(c.snapshot().tanks == m_reference.tanks);

    // A server that forgot the session answers station data with empty lists; held data stays, and
    // after a new login the downloads deliver again.
    StationServerProcess fresh;
    QVERIFY(fresh.start(QStringLiteral("demo")));
    proxy.SetUpstream(Loopback, fresh.protocolPort());
    proxy.ResetAll();
    c.download(); // finds both channels broken
    c.download(); // reconnects
    QTRY_VERIFY(c.site().IsConnected() && c.gps().IsConnected());
    c.data().SiteServer().ClearSites();
    c.download();
    QCOMPARE(c.data().Sites().Size(), 0);
    QCOMPARE(int(c.snapshot().tanks.size()), m_tankCount);
    TLoginExchange login(Loopback, proxy.Port(), 5000);
    const TLoginOutcome outcome = login.Login(Station, QStringLiteral("admin"), QStringLiteral("123456"));
    QCOMPARE(int(outcome.Status), int(TLoginStatus::Accepted));
    LoginInfo().LoginNumber = outcome.Info.LoginNumber;
    c.download();
    QCOMPARE(c.snapshot().sites, m_reference.sites);
    fresh.stop();
    proxy.SetUpstream(Loopback, m_server.protocolPort());
}

void TestFaults::realTimeoutOfFifteenSeconds()
{
    // The one test at the channel's real time-out: a reply that never comes.
    LogLines log;
    MainWindowStandIn window;
    FaultProxy proxy(Loopback, m_server.protocolPort());
    FaultProxy::Faults f;
    f.stallAfter = 0;
    proxy.SetFaults(f);
    TConstructionServer server(Loopback, proxy.Port());
    QCOMPARE(server.Channel().TimeoutMs, 15000);
    QElapsedTimer timer;
    timer.start();
    server.DownloadSites(Station);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 14900 && elapsed < 20000, qPrintable(QString::number(elapsed)));
    QVERIFY(log.has(QStringLiteral("工地1号通道>>读取服务器数据出错--超时:")));
    QVERIFY(!server.Channel().IsConnected());
    QVERIFY(window.has(3, 2));
    QCOMPARE(server.Sites().Size(), 0);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"

/*
 * Tests the download steps and single requests of the station's site and device channels against
 * ScriptedPeer loopback servers. Each peer's script holds the exact bytes a request must carry and
 * the replies the client meets: counts, records, cut records, closes and stalls. A download reads
 * sites (9840) on the site peer, then device records (9825), tanks (9843) and the station size
 * (9824) on the device peer, with "ok" after each record. ProgressRecorder catches the progress
 * messages posted to the main window handle, and LogCollector catches log lines. Merge, tank-move,
 * realtime, heartbeat and refresh-tick rules are checked on their own.
 */
#include "platform/AppMessages.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/WireBytes.h"
#include "sync/TDataCycle.h"
#include "sync/TTankInfoServer.h"

#include <QTest>

using namespace velktest;

namespace {
using P = ScriptedPeer;

// A device record with only the ID, the weight and a fixed time set; RecordBytes gives it as it
// lies in memory, which is how the peer sends it.
QByteArray GpsBytes(const QString &id, const QString &weight)
{
    STGpsRealtimeData r{};
    SetText(r.gpsId, id);
    SetText(r.weight, weight);
    r.dataTime = 45000.5;
    return RecordBytes(r);
}
QByteArray TankBytes(const QString &id, const QString &name)
{
    STTankInfo r{};
    SetText(r.gpsId, id);
    SetText(r.tankName, name);
    r.stateCode = 1;
    return RecordBytes(r);
}
QByteArray SiteBytes(qint32 dataId, qint32 siteId, const QString &name)
{
    SiteRecord r{};
    r.dataId = dataId;
    r.siteId = siteId;
    SetText(r.siteName, name);
    return RecordBytes(r);
}
const QByteArray Ok("ok");

// Receives WM_DOWNLOAD_PROGRESS events while the main window handle points at it, and stores each
// as (wParam, lParam) and marks it handled; other events go to QObject.
struct ProgressRecorder : QObject
{
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<AppMessageEvent *>(e); m && e->type() == QEvent::Type(WM_DOWNLOAD_PROGRESS)) {
            progress.append({m->wParam, m->lParam});
            return true;
        }
        return QObject::event(e);
    }
    QList<QPair<qint64, qint64>> progress;
};

// Collects every log line while it exists. has() processes events first, so lines delivered
// through the event loop are included, then matches lines by prefix.
struct LogCollector
{
    LogCollector()
    {
        SetLogSink(&receiver, [this](const QString &line, int) { lines.append(line); });
        SetLogEnabled(true);
    }
    ~LogCollector()
    {
        SetLogEnabled(false);
        SetLogSink(nullptr, {});
    }
    bool has(const QString &text)
    {
        QCoreApplication::processEvents();
        for (const QString &line : std::as_const(lines))
            if (line.startsWith(text))
                return true;
        return false;
    }
    // Context object of the log sink; it lives as long as the collector.
    QObject receiver;
    QStringList lines;
};

// The station data on a scripted site peer and a scripted device peer.
struct Station
{
    Station(quint16 sitePort, quint16 gpsPort)
        : data(std::make_unique<TConstructionServer>(QStringLiteral("127.0.0.1"), sitePort),
               std::make_unique<TGpsRealtimeDataServer>(QStringLiteral("127.0.0.1"), gpsPort,
                                                        QStringLiteral("127.0.0.1:1"), QStringLiteral("K")))
    {}
    TStationData data;
};

// The end of a device script after the device records: the tank command answered with one tank,
// which must be acknowledged, then the size command answered with stationSize, then a stall that
// keeps the connection open.
QList<P::Step> GpsTail(qint32 stationSize)
{
    return {P::Expect(Code(9843) + Id10(QStringLiteral("10001"))),
            P::Send(Int32(1)),
            P::Send(TankBytes(QStringLiteral("100001"), QStringLiteral("罐1"))),
            P::Expect(Ok),
            P::Expect(Code(9824) + Id10(QStringLiteral("10001"))),
            P::Send(Int32(stationSize)),
            P::Stall()};
}
} // namespace

class TestDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullStep();
    void siteCountOutOfRangeStillRunsGps();
    void missingGpsRecordStopsTanks();
    void gpsCountZero();
    void autoUpdateOff();
    void mergeKeepsAddresses();
    void singleRequests_data();
    void singleRequests();
    void tankMoves_data();
    void tankMoves();
    void readRealtime();
    void heartbeats();
    void refreshTicks_data();
    void refreshTicks();
};

// Every request names station 10001, and the heartbeat carries login number 4711; both are set
// once for all tests.
void TestDownload::initTestCase()
{
    LoginInfo().StationId = QStringLiteral("10001");
    LoginInfo().LoginNumber = 4711;
}

void TestDownload::fullStep()
{
    // Three sites: the third has data ID 5 like the first and merges into it, and the second has
    // data ID 0 and is dropped, so one site is left.
    P sites({P::Expect(Code(9840) + Id10(QStringLiteral("10001"))), P::Send(Int32(3)),
             P::Send(SiteBytes(5, 10, QStringLiteral("工地A"))), P::Expect(Ok),
             P::Send(SiteBytes(0, 11, QStringLiteral("无ID"))), P::Expect(Ok),
             P::Send(SiteBytes(5, 12, QStringLiteral("工地A改"))), P::Expect(Ok), P::Stall()});
    QList<P::Step> gpsScript{P::Expect(Code(9825) + Id10(QStringLiteral("10001"))),
                             P::Send(Int32(2)),
                             P::Send(GpsBytes(QStringLiteral("100001"), QStringLiteral("5000"))),
                             P::Expect(Ok),
                             P::Send(GpsBytes(QStringLiteral("100002"), QStringLiteral("6000"))),
                             P::Expect(Ok)};
    // After the two device records, the tail adds one tank and a station size of 120.
    P gps(gpsScript + GpsTail(120));
    Station s(sites.Port(), gps.Port());
    ProgressRecorder window;
    SetMainWindowHandle(&window);
    s.data.Download(QStringLiteral("10001"));
    // Delivers the posted progress events while the handle still points at window.
    QCoreApplication::processEvents();
    SetMainWindowHandle(nullptr);

    QVERIFY2(sites.Failures().isEmpty(), qPrintable(sites.Failures().join(QLatin1Char('\n'))));
    QVERIFY2(gps.Failures().isEmpty(), qPrintable(gps.Failures().join(QLatin1Char('\n'))));
    QCOMPARE(s.data.Sites().Size(), 1);
    const SiteRecord *site = s.data.Sites().Find(5)->Site;
    QCOMPARE(GetText(site->siteName), QStringLiteral("工地A改"));
    QCOMPARE(site->siteId, 10); // the site ID is not taken over by a merge
    QCOMPARE(s.data.GpsServer().GpsMap().size(), size_t(2));
    QCOMPARE(s.data.GpsServer().TankMap().size(), size_t(1));
    QCOMPARE(s.data.StationSize(), 120);
    // Each pair is (wParam, lParam). Each step opens with (0, 0); for each stored record wParam is
    // count * 65536 + index, and lParam is 0 for sites, 1 for devices and 2 for tanks. For
    // example, the third of three sites gives 3 * 65536 + 3 = 196611. The dropped second site has
    // no entry.
    const QList<QPair<qint64, qint64>> expected{{0, 0}, {3 * 65536 + 1, 0}, {3 * 65536 + 3, 0},
                                                {0, 0}, {2 * 65536 + 1, 1}, {2 * 65536 + 2, 1},
                                                {0, 0}, {65536 + 1, 2}};
    QCOMPARE(window.progress, expected);
}

void TestDownload::siteCountOutOfRangeStillRunsGps()
{
    LogCollector log;
    // A count of 301 is refused and no site is read. The peer then closes with one record unread,
    // and the channel's next use reconnects, so the site peer accepts a second connection.
    P sites({P::Expect(Code(9840) + Id10(QStringLiteral("10001"))), P::Send(Int32(301)),
             P::Send(SiteBytes(5, 10, QStringLiteral("工地A"))), P::Sleep(200), P::Close()});
    P gps(QList<P::Step>{P::Expect(Code(9825) + Id10(QStringLiteral("10001"))), P::Send(Int32(0))} + GpsTail(7));
    Station s(sites.Port(), gps.Port());
    s.data.Download(QStringLiteral("10001"));

    QCOMPARE(s.data.Sites().Size(), 0);
    QCOMPARE(s.data.GpsServer().TankMap().size(), size_t(1));
    QCOMPARE(s.data.StationSize(), 7);
    // The unread record went with the old connection: the channel is a fresh one.
    QVERIFY(s.data.SiteServer().Channel().IsConnected());
    // The peer accepts on its own thread, so the count is polled.
    QTRY_COMPARE(sites.Accepted(), 2);
    QVERIFY(log.has(QStringLiteral("服务器返回工地个数:301")));
}

void TestDownload::missingGpsRecordStopsTanks()
{
    P sites({P::Expect(Code(9840) + Id10(QStringLiteral("10001"))), P::Send(Int32(0)), P::Stall()});
    // Ten devices are announced, but only four whole records and the first 30 bytes of the fifth
    // are sent before the close.
    QList<P::Step> script{P::Expect(Code(9825) + Id10(QStringLiteral("10001"))), P::Send(Int32(10))};
    for (int i = 1; i <= 4; ++i)
        script += {P::Send(GpsBytes(QString::number(100000 + i), QStringLiteral("5000"))), P::Expect(Ok)};
    script += {P::Send(GpsBytes(QStringLiteral("100005"), QStringLiteral("5000")).left(30)), P::Close()};
    P gps(script);
    Station s(sites.Port(), gps.Port());
    s.data.Download(QStringLiteral("10001"));

    // The cut fifth record is not stored, and the tank command is never sent.
    QCOMPARE(s.data.GpsServer().GpsMap().size(), size_t(4));
    QVERIFY(!gps.Received().contains(Code(9843)));
    QVERIFY(s.data.GpsServer().TankMap().empty());
    // The size query still ran on the broken channel and gave its default.
    QCOMPARE(s.data.StationSize(), 0);
    QVERIFY(gps.Failures().isEmpty());
}

void TestDownload::gpsCountZero()
{
    P sites({P::Expect(Code(9840) + Id10(QStringLiteral("10001"))), P::Send(Int32(0)), P::Stall()});
    // Straight from the count to the tank command: an acknowledgement in between would fail the script.
    P gps({P::Expect(Code(9825) + Id10(QStringLiteral("10001"))), P::Send(Int32(0)),
           P::Expect(Code(9843) + Id10(QStringLiteral("10001"))), P::Send(Int32(0)),
           P::Expect(Code(9824) + Id10(QStringLiteral("10001"))), P::Send(Int32(3)), P::Stall()});
    Station s(sites.Port(), gps.Port());
    ProgressRecorder window;
    SetMainWindowHandle(&window);
    s.data.Download(QStringLiteral("10001"));
    QCoreApplication::processEvents();
    SetMainWindowHandle(nullptr);
    QVERIFY(gps.Failures().isEmpty());
    QCOMPARE(s.data.StationSize(), 3);
    // With no records, each of the three steps posts only its opening (0, 0).
    const QList<QPair<qint64, qint64>> expected{{0, 0}, {0, 0}, {0, 0}};
    QCOMPARE(window.progress, expected);
}

void TestDownload::autoUpdateOff()
{
    LogCollector log;
    // Both peers only stall, and any byte the client sent would show up in Received().
    P sites({P::Stall()});
    P gps({P::Stall()});
    Station s(sites.Port(), gps.Port());
    // Reset right after the call, so the tests that follow run with updates on.
    Session().AutoUpdate = false;
    s.data.Download(QStringLiteral("10001"));
    Session().AutoUpdate = true;
    QVERIFY(log.has(QStringLiteral("开始下载数据...")));
    QVERIFY(!log.has(QStringLiteral("1.进入读取工地数据步骤")));
    QVERIFY(sites.Received().isEmpty());
    QVERIFY(gps.Received().isEmpty());
}

void TestDownload::mergeKeepsAddresses()
{
    // Nothing listens on this port, so merging is tested without a connection.
    TGpsRealtimeDataServer server(QStringLiteral("127.0.0.1"), P::UnusedPort(), QStringLiteral("127.0.0.1:1"),
                                  QStringLiteral("K"));
    auto gps = [](const QString &id, const QString &weight) {
        auto r = std::make_unique<STGpsRealtimeData>(RecordFromBytes<STGpsRealtimeData>(GpsBytes(id, weight)));
        return r;
    };
    STGpsRealtimeData *held = server.MergeGps(gps(QStringLiteral("100001"), QStringLiteral("5000")));
    // An ID with spaces around it matches the stored one. The merge copies into the held record
    // and returns its address, so a pointer taken earlier stays valid.
    QCOMPARE(server.MergeGps(gps(QStringLiteral(" 100001 "), QStringLiteral("6000"))), held);
    QCOMPARE(server.GpsMap().size(), size_t(1));
    QCOMPARE(GetText(held->weight), QStringLiteral("6000"));

    auto tank = std::make_unique<STTankInfo>(
        RecordFromBytes<STTankInfo>(TankBytes(QStringLiteral("100001"), QStringLiteral("罐1"))));
    STTankInfo *heldTank = server.MergeTank(std::move(tank));
    auto again = std::make_unique<STTankInfo>(
        RecordFromBytes<STTankInfo>(TankBytes(QStringLiteral(" 100001"), QStringLiteral("罐1新"))));
    again->stateCode = 5;
    QCOMPARE(server.MergeTank(std::move(again)), heldTank);
    QCOMPARE(GetText(heldTank->tankName), QStringLiteral("罐1新"));
    QCOMPARE(heldTank->stateCode, 5);
    QCOMPARE(GetBytes(heldTank->gpsId), QByteArray("100001")); // the key stays as first stored
    QCOMPARE(server.FindTank(QStringLiteral("100001")), heldTank);

    TConstructionServer sites(QStringLiteral("127.0.0.1"), P::UnusedPort());
    auto site = [](qint32 dataId, qint32 siteId, const QString &name) {
        return std::make_unique<SiteRecord>(RecordFromBytes<SiteRecord>(SiteBytes(dataId, siteId, name)));
    };
    SingleNode *node = sites.MergeSite(site(5, 10, QStringLiteral("工地A")));
    const SiteRecord *record = node->Site;
    QCOMPARE(sites.MergeSite(site(5, 10, QStringLiteral("工地B"))), node);
    QCOMPARE(node->Site, record);
    QCOMPARE(GetText(record->siteName), QStringLiteral("工地B"));
    // A site with data ID 0 is not stored, and the merge returns nullptr.
    QCOMPARE(sites.MergeSite(site(0, 11, QStringLiteral("无ID"))), nullptr);
    QCOMPARE(sites.Sites().Size(), 1);
}

void TestDownload::singleRequests_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: the peer closes without a reply
    QTest::addColumn<qint64>("result");

    STTankInfoUpdate update{};
    update.dataId = 9;
    SiteRecord site{};
    site.siteId = 3;
    const QByteArray move = Code(9828) + Int32(9) + Int32(3);
    const QByteArray replace = Code(9837) + Int32(9) + Int32(8);
    // Every reply is an Int32. move gives 1 for any positive reply and 0 for 0 or below. replace
    // and update tank give 1 only for a reply of 1. update site gives 1 for 3 and 0 for 0. create
    // site returns the reply itself, and -1 without one. Without a reply, move and delete give 0.
    QTest::newRow("move 0") << "move" << move << Int32(0) << qint64(0);
    QTest::newRow("move -5") << "move" << move << Int32(-5) << qint64(0);
    QTest::newRow("move 1") << "move" << move << Int32(1) << qint64(1);
    QTest::newRow("move 7") << "move" << move << Int32(7) << qint64(1);
    QTest::newRow("move no reply") << "move" << move << QByteArray() << qint64(0);
    QTest::newRow("replace 2") << "replace" << replace << Int32(2) << qint64(0);
    QTest::newRow("replace 1") << "replace" << replace << Int32(1) << qint64(1);
    QTest::newRow("update site 3") << "updateSite" << Code(9842) + RecordBytes(site) << Int32(3) << qint64(1);
    QTest::newRow("update site 0") << "updateSite" << Code(9842) + RecordBytes(site) << Int32(0) << qint64(0);
    QTest::newRow("update tank 3") << "updateTank" << Code(9827) + RecordBytes(update) << Int32(3) << qint64(0);
    QTest::newRow("update tank 1") << "updateTank" << Code(9827) + RecordBytes(update) << Int32(1) << qint64(1);
    QTest::newRow("create site") << "createSite" << Code(9841) + RecordBytes(site) << Int32(77) << qint64(77);
    QTest::newRow("create site no reply")
        << "createSite" << Code(9841) + RecordBytes(site) << QByteArray() << qint64(-1);
    QTest::newRow("delete site") << "deleteSite" << Code(9822) + Int32(5) << Int32(1) << qint64(1);
    QTest::newRow("delete site no reply") << "deleteSite" << Code(9822) + Int32(5) << QByteArray() << qint64(0);
}

void TestDownload::singleRequests()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(qint64, result);
    // One expected request, then one reply or a close, then a stall that keeps the connection
    // open. A request byte that differs from the expected one is recorded in Failures().
    P peer({P::Expect(request), reply.isEmpty() ? P::Close() : P::Send(reply), P::Stall()});
    qint64 got = 0;
    // The operation column picks the server class: tank commands go to TTankInfoServer, site
    // commands to TConstructionServer.
    if (operation.startsWith(QLatin1String("move")) || operation == QLatin1String("replace") ||
        operation == QLatin1String("updateTank")) {
        TTankInfoServer server(QStringLiteral("127.0.0.1"), peer.Port());
        STTankInfoUpdate update{};
        update.dataId = 9;
        if (operation == QLatin1String("move"))
            got = server.MoveTank(9, 3);
        else if (operation == QLatin1String("replace"))
            got = server.ReplaceInstrument(9, 8);
        else
            got = server.UpdateTankInfo(update);
    } else {
        TConstructionServer server(QStringLiteral("127.0.0.1"), peer.Port());
        SiteRecord site{};
        site.siteId = 3;
        if (operation == QLatin1String("updateSite"))
            got = server.UpdateSite(site);
        else if (operation == QLatin1String("createSite"))
            got = server.CreateSite(site);
        else
            got = server.DeleteSiteOnServer(5);
    }
    QCOMPARE(got, result);
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

void TestDownload::tankMoves_data()
{
    QTest::addColumn<QList<P::Step>>("script");
    QTest::addColumn<int>("count");
    STGetTankMoveData move{};
    SetText(move.siteName, QStringLiteral("工地A"));
    const QByteArray record = RecordBytes(move);
    QTest::newRow("none") << QList<P::Step>{P::Send(Int32(0)), P::Sleep(300), P::Close()} << 0;
    // Here each record is acknowledged with an upper-case "OK", not the download's "ok".
    QTest::newRow("two") << QList<P::Step>{P::Send(Int32(2)), P::Send(record), P::Expect("OK"),
                                           P::Send(record),   P::Expect("OK"), P::Stall()}
                         << 2;
    // The peer closes after one acknowledged record, and the query returns the one record it read.
    QTest::newRow("second missing") << QList<P::Step>{P::Send(Int32(2)), P::Send(record), P::Expect("OK"), P::Close()}
                                    << 1;
}

void TestDownload::tankMoves()
{
    QFETCH(QList<P::Step>, script);
    QFETCH(int, count);
    STTankMoveQuery query{};
    SetText(query.gpsId, QStringLiteral("100001"));
    P peer(QList<P::Step>{P::Expect(Code(9855) + RecordBytes(query))} + script);
    TTankInfoServer server(QStringLiteral("127.0.0.1"), peer.Port());
    const QList<STGetTankMoveData> moves = server.QueryTankMoves(query);
    QCOMPARE(moves.size(), count);
    if (count)
        QCOMPARE(GetText(moves.first().siteName), QStringLiteral("工地A"));
    // The scripts that end in a close run to their end; the two-record script stalls and never
    // finishes, so for it only the count is checked.
    QTRY_VERIFY(peer.Finished() == 1 || count == 2);
    // Nothing is acknowledged for an empty list; the last acknowledgement may reach the peer a moment
    // after the query returned.
    QTRY_COMPARE(peer.Received().count("OK"), count);
    QVERIFY(peer.Failures().isEmpty());
}

void TestDownload::readRealtime()
{
    const QByteArray record = GpsBytes(QStringLiteral("100001"), QStringLiteral("3210"));
    P peer({P::Expect(Code(9856) + Id10(QStringLiteral("100001"))), P::Send(record),
            P::Expect(Code(9856) + Id10(QStringLiteral("100002"))), P::Close()});
    TGpsRealtimeDataServer server(QStringLiteral("127.0.0.1"), peer.Port(), QStringLiteral("127.0.0.1:1"),
                                  QStringLiteral("K"));
    QCOMPARE(RecordBytes(server.ReadRealtime(QStringLiteral("100001"))), record);
    // The peer closes instead of answering the second query, and the result is a zero-filled
    // 64-byte record.
    QCOMPARE(RecordBytes(server.ReadRealtime(QStringLiteral("100002"))), QByteArray(64, 0));
}

void TestDownload::heartbeats()
{
    LogCollector log;
    // The site heartbeat is command 9847 followed by the login number set in initTestCase.
    P sites({P::Expect(Code(9847) + Int32(4711)), P::Send("ok"), P::Stall()});
    // Nothing listens on the device port, so the device heartbeat is skipped with its own log
    // line.
    Station s(sites.Port(), P::UnusedPort());
    SendHeartbeats(s.data);
    QVERIFY(sites.Failures().isEmpty());
    QVERIFY(log.has(QStringLiteral("工地通道:发送心跳包完成,返回:ok")));
    QVERIFY(log.has(QStringLiteral("设备通道断开,不能发送心跳包")));
    // Heartbeats never reconnect.
    QVERIFY(!s.data.GpsServer().Channel().IsConnected());
}

void TestDownload::refreshTicks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("ticks");
    // Rows follow size / 50 + 1 in integer division: 49 gives 1, 50 gives 2, 120 gives 2 + 1 = 3.
    // A negative size gives 1.
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("49") << 49 << 1;
    QTest::newRow("50") << 50 << 2;
    QTest::newRow("120") << 120 << 3;
    QTest::newRow("150") << 150 << 4;
    QTest::newRow("negative") << -100 << 1;
}

void TestDownload::refreshTicks()
{
    QFETCH(int, size);
    QFETCH(int, ticks);
    QCOMPARE(TDataCycle::RefreshTicksFor(size), ticks);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"

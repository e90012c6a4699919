/*
 * Runs the data cycle end to end against a station-server started with the demo seed. The test
 * logs in with a login exchange, then runs an initial load and two scan timer ticks: the first
 * tick sends heartbeats and the second downloads and updates the tree. The checks use signal spies
 * on the cycle, the tick counter in the session, the scan timer's interval and active state, and
 * log lines captured through a log sink.
 */
#include "net/ServerAddress.h"
#include "platform/Log.h"
#include "platform/ServerTask.h"
#include "session/LoginExchange.h"
#include "session/Session.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

// The whole cycle against the reference server with its demo station.
class TestDataCycle : public QObject
{
    Q_OBJECT
private slots:
    void initialThenPeriodic();
};

void TestDataCycle::initialThenPeriodic()
{
    velktest::IsolateSettings();
    StationServerProcess server;
    QVERIFY(server.start(QStringLiteral("demo")));
    SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
    TLoginExchange login(server.host(), server.protocolPort());
    const TLoginOutcome outcome =
        login.Login(QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"));
    QCOMPARE(int(outcome.Status), int(TLoginStatus::Accepted));
    // Later requests run under this login, because the server answers station data only to a peer
    // that holds a live login of the station.
    LoginInfo() = outcome.Info;
    Session().TickCount = 0;

    QStringList logLines;
    QObject logReceiver;
    // The lambda captures logLines by reference, so the sink is removed again at the end of the
    // test.
    SetLogSink(&logReceiver, [&](const QString &line, int) { logLines.append(line); });
    SetLogEnabled(true);

    QStandardItemModel model;
    auto data = std::make_shared<TStationData>(server.host(), server.protocolPort(),
                                               QStringLiteral("127.0.0.1:%1").arg(server.geoPort()),
                                               QStringLiteral("Qm7RtXw2LpZk9VbNc4HsJd8FgYe3Ua6T"));
    TStationModel station;
    TTreeManage tree(&model, *data, station);
    tree.AddRootNode(QStringLiteral("宁波砂浆站"));
    TDataCycle cycle(data, tree);
    QSignalSpy initial(&cycle, &TDataCycle::InitialDataReady);
    QSignalSpy periodic(&cycle, &TDataCycle::PeriodicDataReady);
    QSignalSpy heartbeat(&cycle, &TDataCycle::HeartbeatStarted);

    cycle.tmrScanGpsTimer(); // not ready yet: ignored, not counted
    QCOMPARE(Session().TickCount.load(), 0);
    cycle.StartInitialLoad();
    QVERIFY(initial.wait(60000));
    QVERIFY(cycle.DataReady());
    QCOMPARE(tree.TankNodes().size(), size_t(90));
    QCOMPARE(cycle.StationSize(), data->StationSize());
    QVERIFY(cycle.StationSize() > 50);
    // Integer division: a station size of 120, for example, gives 120 / 50 + 1 = 3 ticks.
    QCOMPARE(cycle.RefreshTicks(), cycle.StationSize() / 50 + 1);
    QCOMPARE(cycle.ScanTimer().interval(), 120000);
    QVERIFY(cycle.ScanTimer().isActive());
    // The initial load counts as tick 1; the two ticks below bring the counter to 3.
    QCOMPARE(Session().TickCount.load(), 1);

    // Tick 1 of 2: heartbeats; tick 2: download and tree update.
    cycle.tmrScanGpsTimer();
    QCOMPARE(heartbeat.size(), 1);
    QVERIFY(!cycle.DownloadRunning());
    // The second tick starts the download; the spy's wait runs the event loop until
    // PeriodicDataReady arrives.
    cycle.tmrScanGpsTimer();
    QVERIFY(periodic.wait(60000));
    QCOMPARE(periodic.first().at(0).toBool(), true);
    QCOMPARE(periodic.first().at(1).toBool(), true);
    // After the first periodic round the interval drops from 120 s to 60 s.
    QCOMPARE(cycle.ScanTimer().interval(), 60000);
    QCOMPARE(Session().TickCount.load(), 3);
    QCOMPARE(tree.TankNodes().size(), size_t(90));
    // QTRY_ runs the event loop while it waits, because the log line may arrive after the signal;
    // exactly one heartbeat line must be there.
    QTRY_VERIFY(logLines.filter(QStringLiteral("工地通道:发送心跳包完成,返回:ok")).size() == 1);
    QVERIFY(!logLines.filter(QStringLiteral("网络状态:1号通道正常,2号通道正常")).isEmpty());
    QVERIFY(!logLines.filter(QStringLiteral("砂浆站点数据(树)更新线程完成")).isEmpty());
    // The cycle's workers are joined with every other server task.
    QVERIFY(ServerTasks::WaitAll(10000));
    SetLogEnabled(false);
    SetLogSink(nullptr, {});
}

QTEST_GUILESS_MAIN(TestDataCycle)
#include "tst_datacycle.moc"

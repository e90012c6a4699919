// The main window's session against the reference server: every way out logs out within its bounds and
// leaves no worker behind, and a server that forgot the login (restarted on a fresh store) gets a new
// login without a restart of the client.
#include "app/ui/MainTree.h"
#include "app/ui/TfrmMain.h"
#include "net/ServerAddress.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "support/FaultProxy.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/TRoleManage.h"

#include <QElapsedTimer>
#include <QTreeView>
#include <QtTest>

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void closeLogsOut_data();
    void closeLogsOut();
    void closeWhileBusy_data();
    void closeWhileBusy();
    void recoversForgottenLogin_data();
    void recoversForgottenLogin();

private:
    // Server (demo) behind a proxy, a login, and a main window with its initial data shown.
    bool StartStation();
    qint32 SessionsOf(StationServerProcess &server, qint32 loginNumber) const
    {
        return server.dbValue(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE login_no = ?"), {loginNumber})
            .toInt();
    }
    void Tick(bool download)
    {
        // A download tick when the count is a multiple of the refresh interval, a heartbeat tick otherwise.
        m_main->Cycle()->SetRefreshTicks(2);
        Session().TickCount = download ? 0 : 1;
        m_main->Cycle()->tmrScanGpsTimer();
    }

    std::unique_ptr<StationServerProcess> m_server;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<TfrmMain> m_main;
    QString m_cache;
};

void TestSession::initTestCase()
{
    m_cache = velktest::IsolateSettings();
    STRoleManage all{};
    all.roleNumber = 778;
    RoleManage().AddRole(all);
    RoleManage().SetCurrentRole(all.roleNumber);
}

void TestSession::cleanup()
{
    m_main.reset();
    QVERIFY(ServerTasks::WaitAll(5000));
    m_proxy.reset();
    m_server.reset();
}

bool TestSession::StartStation()
{
    m_server = std::make_unique<StationServerProcess>();
    if (!m_server->start(QStringLiteral("demo")))
        return false;
    m_proxy = std::make_unique<FaultProxy>(m_server->host(), m_server->protocolPort());
    SetServerAddress(m_server->host(), m_proxy->Port(), m_server->instrumentPort());
    LoginInfo().StationId = QStringLiteral("10001");
    LoginInfo().UserName = QStringLiteral("admin");
    LoginInfo().Password = QStringLiteral("123456");
    LoginInfo().LoginNumber = m_server->login();
    if (LoginInfo().LoginNumber == 0)
        return false;
    TMainWindowOptions options;
    options.WebMap = false;
    options.Alarms.CachePath = m_cache + QStringLiteral("/velk.cache");
    m_main = std::make_unique<TfrmMain>(options);
    QSignalSpy shown(m_main.get(), &TfrmMain::InitialDataShown);
    m_main->StartData();
    return shown.wait(120000) && m_main->Tree() && !m_main->Tree()->TankNodes().empty();
}

void TestSession::closeLogsOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("window manager close") << QStringLiteral("close");
    QTest::newRow("session end or signal") << QStringLiteral("shutdown");
}

void TestSession::closeLogsOut()
{
    QFETCH(QString, way);
    QVERIFY(StartStation());
    const qint32 login = LoginInfo().LoginNumber;
    QCOMPARE(SessionsOf(*m_server, login), 1);
    m_main->show();
    if (way == QStringLiteral("close"))
        QVERIFY(!m_main->close()); // held open until the logout is done
    else
        m_main->BeginShutdown();
    QVERIFY(m_main->ShuttingDown());
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isVisible(), 2 * TfrmMain::LogoutBudgetMs + 2000);
    QCOMPARE(SessionsOf(*m_server, login), 0);
}

// Closing while an exchange holds the main channels: the window goes within the logout bounds and
// nothing runs on afterwards (the sanitizer build catches a worker touching the freed tree).
void TestSession::closeWhileBusy_data()
{
    QTest::addColumn<QString>("busy");
    QTest::newRow("during a download") << QStringLiteral("download");
    QTest::newRow("during an F1 refresh") << QStringLiteral("refresh");
}

void TestSession::closeWhileBusy()
{
    QFETCH(QString, busy);
    QVERIFY(StartStation());
    // Replies stop for good: whatever runs next waits on the network.
    FaultProxy::Faults stall;
    stall.stallAfter = 0;
    m_proxy->SetFaults(stall);
    if (busy == QStringLiteral("download")) {
        Tick(true);
        QTRY_VERIFY(m_main->Cycle()->DownloadRunning());
    } else {
        QStandardItem *tank = m_main->Tree()->TankNodes().begin()->second;
        m_main->tvGpsTree->setCurrentIndex(tank->index());
        m_main->TreeUi()->RefreshSelectedTank();
        QTRY_COMPARE(ServerTasks::Running(), 1);
    }
    QElapsedTimer clock;
    clock.start();
    m_main->BeginShutdown();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isVisible(), 2 * TfrmMain::LogoutBudgetMs + 2000);
    m_main.reset();
    QVERIFY2(clock.elapsed() < 3 * TfrmMain::LogoutBudgetMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ServerTasks::Running(), 0);
}

void TestSession::recoversForgottenLogin_data()
{
    QTest::addColumn<bool>("byHeartbeat");
    QTest::newRow("lists come back empty") << false;
    QTest::newRow("heartbeat refused") << true;
}

void TestSession::recoversForgottenLogin()
{
    QFETCH(bool, byHeartbeat);
    QVERIFY(StartStation());
    const qint32 oldLogin = LoginInfo().LoginNumber;
    const size_t tanks = m_main->Tree()->TankNodes().size();

    // The server restarts on a fresh store: the connections break and the login is unknown there.
    auto fresh = std::make_unique<StationServerProcess>();
    QVERIFY(fresh->start(QStringLiteral("demo")));
    m_proxy->SetUpstream(fresh->host(), fresh->protocolPort());
    m_proxy->ResetAll();
    m_server = std::move(fresh);

    // The first download finds both connections reset; the next ones reconnect them (no list is read
    // on a broken channel, so nothing is judged yet).
    TSocketClientTool &site = m_main->Station()->SiteServer().Channel();
    TSocketClientTool &gps = m_main->Station()->GpsServer().Channel();
    Tick(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->Cycle()->DownloadRunning(), 30000);
    QElapsedTimer clock;
    clock.start();
    while (!site.IsConnected() || !gps.IsConnected() || m_main->Cycle()->DownloadRunning()) {
        QVERIFY2(clock.elapsed() < 30000, "the channels did not come back");
        if (!m_main->Cycle()->DownloadRunning() && (!site.IsConnected() || !gps.IsConnected()))
            Tick(true);
        QTest::qWait(300);
    }

    QSignalSpy recovered(m_main.get(), &TfrmMain::SessionRecovered);
    QSignalSpy shown(m_main.get(), &TfrmMain::PeriodicDataShown);
    Tick(!byHeartbeat);
    QVERIFY(recovered.wait(30000));
    QCOMPARE(recovered.first().first().toBool(), true);
    const qint32 newLogin = LoginInfo().LoginNumber;
    QVERIFY(newLogin != 0);
    QCOMPARE(SessionsOf(*m_server, newLogin), 1);
    Q_UNUSED(oldLogin);

    // The download that follows brings the station back; the tree kept its tanks meanwhile.
    QCOMPARE(m_main->Tree()->TankNodes().size(), tanks);
    QVERIFY(shown.wait(30000));
    QCOMPARE(m_main->Station()->SiteServer().LastCount() > 0, true);
    QCOMPARE(m_main->Station()->GpsServer().LastTankCount() > 0, true);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"

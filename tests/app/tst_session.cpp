// The main window's session against the reference server: every way out logs out within its bounds and
// leaves no worker behind, the window manager's close asks as the exit button does, and a server that
// forgot the login (restarted on a fresh store) gets a new login without a restart of the client; a
// refused one is not tried again and again.
#include "app/ui/MainTree.h"
#include "app/ui/TfrmMain.h"
#include "net/ServerAddress.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "support/FaultProxy.h"
#include "support/StationServerProcess.h"
#include "app/ui/MainWindows.h"
#include "controls/MessageBoxes.h"
#include "forecast/ui/TAlarmTray.h"
#include "support/TestSupport.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/TRoleManage.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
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
    void closeAsksFirst();
    void closeOffersTray();
    void trayExitLogsOut();
    void refusedRecovery_data();
    void refusedRecovery();

private:
    // Server (demo) behind a proxy, a login, and a main window with its initial data shown.
    bool StartStation();
    // The server restarts on a fresh store (it forgets the login) and both channels are up again.
    bool RestartServerAndReconnect();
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
    TTestBoxes boxes(true);
    if (way == QStringLiteral("close"))
        QVERIFY(!m_main->close()); // held open until the logout is done
    else
        m_main->BeginShutdown();
    QTRY_VERIFY(m_main->ShuttingDown());
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isVisible(), 2 * TfrmMain::LogoutBudgetMs + 2000);
    QCOMPARE(SessionsOf(*m_server, login), 0);
    // The close asked first; a session end or a signal does not ask.
    QCOMPARE(boxes.DialogTexts(), way == QStringLiteral("close") ? QStringList{QStringLiteral("您要退出当前系统吗?")}
                                                                  : QStringList{});
}

// Alt+F4 answered "取消": the program goes on as after the exit button's question.
void TestSession::closeAsksFirst()
{
    QVERIFY(StartStation());
    const qint32 login = LoginInfo().LoginNumber;
    m_main->show();
    TTestBoxes boxes(false);
    QVERIFY(!m_main->close());
    QTRY_COMPARE(boxes.DialogTexts(), QStringList{QStringLiteral("您要退出当前系统吗?")});
    QVERIFY(!m_main->ShuttingDown());
    QVERIFY(m_main->isVisible());
    QCOMPARE(SessionsOf(*m_server, login), 1);
}

// The close goes through the exit button's own way, the tray's choice first.
void TestSession::closeOffersTray()
{
    QVERIFY(StartStation());
    m_main->show();
    int asked = 0;
    m_main->SetBeforeExit([&] {
        ++asked;
        m_main->hide(); // what the tray does when "托盘运行" is chosen
        return true;
    });
    TTestBoxes boxes(true);
    QVERIFY(!m_main->close());
    QTRY_COMPARE(asked, 1);
    QVERIFY(!m_main->ShuttingDown());
    QVERIFY(boxes.Shown().isEmpty());
    QCOMPARE(SessionsOf(*m_server, LoginInfo().LoginNumber), 1);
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

// The tray menu's "退出" asks only whether to exit (not the tray question again) and logs out.
void TestSession::trayExitLogsOut()
{
    QVERIFY(StartStation());
    const qint32 login = LoginInfo().LoginNumber;
    TAlarmTray::SetStandInForTests(true);
    InstallMainWindows(*m_main);
    TAlarmTray::SetStandInForTests(false);
    auto *tray = m_main->findChild<TAlarmTray *>();
    QVERIFY(tray && tray->Active());
    bool trayAsked = false;
    tray->SetCloseQuestion([&](bool &) {
        trayAsked = true;
        return 1;
    });
    QAction *exit = nullptr;
    for (QAction *action : tray->Icon()->contextMenu()->actions())
        if (action->text() == QStringLiteral("退出"))
            exit = action;
    QVERIFY(exit);
    TTestBoxes boxes(true);
    exit->trigger();
    QVERIFY(!trayAsked);
    QCOMPARE(boxes.DialogTexts(), QStringList{QStringLiteral("您要退出当前系统吗?")});
    QVERIFY(m_main->ShuttingDown());
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isVisible(), 2 * TfrmMain::LogoutBudgetMs + 2000);
    QCOMPARE(SessionsOf(*m_server, login), 0);
}

bool TestSession::RestartServerAndReconnect()
{
    auto fresh = std::make_unique<StationServerProcess>();
    if (!fresh->start(QStringLiteral("demo")))
        return false;
    m_proxy->SetUpstream(fresh->host(), fresh->protocolPort());
    m_proxy->ResetAll();
    m_server = std::move(fresh);

    // The first download finds both connections reset; the next ones reconnect them (no list is read
    // on a broken channel, so nothing is judged yet).
    TSocketClientTool &site = m_main->Station()->SiteServer().Channel();
    TSocketClientTool &gps = m_main->Station()->GpsServer().Channel();
    Tick(true);
    QElapsedTimer clock;
    clock.start();
    while (m_main->Cycle()->DownloadRunning() && clock.elapsed() < 30000)
        QTest::qWait(100);
    while (!site.IsConnected() || !gps.IsConnected() || m_main->Cycle()->DownloadRunning()) {
        if (clock.elapsed() > 60000)
            return false;
        if (!m_main->Cycle()->DownloadRunning() && (!site.IsConnected() || !gps.IsConnected()))
            Tick(true);
        QTest::qWait(300);
    }
    return true;
}

void TestSession::recoversForgottenLogin()
{
    QFETCH(bool, byHeartbeat);
    QVERIFY(StartStation());
    const size_t tanks = m_main->Tree()->TankNodes().size();
    QCOMPARE(RoleManage().CurrentRole(), 778); // the test's own role until the server's are read again

    QVERIFY(RestartServerAndReconnect());
    QSignalSpy recovered(m_main.get(), &TfrmMain::SessionRecovered);
    QSignalSpy shown(m_main.get(), &TfrmMain::PeriodicDataShown);
    Tick(!byHeartbeat);
    QVERIFY(recovered.wait(30000));
    QCOMPARE(recovered.first().first().toBool(), true);
    const qint32 newLogin = LoginInfo().LoginNumber;
    QVERIFY(newLogin != 0);
    QCOMPARE(SessionsOf(*m_server, newLogin), 1);
    // The roles came with the new login (admin's own role, not the one held before).
    QVERIFY(RoleManage().Count() > 0);
    QCOMPARE(RoleManage().CurrentRole(), LoginInfo().RoleNumber);
    QVERIFY(RoleManage().CurrentRole() != 778);
    QCOMPARE(RoleManage().CurrentUser(), QStringLiteral("admin"));
    RoleManage().SetCurrentRole(778);
    STRoleManage all{};
    all.roleNumber = 778;
    RoleManage().AddRole(all);

    // The download that follows brings the station back; the tree kept its tanks meanwhile.
    QCOMPARE(m_main->Tree()->TankNodes().size(), tanks);
    QVERIFY(shown.wait(30000));
    QCOMPARE(m_main->Station()->SiteServer().LastCount() > 0, true);
    QCOMPARE(m_main->Station()->GpsServer().LastTankCount() > 0, true);
}

void TestSession::refusedRecovery_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::newRow("password changed meanwhile") << true;
    QTest::newRow("still logged in elsewhere") << false;
}

// A refused silent login: with wrong credentials the program stops and the login window comes back with
// the reason; otherwise the next try waits a minute instead of going at every tick (each try at the
// server's password back-off would lock the real user out).
void TestSession::refusedRecovery()
{
    QFETCH(bool, wrongPassword);
    QVERIFY(StartStation());
    QVERIFY(RestartServerAndReconnect());
    if (wrongPassword)
        LoginInfo().Password = QStringLiteral("654321");
    else
        QVERIFY(m_server->login() > 0); // the account holds a session on the fresh server
    QSignalSpy recovered(m_main.get(), &TfrmMain::SessionRecovered);
    QSignalSpy finished(m_main.get(), &TfrmMain::ShutdownFinished);
    Tick(false);
    QVERIFY(recovered.wait(30000));
    QCOMPARE(recovered.first().first().toBool(), false);
    if (wrongPassword) {
        QVERIFY(!m_main->ReloginReason().isEmpty());
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!m_main->isVisible());
        return;
    }
    QVERIFY(m_main->ReloginReason().isEmpty());
    QVERIFY(!m_main->ShuttingDown());
    // The next refused heartbeat finds the login still lost, and no new try starts.
    QSignalSpy lost(m_main->Cycle(), &TDataCycle::SessionLost);
    Tick(false);
    QVERIFY(lost.wait(30000));
    QVERIFY(!m_main->RecoveryRunning());
    QCOMPARE(recovered.size(), 1);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"

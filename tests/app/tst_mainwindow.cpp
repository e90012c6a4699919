// The main window's frame without a server: progress and state texts, captions, the tool window
// guard, the node menu and the tree's mouse rules.
#include "app/ui/MainStatusBar.h"
#include "app/ui/MainTitleBar.h"
#include "app/ui/MainTree.h"
#include "app/ui/NodeMenu.h"
#include "app/ui/TLeftPanel.h"
#include "app/ui/TfrmMain.h"
#include "app/ui/TfrmMainMenu.h"
#include "app/ui/UiState.h"
#include "controls/MessageBoxes.h"
#include "platform/KeepAwake.h"
#include "support/MouseSim.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "platform/AppMessages.h"
#include "platform/Clock.h"
#include "platform/Now.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "session/Session.h"
#include "net/ServerAddress.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "tree/TTreeViewManageUnit.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <optional>

namespace {
// Fixed start time for every test's clock; the channel-state texts expect it printed as 2024-03-05
// 10:20:30, and the tool window's hide stamps are measured from it.
const QDateTime T0(QDate(2024, 3, 5), QTime(10, 20, 30));
}

// Each slot builds its own main window through Make, so no window state carries over from one test
// to the next; only the settings folder set up in initTestCase is shared by all of them.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void progress_data();
    void progress();
    void channelState_data();
    void channelState();
    void autoUpdateNotice();
    void exitCaption_data();
    void exitCaption();
    void memoryTextOnlyWhereItFits_data();
    void memoryTextOnlyWhereItFits();
    void toolWindowReopenGuard();
    void toolWindowCaption();
    void activationHidesToolWindow();
    void alarmBadge();
    void menuEnabling_data();
    void menuEnabling();
    void treeMouse();
    void searchByGpsId_data();
    void searchByGpsId();
    void serverTime_data();
    void serverTime();
    void timeSyncThroughSeam_data();
    void timeSyncThroughSeam();
    void mapLevelBox();
    void writableFolder();
    void versionNoticeWaitsForModal();
    void titleBarLogo();
    void treePanelComesBackAsWide();
    void keepAwakeHoldsDisplay();

private:
    // Replaces m_main, which destroys any earlier window, and returns a non-owning pointer that
    // stays valid until cleanup or the next call.
    TfrmMain *Make();
    // Folder returned by IsolateSettings; Make places the alarm cache file inside it.
    QString m_cache;
    std::unique_ptr<TfrmMain> m_main;
    std::optional<TTestClock> m_clock; // the whole process reads it while a test runs
};

void TestMainWindow::initTestCase()
{
    // Runs once before all tests, so no test reads or writes settings outside the isolated folder.
    m_cache = velktest::IsolateSettings();
}

void TestMainWindow::init()
{
    // emplace replaces the previous clock, so every test starts at T0 whatever time an earlier
    // test left set.
    m_clock.emplace(T0);
}

void TestMainWindow::cleanup()
{
    // The window is destroyed before the clock, so nothing it tears down reads a clock that is
    // already gone.
    m_main.reset();
    m_clock.reset();
}

TfrmMain *TestMainWindow::Make()
{
    TMainWindowOptions options;
    options.WebMap = false;
    // Keeps the alarm cache inside the isolated settings folder.
    options.Alarms.CachePath = m_cache + QStringLiteral("/velk.cache");
    m_main = std::make_unique<TfrmMain>(options);
    // 1366×768 is the narrower of the two status bar widths checked in memoryTextOnlyWhereItFits.
    m_main->resize(1366, 768);
    return m_main.get();
}

void TestMainWindow::progress_data()
{
    // For WM_DOWNLOAD_PROGRESS, wParam packs the total in its high 16 bits and the item number in
    // its low 16 bits, and lParam picks the list, as the row names show (0 sites, 1 GPS, 2 tanks).
    // The two other messages take the item in wParam and the total in lParam. The expected
    // percentage is rounded and the fill width is cut down: for 2 of 3 the text shows 67% and the
    // fill is 285·2/3 = 190 px; for 1 of 7 it shows 14% and 40 px (40.7 cut).
    QTest::addColumn<int>("message");
    QTest::addColumn<qint64>("wParam");
    QTest::addColumn<qint64>("lParam");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    // Item 0 of a total of 0 is the start of a list; the row expects "00%" and yet a fill of the
    // full 285 px.
    QTest::newRow("list start") << int(WM_DOWNLOAD_PROGRESS) << qint64(0) << qint64(1)
                                << QStringLiteral("下载GPS数据:00%") << 285;
    QTest::newRow("2 of 3 tanks") << int(WM_DOWNLOAD_PROGRESS) << qint64(3 * 65536 + 2) << qint64(2)
                                  << QStringLiteral("下载砂浆罐数据:67%") << 190;
    QTest::newRow("1 of 7 sites") << int(WM_DOWNLOAD_PROGRESS) << qint64(7 * 65536 + 1) << qint64(0)
                                  << QStringLiteral("下载工地信息:14%") << 40;
    QTest::newRow("last of 7 fills") << int(WM_DOWNLOAD_PROGRESS) << qint64(7 * 65536 + 7) << qint64(0)
                                     << QStringLiteral("下载工地信息:100%") << 285;
    // For 5 of 10 the text shows 50% and the fill is 285/2 = 142.5, cut to 142 px; below 100% the
    // text ends in "...".
    QTest::newRow("init half") << int(WM_INIT_PROGRESS) << qint64(5) << qint64(10)
                               << QStringLiteral("初始化砂浆站数据:50%...") << 142;
    // Only the low 16 bits of each parameter count: 0x30005 gives 5 and 0x7000A gives 10, so this
    // row expects the same result as the row above.
    QTest::newRow("init low 16 bits only") << int(WM_INIT_PROGRESS) << qint64(0x30005) << qint64(0x7000A)
                                           << QStringLiteral("初始化砂浆站数据:50%...") << 142;
    // When the item equals the total, the text switches to its finished suffix and the fill covers
    // the whole track.
    QTest::newRow("init done") << int(WM_INIT_PROGRESS) << qint64(90) << qint64(90)
                               << QStringLiteral("初始化砂浆站数据:100%完成") << 285;
    // A total of 0 is taken as 1, so item 1 gives 100% instead of dividing by zero.
    QTest::newRow("update total 0 counts as 1")
        << int(WM_UPDATE_PROGRESS) << qint64(1) << qint64(0) << QStringLiteral("更新砂浆站数据:100%完成") << 285;
    // 1 of 90 is 1.1%, shown zero-padded as "01%", and 285/90 = 3.2 gives a 3 px fill.
    QTest::newRow("update 1 of 90") << int(WM_UPDATE_PROGRESS) << qint64(1) << qint64(90)
                                    << QStringLiteral("更新砂浆站数据:01%...") << 3;
}

void TestMainWindow::progress()
{
    QFETCH(int, message);
    QFETCH(qint64, wParam);
    QFETCH(qint64, lParam);
    QFETCH(QString, text);
    QFETCH(int, width);
    TfrmMain *main = Make();
    QVERIFY(!main->StatusBar()->ProgressComplete()); // the fill starts 4 px wide
    // SendAppMessage must return true for each of the three messages, so a message the window
    // ignores fails here rather than at the text check.
    QVERIFY(SendAppMessage(main, message, wParam, lParam));
    QCOMPARE(main->StatusBar()->ProgressText(), text);
    QCOMPARE(main->StatusBar()->ProgressWidth(), width);
    // The bar must report complete exactly when the fill reaches the full track width, and at no
    // other width.
    QCOMPARE(main->StatusBar()->ProgressComplete(), width == MainStatusBar::TrackWidth);
    // Progress messages keep the fill blue; in channelState only a broken channel turns it red.
    QCOMPARE(main->StatusBar()->ProgressColour(), MainStatusBar::Blue);
}

void TestMainWindow::channelState_data()
{
    // channel is a bit set (1, 2, or 3 for both channels); state 3 means restored and 2 means
    // broken, and the text ends with the current clock time.
    QTest::addColumn<qint64>("channel");
    QTest::addColumn<qint64>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");
    QTest::newRow("both restored") << qint64(3) << qint64(3) << QStringLiteral("1,2号通道恢复正常2024-03-05 10:20:30")
                                   << false;
    QTest::newRow("2 restored") << qint64(2) << qint64(3) << QStringLiteral("2通道恢复正常2024-03-05 10:20:30")
                                << false;
    QTest::newRow("1 broken") << qint64(1) << qint64(2) << QStringLiteral("1通道已断开2024-03-05 10:20:30") << true;
}

void TestMainWindow::channelState()
{
    QFETCH(qint64, channel);
    QFETCH(qint64, state);
    QFETCH(QString, text);
    QFETCH(bool, red);
    TfrmMain *main = Make();
    // Leaves the bar part-filled, so the full fill that follows shows the channel message
    // overriding the running list's progress.
    SendAppMessage(main, WM_INIT_PROGRESS, 1, 4); // a list part-way through
    SendAppMessage(main, WM_CHANNEL_STATE, channel, state);
    QCOMPARE(main->StatusBar()->ProgressText(), text);
    QVERIFY(main->StatusBar()->ProgressComplete());
    // Only the broken state turns the fill red; restored channels keep it blue.
    QCOMPARE(main->StatusBar()->ProgressColour(), red ? QColor(Qt::red) : MainStatusBar::Blue);
}

void TestMainWindow::autoUpdateNotice()
{
    TfrmMain *main = Make();
    // lParam 1 announces the next automatic update; at T0 the text adds the minutes still to wait.
    SendAppMessage(main, WM_AUTO_UPDATE, 0, 1);
    QCOMPARE(main->StatusBar()->ProgressText(), QStringLiteral("数据自动更新,请等待...2分钟"));
    m_clock->Set(T0.addSecs(150)); // 2.5 minutes since the last update: nothing left to wait
    SendAppMessage(main, WM_AUTO_UPDATE, 0, 1);
    QCOMPARE(main->StatusBar()->ProgressText(), QStringLiteral("数据自动更新,请等待..."));
    // lParam 0 means updates are paused; the track is filled as well.
    SendAppMessage(main, WM_AUTO_UPDATE, 0, 0);
    QCOMPARE(main->StatusBar()->ProgressText(), QStringLiteral("数据已暂停更新"));
    QVERIFY(main->StatusBar()->ProgressComplete());
}

void TestMainWindow::memoryTextOnlyWhereItFits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shown");
    // At 1366 px the debug and clock panels cover its place (its end used to show before the clock).
    QTest::newRow("1366 px") << 1366 << false;
    QTest::newRow("1920 px") << 1920 << true;
}

void TestMainWindow::memoryTextOnlyWhereItFits()
{
    QFETCH(int, width);
    QFETCH(bool, shown);
    QWidget window;
    window.resize(width, 768);
    MainStatusBar bar(&window);
    // The bar runs along the window's bottom edge: 733 + 35 = 768.
    bar.setGeometry(0, 733, width, 35);
    window.show();
    bar.SetMemoryText(QStringLiteral("内存中占用:95MB,峰值:98MB"));
    // isVisible only turns true for a widget whose window is shown, which is why window.show()
    // comes before the text is set.
    QCOMPARE(bar.lblMemory->isVisible(), shown);
    // When the label is shown, it must end left of the debug panel instead of running under it.
    if (shown)
        QVERIFY(bar.lblMemory->geometry().right() < bar.pnlDebug->x());
}

void TestMainWindow::exitCaption_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("caption");
    // A non-zero number is captioned as an ID; "0" takes the name form, as every non-numeric name
    // does, including Chinese ones.
    QTest::newRow("number") << QStringLiteral("1024") << QStringLiteral("用户ID:1024[退出]");
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("用户名:0[退出]");
    QTest::newRow("name") << QStringLiteral("admin") << QStringLiteral("用户名:admin[退出]");
    QTest::newRow("Chinese name") << QStringLiteral("张三") << QStringLiteral("用户名:张三[退出]");
}

void TestMainWindow::exitCaption()
{
    QFETCH(QString, user);
    QFETCH(QString, caption);
    QCOMPARE(MainTitleBar::ExitCaption(user), caption);
}

void TestMainWindow::toolWindowReopenGuard()
{
    TfrmMain *main = Make();
    mousesim::Click(main->StatusBar()->btnTools); // first use: created and shown
    QVERIFY(main->ToolWindow());
    QVERIFY(main->ToolWindow()->isVisible());
    mousesim::Click(main->StatusBar()->btnTools); // visible: hidden now
    QVERIFY(!main->ToolWindow()->isVisible());
    // The hide time comes from the test clock, which still reads T0.
    QCOMPARE(main->ToolsHiddenAt(), T0);

    // 300 ms after the hide, the button does nothing, so a click landing right after a hide cannot
    // reopen the window.
    m_clock->Set(T0.addMSecs(300));
    mousesim::Click(main->StatusBar()->btnTools);
    QVERIFY(!main->ToolWindow()->isVisible());
    // At 600 ms the same click shows the window again, so the guard ends somewhere between 300 and
    // 600 ms.
    m_clock->Set(T0.addMSecs(600));
    mousesim::Click(main->StatusBar()->btnTools);
    QVERIFY(main->ToolWindow()->isVisible());

    // The window's own "X" reports the hide time to the main window.
    m_clock->Set(T0.addSecs(10));
    // The click lands inside the close button; the window must hide and record the new time, 10 s
    // after T0.
    QTest::mouseClick(main->ToolWindow()->CloseButton(), Qt::LeftButton, {}, QPoint(12, 12));
    QVERIFY(!main->ToolWindow()->isVisible());
    QCOMPARE(main->ToolsHiddenAt(), T0.addSecs(10));
}

void TestMainWindow::activationHidesToolWindow()
{
    TfrmMain *main = Make();
    // The window is shown so that it can become active; activateWindow may take effect later,
    // hence the QTRY_VERIFY.
    main->show();
    mousesim::Click(main->StatusBar()->btnTools); // shown at T0
    // The activation that comes with the tool button's own click leaves it open.
    main->activateWindow();
    QTRY_VERIFY(main->isActiveWindow());
    // ActivationChange is sent by hand, so the test decides when it arrives instead of waiting for
    // the window system.
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(main, &activation);
    // With the clock still at T0, right after the tool button opened the window, this activation
    // counts as part of that click.
    QVERIFY(main->ToolWindow()->isVisible());
    // A later activation of the main window hides it and notes the time.
    m_clock->Set(T0.addMSecs(800));
    QCoreApplication::sendEvent(main, &activation);
    QVERIFY(!main->ToolWindow()->isVisible());
    // The hide stamp must equal the clock at the second activation, 800 ms after T0.
    QCOMPARE(main->ToolsHiddenAt(), m_clock->Time());
}

void TestMainWindow::toolWindowCaption()
{
    // 120 s is expected as 3 minutes and 0 as 1 minute, so the caption never names a zero-minute
    // cycle.
    QCOMPARE(TfrmMainMenu::AutoUpdateCaption(120), QStringLiteral("自动更新数据(更新周期:3分钟)"));
    QCOMPARE(TfrmMainMenu::AutoUpdateCaption(0), QStringLiteral("自动更新数据(更新周期:1分钟)"));

    TfrmMain *main = Make();
    mousesim::Click(main->StatusBar()->btnTools);
    TfrmMainMenu *tools = main->ToolWindow();
    // The switch pauses the downloads and tells the main window.
    tools->CheckBox1Click(false);
    // CheckBox1Click is called directly with the unticked value, as the check box itself would
    // call it.
    QVERIFY(!Session().AutoUpdate);
    QCOMPARE(tools->CheckBox1->Caption(), QStringLiteral("暂停更新数据"));
    QCOMPARE(main->StatusBar()->ProgressText(), QStringLiteral("数据已暂停更新"));
    // While a download holds the lock the switch waits for it, without blocking the window.
    DownloadLock().lock();
    // The lock is held by the test itself, so the switch cannot take effect until the unlock
    // below.
    tools->CheckBox1Click(true);
    QVERIFY(!Session().AutoUpdate);
    DownloadLock().unlock();
    QTRY_VERIFY(Session().AutoUpdate);
    // startsWith, because the remaining minutes may follow the dots, as in autoUpdateNotice.
    QVERIFY(main->StatusBar()->ProgressText().startsWith(QStringLiteral("数据自动更新,请等待...")));
}

void TestMainWindow::alarmBadge()
{
    TfrmMain *main = Make();
    // The alarm button's badge reads "0" before any count arrives.
    QCOMPARE(main->LeftPanel()->Button(2)->Badge(), QStringLiteral("0"));
    // The message is posted rather than sent, so the count arrives only once the event loop runs;
    // QTRY_COMPARE spins the loop.
    PostAppMessage(main, WM_WARN_COUNT, 7, 0);
    QTRY_COMPARE(main->LeftPanel()->Button(2)->Badge(), QStringLiteral("7"));
    for (int i = 0; i < TLeftPanel::ButtonCount; ++i) {
        // Buttons stack from y = 8 with an 88 px pitch and an 80 px height, which leaves 8 px
        // between them; button 2, for example, sits at y = 184.
        QCOMPARE(main->LeftPanel()->Button(i)->geometry(), QRect(8, i * 88 + 8, 73, 80));
        QCOMPARE(main->LeftPanel()->Button(i)->Caption(), TLeftPanel::Caption(i));
    }
}

void TestMainWindow::menuEnabling_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("enabled");
    // The kinds follow TMainTree::MenuKind in treeMouse: 0 station, 1 site, 2 tank under a site, 3
    // tank without a site. Each list is in menu order, because the comparison also checks order.
    QTest::newRow("station") << 0
                             << QStringList{QStringLiteral("创建工地"), QStringLiteral("更新站点信息"),
                                            QStringLiteral("清理内存")};
    QTest::newRow("site") << 1
                          << QStringList{QStringLiteral("工地详情"), QStringLiteral("删除工地"),
                                         QStringLiteral("更新站点信息"), QStringLiteral("清理内存")};
    QTest::newRow("tank under a site") << 2
                                       << QStringList{
                                              QStringLiteral("砂浆罐详情"),   QStringLiteral("重量置零"),
                                              QStringLiteral("M47参数还原"),  QStringLiteral("标定/免标定"),
                                              QStringLiteral("M47锁/开键盘"), QStringLiteral("满量程/空罐重"),
                                              QStringLiteral("砂浆罐迁移"),   QStringLiteral("更换仪表"),
                                              QStringLiteral("更新站点信息"), QStringLiteral("刷新当前砂浆罐(&F1)"),
                                              QStringLiteral("清理内存")};
    // Compared with a tank under a site, two items stay disabled here: replacing the instrument
    // and refreshing the current tank.
    QTest::newRow("tank without site") << 3
                                       << QStringList{QStringLiteral("砂浆罐详情"),   QStringLiteral("重量置零"),
                                                      QStringLiteral("M47参数还原"),  QStringLiteral("标定/免标定"),
                                                      QStringLiteral("M47锁/开键盘"), QStringLiteral("满量程/空罐重"),
                                                      QStringLiteral("砂浆罐迁移"),   QStringLiteral("更新站点信息"),
                                                      QStringLiteral("清理内存")};
}

void TestMainWindow::menuEnabling()
{
    QFETCH(int, kind);
    QFETCH(QStringList, enabled);
    TNodeMenu menu;
    menu.Prepare(kind);
    QStringList actual;
    // Walks every item by index, skips separators and collects only the enabled texts, so disabled
    // entries simply don't appear in the list.
    for (int i = 0; i < TNodeMenu::ItemCount; ++i) {
        QAction *item = menu.Item(i);
        if (!item->isSeparator() && item->isEnabled())
            actual << item->text();
    }
    QCOMPARE(actual, enabled);
}

// A hand-made tree: station, one site with a tank, "未分配工地" with a tank without site.
struct SmallTree
{
    // The records are held by value and the nodes below point into them, so a SmallTree must stay
    // at one address and outlive every use of its items.
    SiteRecord site{};
    STGpsRealtimeData gps1{}, gps2{};
    STTankInfo tank1{}, tank2{};
    SingleNode siteNode, tankNode1, tankNode2;
    // The model owns these items once they are appended; the pointers are kept only to find the
    // items again in the tests.
    QStandardItem *root, *siteItem, *tankItem1, *unassigned, *tankItem2;

    explicit SmallTree(QStandardItemModel &model)
    {
        SetText(site.siteName, QStringLiteral("东湖工地"));
        SetText(gps1.gpsId, QStringLiteral("100001"));
        SetText(gps2.gpsId, QStringLiteral("100002"));
        siteNode.Kind = SiteNodeKind;
        siteNode.Site = &site;
        tankNode1 = {TankNodeKind, &site, &gps1, &tank1};
        // A null Site is what makes this tank a tank without a site, menu kind 3.
        tankNode2 = {TankNodeKind, nullptr, &gps2, &tank2};
        root = new QStandardItem(QStringLiteral("宁波砂浆站"));
        model.appendRow(root);
        siteItem = Add(root, QStringLiteral("东湖工地"), &siteNode);
        tankItem1 = Add(siteItem, QStringLiteral("1号罐(10kg)"), &tankNode1);
        // No node data is stored here, so MenuKind returns -1 for this grouping row and it never
        // gets a menu.
        unassigned = Add(root, QStringLiteral("未分配工地"), nullptr);
        tankItem2 = Add(unassigned, QStringLiteral("2号罐(20kg)"), &tankNode2);
    }
    static QStandardItem *Add(QStandardItem *parent, const QString &text, SingleNode *n)
    {
        auto *item = new QStandardItem(text);
        // The node pointer is stored in the item as an integer under NodeDataRole; an item with a
        // null n carries no data at all.
        if (n)
            item->setData(QVariant::fromValue(quintptr(n)), TTreeManage::NodeDataRole);
        parent->appendRow(item);
        return item;
    }
};

void TestMainWindow::treeMouse()
{
    TfrmMain *main = Make();
    SmallTree tree(main->Model());
    // Expanding the tree gives the tank rows visible rectangles to press on.
    main->tvGpsTree->expandAll();
    TMainTree *ui = main->TreeUi();
    QCOMPARE(TMainTree::MenuKind(tree.root), 0);
    QCOMPARE(TMainTree::MenuKind(tree.siteItem), 1);
    QCOMPARE(TMainTree::MenuKind(tree.tankItem1), 2);
    QCOMPARE(TMainTree::MenuKind(tree.tankItem2), 3);
    QCOMPARE(TMainTree::MenuKind(tree.unassigned), -1);

    QSignalSpy menus(ui, &TMainTree::MenuRequested);
    // The centre of a row's visual rectangle serves as the press point.
    const QPoint onRoot = main->tvGpsTree->visualRect(tree.root->index()).center();
    // While a list is part-way through, no menu opens.
    SendAppMessage(main, WM_DOWNLOAD_PROGRESS, 3 * 65536 + 1, 0);
    // Item 1 of 3 leaves a list running, which holds back the menu; the press still remembers the
    // root node.
    ui->MousePress(Qt::RightButton, onRoot);
    ui->MouseRelease(Qt::RightButton, QPoint(5, 5));
    QCOMPARE(menus.count(), 0);
    // Item 3 of 3 finishes the list; the next release alone then opens the menu for the node
    // remembered by the earlier press, so the release point (5, 5) plays no part.
    SendAppMessage(main, WM_DOWNLOAD_PROGRESS, 3 * 65536 + 3, 0);
    ui->MouseRelease(Qt::RightButton, QPoint(5, 5));
    QCOMPARE(menus.count(), 1);
    // The signal's first argument is the menu kind: 0 for the station root.
    QCOMPARE(menus.takeFirst().at(0).toInt(), 0);

    // Empty tree space: nothing remembered, no menu.
    ui->MousePress(Qt::RightButton, QPoint(100, 700));
    // A press below every row clears the remembered node.
    QVERIFY(!ui->RememberedNode());
    ui->MouseRelease(Qt::RightButton, QPoint(5, 5));
    QCOMPARE(menus.count(), 0);

    // A tank without site: its menu kind is 3 and it is selected.
    ui->MousePress(Qt::RightButton, main->tvGpsTree->visualRect(tree.tankItem2->index()).center());
    // The right press also selects the row, not only remembers it.
    QCOMPARE(ui->SelectedNode(), tree.tankItem2);
    ui->MouseRelease(Qt::RightButton, QPoint(5, 5));
    QCOMPARE(menus.takeFirst().at(0).toInt(), 3);

    // A left press on a site with tanks replaces the tank panel.
    int panels = 0;
    // The factory is swapped for one that counts its calls and returns an empty widget on the map
    // panel, so no real tank window is built.
    ui->Windows().TankPanel = [&panels](QWidget *mapPanel, QStandardItem *) {
        ++panels;
        return new QWidget(mapPanel);
    };
    const QPoint onSite = main->tvGpsTree->visualRect(tree.siteItem->index()).center();
    ui->MousePress(Qt::LeftButton, onSite);
    // A QPointer turns null when its widget is deleted, which lets the check below see the first
    // panel go.
    QPointer<QWidget> first = ui->TankPanel();
    QVERIFY(first);
    // A second press on the same site builds a new panel and deletes the first, instead of reusing
    // it.
    ui->MousePress(Qt::LeftButton, onSite);
    QCOMPARE(panels, 2);
    QVERIFY(!first);
    QVERIFY(ui->TankPanel());
    QCOMPARE(ui->RememberedNode(), tree.siteItem);
}

void TestMainWindow::searchByGpsId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    // Blanks around the ID are trimmed, so "100002" finds the second tank.
    QTest::newRow("blanks around") << QStringLiteral("  100002 ") << QStringLiteral("2号罐(20kg)");
    // Input made only of blanks searches for nothing and leaves no row selected.
    QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
    QTest::newRow("unknown") << QStringLiteral("999999") << QString();
}

void TestMainWindow::searchByGpsId()
{
    QFETCH(QString, text);
    QFETCH(QString, selected);
    TfrmMain *main = Make();
    SmallTree tree(main->Model());
    main->TitleBar()->Edit1->setText(text);
    mousesim::Click(main->TitleBar()->btnSearch);
    QStandardItem *now = main->TreeUi()->SelectedNode();
    // A null selection becomes an empty string, matching the rows that expect nothing to be found.
    QCOMPARE(now ? now->text() : QString(), selected);
}

void TestMainWindow::serverTime_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QDateTime>("time");
    // Single-digit month, day and time fields are accepted.
    QTest::newRow("single digits") << QByteArray("2020-9-15 8:5:3") << QDateTime(QDate(2020, 9, 15), QTime(8, 5, 3));
    // Trailing NUL bytes that fill the 25-byte field are ignored.
    QTest::newRow("padded in 25 bytes") << QByteArray("2021-12-01 23:59:58\0\0\0\0\0\0", 25)
                                        << QDateTime(QDate(2021, 12, 1), QTime(23, 59, 58));
    // This row and the three after it (all NULs, no date, an out-of-range month, slashes) must
    // give no time at all, not a partial one.
    QTest::newRow("nothing arrived") << QByteArray(25, '\0') << QDateTime();
    QTest::newRow("no date") << QByteArray("ok") << QDateTime();
    QTest::newRow("month 13") << QByteArray("2020-13-01 00:00:00") << QDateTime();
    QTest::newRow("slashes") << QByteArray("2020/09/15 08:05:03") << QDateTime();
}

void TestMainWindow::serverTime()
{
    QFETCH(QByteArray, reply);
    QFETCH(QDateTime, time);
    const auto parsed = ParseServerTime(reply);
    // value_or maps an empty result to an invalid QDateTime, which is what the failure rows
    // expect.
    QCOMPARE(parsed.value_or(QDateTime()), time);
}

// "时间同步" asks the server (9853) and hands its time to the clock setter; the test's setter stands in
// for the system clock, which a test never sets (CI runs as root, where setting it would succeed).
void TestMainWindow::timeSyncThroughSeam_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("setterAccepts");
    QTest::addColumn<QDateTime>("handed"); // invalid: the setter is not called
    // set is the flag that TimeSyncDone carries.
    QTest::addColumn<bool>("set");
    const QDateTime time(QDate(2024, 2, 29), QTime(7, 8, 9));
    QTest::newRow("server time set") << QByteArray("2024-02-29 07:08:09\0\0\0\0\0\0", 25) << true << time << true;
    // leftJustified pads the short, unpadded form with NULs to 25 bytes.
    QTest::newRow("no right to set") << QByteArray("2024-2-29 7:8:9").leftJustified(25, '\0') << false << time
                                     << false;
    QTest::newRow("no time in the reply") << QByteArray(25, '\0') << true << QDateTime() << false;
    // A reply cut off after the hour gives no time, so the setter is never called and the signal
    // reports false.
    QTest::newRow("cut short") << QByteArray("2024-02-29 07") << true << QDateTime() << false;
}

void TestMainWindow::timeSyncThroughSeam()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, setterAccepts);
    QFETCH(QDateTime, handed);
    QFETCH(bool, set);
    // The peer checks that the request carries the code, replies with the row's bytes and closes
    // the connection.
    ScriptedPeer peer({ScriptedPeer::Expect(velktest::Code(9853)), ScriptedPeer::Send(reply), ScriptedPeer::Close()});
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
    // The tool window is built on its own, without a main window.
    TfrmMainMenu tools(nullptr, 0);
    QList<QDateTime> calls;
    // Each time handed to the setter is recorded; the return value plays the system's answer, so a
    // false one makes the sync report failure even after a valid time.
    tools.SetClockSetter([&calls, setterAccepts](const QDateTime &t) {
        calls << t;
        return setterAccepts;
    });
    QSignalSpy done(&tools, &TfrmMainMenu::TimeSyncDone);
    mousesim::Click(tools.btnTimeSync);
    // Allows up to 20 s for the request, the reply and the parse.
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().first().toBool(), set);
    QCOMPARE(calls, handed.isValid() ? QList<QDateTime>{handed} : QList<QDateTime>{});
    // An empty failure list means the request matched what the peer expected.
    QCOMPARE(peer.Failures(), QStringList{});
}

void TestMainWindow::mapLevelBox()
{
    // UiState() is shared by the whole process, so its map level is saved here and restored at the
    // end.
    const int before = UiState().MapLevel;
    TfrmMainMenu tools(nullptr, 0);
    // "0" is refused: the stored setting becomes 18 and the live level stays as it was.
    tools.edtMapLevelChange(QStringLiteral("0"));
    QCOMPARE(ReadSettingInt(SettingName::MapLevel).value_or(-1), 18);
    QCOMPARE(UiState().MapLevel, before);
    // Blanks are trimmed, so " 16 " sets both the stored and the live level.
    tools.edtMapLevelChange(QStringLiteral(" 16 "));
    QCOMPARE(ReadSettingInt(SettingName::MapLevel).value_or(-1), 16);
    QCOMPARE(UiState().MapLevel, 16);
    // Non-numeric input also stores 18 but leaves the live level at its last accepted value, 16.
    tools.edtMapLevelChange(QStringLiteral("abc"));
    QCOMPARE(ReadSettingInt(SettingName::MapLevel).value_or(-1), 18);
    QCOMPARE(UiState().MapLevel, 16);
    // The box shows the stored 18, not the live 16.
    tools.ShowMapLevel();
    QCOMPARE(tools.edtMapLevel->text(), QStringLiteral("18"));
    UiState().MapLevel = before;
}

void TestMainWindow::writableFolder()
{
    // Root may write anywhere, so the owner's write bit is read rather than asking whether we may write.
    QTemporaryDir dir;
    // Both levels, a and b, don't exist yet, so the call must create the two of them.
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    QVERIFY(MakeFolderWritable(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFile::permissions(folder) & QFileDevice::WriteOwner);
    // Drops the owner's write bit; the next call must restore it on a folder that already exists.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(MakeFolderWritable(folder));
    QVERIFY(QFile::permissions(folder) & QFileDevice::WriteOwner);
    // Below a plain file no folder can be made, whoever asks.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Fails because a plain file stands where a folder would have to be made.
    QVERIFY(!MakeFolderWritable(plain.fileName() + QStringLiteral("/sub")));
    // A QR code image at size 265 for a local address must come out non-null.
    QVERIFY(!TfrmMainMenu::QrCodeImage(QStringLiteral("http://127.0.0.1/app"), 265).isNull());
}

// The new-version notice posted while a modal window is open does not nest inside that window's loop:
// it waits until no modal window is open.
void TestMainWindow::versionNoticeWaitsForModal()
{
    TfrmMain *main = Make();
    main->show();
    // Collects the message boxes the window raises, for the Shown and BoxTexts checks below.
    TTestBoxes boxes;
    QDialog modal(main);
    modal.setModal(true);
    modal.show();
    // The modal must be active before the notice is posted, or the test would prove nothing about
    // waiting.
    QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
    // wParam is the running version and lParam the new one, in thousandths: 1750 reads 1.75 and
    // 1800 reads 1.80.
    PostAppMessage(main, WM_NEW_VERSION, 1750, 1800);
    // While the modal is open, the notice is only marked as pending.
    QTRY_VERIFY(main->VersionNoticePending());
    QVERIFY(boxes.Shown().isEmpty());
    modal.close();
    // Closing the modal lets the notice out, exactly once, and clears the pending mark.
    QTRY_COMPARE(boxes.BoxTexts(), QStringList{QStringLiteral("发现新版本1.80,当前版本为1.75,建议升级到新版本")});
    QVERIFY(!main->VersionNoticePending());
}

void TestMainWindow::titleBarLogo()
{
    TfrmMain *main = Make();
    main->show();
    // Geometry and pixels only mean something once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(main));
    const QLabel *logo = main->TitleBar()->imgLogo;
    QVERIFY(logo->isVisible());
    QVERIFY(!logo->pixmap().isNull());
    // Between the search buttons and the picture buttons placed from the right edge.
    QVERIFY(logo->geometry().left() > 454);
    // The logo must end more than 720 px before the window's right edge.
    QVERIFY(logo->geometry().right() < main->width() - 720);
    // Drawn, not only there: the logo's place is not all title-bar blue.
    const QImage bar = main->TitleBar()->grab(logo->geometry()).toImage();
    // Only the logo's rectangle of the title bar is grabbed and scanned.
    bool drawn = false;
    for (int y = 0; y < bar.height() && !drawn; ++y)
        for (int x = 0; x < bar.width() && !drawn; ++x)
            drawn = bar.pixelColor(x, y) != QColor(48, 133, 197);
    QVERIFY(drawn);

    // The plan windows add their buttons to the row: the logo moves past them, never under one.
    for (int left : {458, 543}) {
        // Two 81 px buttons at 458 and 543; the second ends at 543 + 81 = 624, and the logo must
        // then start beyond it.
        auto *button = new T360MainButton(main->TitleBar());
        button->SetBounds(left, 8, 81, 25);
        button->show();
    }
    // QTRY lets the title bar place the logo again after the buttons appear.
    QTRY_VERIFY(logo->geometry().left() > 543 + 81);
    QVERIFY(logo->isVisible());
    QVERIFY(logo->geometry().right() < main->width() - 720);
    // Every drawn control in the title bar is checked, not only the two just added.
    for (const TDrawnControl *button : main->TitleBar()->findChildren<TDrawnControl *>())
        QVERIFY(!button->geometry().intersects(logo->geometry()));
}

// Collapsed with ◀ and opened with ▶, the tree panel is as wide as the user dragged it.
void TestMainWindow::treePanelComesBackAsWide()
{
    TfrmMain *main = Make();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QWidget *bar = main->Splitter1;
    // The press point is in the splitter bar's own coordinates.
    const QPoint grab(1, 10);
    // The target x in the parent is 89 + 400 + 1, where the tree panel is expected to end up 400
    // px wide.
    const QPoint to = bar->mapFromParent(QPoint(89 + 400 + 1, bar->y() + 10));
    // Press and release carry the left button as the event's button; a move carries none but still
    // reports the left button as held.
    auto send = [bar](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, bar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // The bar has followed the mouse: let go where it was grabbed.
    send(QEvent::MouseButtonRelease, grab, Qt::NoButton);
    // Dragging sets both the panel width and the stored LeftPanelWidth.
    QCOMPARE(main->TreePanelWidth(), 400);
    QCOMPARE(UiState().LeftPanelWidth, 400);
    main->btnArrowLeft->click();
    // ◀ collapses the panel to 0 px while the stored width stays 400, which ▶ then restores.
    QCOMPARE(main->TreePanelWidth(), 0);
    main->btnArrowRight->click();
    QCOMPARE(main->TreePanelWidth(), 400);
    // The shared width is put back to 249 so later tests don't start from 400.
    UiState().LeftPanelWidth = 249;
}

// The Windows request covers the display as well as the system (the value checked where the call
// cannot run).
void TestMainWindow::keepAwakeHoldsDisplay()
{
    constexpr unsigned Continuous = 0x80000000u, System = 0x1u, Display = 0x2u;
    // The three flags OR together to 0x80000003.
    QCOMPARE(TKeepAwake::WindowsExecutionState, Continuous | System | Display);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

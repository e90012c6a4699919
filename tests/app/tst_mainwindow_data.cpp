// The main window against the reference server's demo station: the start-up chain, the tree and its
// markers, the map page's requests, search, the single-tank refresh, the site deletion and the real
// windows behind the toolbar, the node menu and the title bar.
#include "app/ui/MainStatusBar.h"
#include "app/ui/MainTitleBar.h"
#include "app/ui/MainTree.h"
#include "app/ui/MainWindows.h"
#include "app/ui/NodeMenu.h"
#include "app/ui/TLeftPanel.h"
#include "app/ui/TfrmMain.h"
#include "support/MouseSim.h"
#include "controls/T360Button.h"
#include "controls/MessageBoxes.h"
#include "map/ui/TBaiDuMap.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "platform/AppMessages.h"
#include "session/Session.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/TRoleManage.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QtTest>

// Every test shares the one window, server and login set up in initTestCase, and QtTest runs the
// slots in the order they are declared. startUpBuildsTreeAndMarkers fills the tree that the others
// read, and deleteSite, which removes a site, runs last.
class TestMainWindowData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpBuildsTreeAndMarkers();
    void mapPageRequests();
    void refreshOneTank();
    void realWindows_data();
    void realWindows();
    void deleteSite();

private:
    QStandardItem *FirstTank() const;
    // Runs the reference server with the demo station for the whole test case; cleanupTestCase
    // stops it after the window is gone.
    StationServerProcess m_server;
    QString m_cache;
    std::unique_ptr<TfrmMain> m_main;
};

void TestMainWindowData::initTestCase()
{
    m_cache = velktest::IsolateSettings();
    // Every later step needs the server, so the test case stops here if it does not start.
    QVERIFY(m_server.start(QStringLiteral("demo")));
    // Points the client at the server's protocol and instrument ports.
    SetServerAddress(m_server.host(), m_server.protocolPort(), m_server.instrumentPort());
    const qint32 loginNumber = m_server.login();
    // A login number of 0 means the login failed.
    QVERIFY(loginNumber != 0);
    LoginInfo().StationId = QStringLiteral("10001");
    LoginInfo().UserName = QStringLiteral("admin");
    LoginInfo().LoginNumber = loginNumber;
    // A role that may do everything the toolbar and the node menu offer.
    STRoleManage all{};
    all.roleNumber = 777;
    SetText(all.roleName, QStringLiteral("全部"));
    // The toolbar and menu checks look up these codes; realWindows switches to a role that does
    // not exist to see them refused.
    SetText(all.permissions, QStringLiteral("1,2,3,4,5,6,7,8,100,101,102,103,104,105,106,107,108,109,110"));
    RoleManage().AddRole(all);
    RoleManage().SetCurrentRole(all.roleNumber);

    // The window is built once here; startUpBuildsTreeAndMarkers is what loads its data.
    TMainWindowOptions options;
    options.WebMap = false;
    options.Alarms.CachePath = m_cache + QStringLiteral("/velk.cache");
    m_main = std::make_unique<TfrmMain>(options);
    m_main->resize(1366, 768);
}

void TestMainWindowData::cleanupTestCase()
{
    // The window is destroyed before the server stops.
    m_main.reset();
    m_server.stop();
}

QStandardItem *TestMainWindowData::FirstTank() const
{
    // Returns the first tank node that belongs to a site, in TankNodes' order, or null if none
    // does, for instance before the tree is built.
    const auto &tanks = m_main->Tree()->TankNodes();
    for (const auto &[key, node] : tanks) {
        const SingleNode *n = TTreeManage::NodeData(node);
        // Tanks without a site are skipped, so the parent of the returned node is a site node, as
        // deleteSite and realWindows rely on.
        if (n && n->Site)
            return node;
    }
    return nullptr;
}

void TestMainWindowData::startUpBuildsTreeAndMarkers()
{
    QSignalSpy shown(m_main.get(), &TfrmMain::InitialDataShown);
    // StartData runs the start-up chain; InitialDataShown marks its end and is waited for up to
    // two minutes.
    m_main->StartData();
    QVERIFY(shown.wait(120000));

    QCOMPARE(Session().StationName, QStringLiteral("宁波砂浆站"));
    TTreeManage *tree = m_main->Tree();
    QVERIFY(tree);
    QCOMPARE(tree->RootNode()->text(), QStringLiteral("宁波砂浆站"));
    // The demo station holds at least 80 tanks.
    QVERIFY(tree->TankNodes().size() >= 80);
    QVERIFY(m_main->StatusBar()->ProgressComplete());
    QVERIFY(m_main->StatusBar()->ProgressText().startsWith(QStringLiteral("初始化砂浆站数据:100%完成")));
    QVERIFY(m_main->StatusBar()->lblInfo->text().startsWith(QStringLiteral("信息:一共有GPS")));

    // The page is not loaded in this window: the calls wait, centring first, then one marker per tank.
    const QStringList waiting = m_main->Map()->PendingScripts();
    QVERIFY(!waiting.isEmpty());
    // Counts the marker calls; there must be exactly one per tank node.
    const qsizetype markers = std::count_if(waiting.begin(), waiting.end(),
                                            [](const QString &s) { return s.startsWith(QStringLiteral("tanks('")); });
    QCOMPARE(qsizetype(tree->TankNodes().size()), markers);
    // Centring the map is the first queued call.
    QVERIFY(waiting.first().startsWith(QStringLiteral("SetCenter('")));

    // A new station name from the station window renames the root.
    SendAppMessage(m_main.get(), WM_CHANNEL_STATE, 0, 1, QStringLiteral("新名字"));
    // WM_CHANNEL_STATE with channel 0 and a text carries a station name instead of a channel
    // state.
    QCOMPARE(tree->RootNode()->text(), QStringLiteral("新名字"));
    // Puts the original name back, so later tests see the same root text.
    tree->RootNode()->setText(Session().StationName);
}

void TestMainWindowData::mapPageRequests()
{
    QStandardItem *tank = FirstTank();
    QVERIFY(tank);
    const QString gpsId = GetTrimmed(TTreeManage::NodeData(tank)->Realtime->gpsId);
    // GPS IDs in the demo data are six characters long.
    QCOMPARE(gpsId.size(), 6);

    TMainTree *ui = m_main->TreeUi();
    QStandardItem *opened = nullptr;
    QList<QPair<QString, int>> instrument;
    // Both window factories are replaced with recorders, so no real window opens.
    ui->Windows().TankDetails = [&](QWidget *, SingleNode *, QStandardItem *node) { opened = node; };
    ui->Windows().InstrumentCommands = [&](QWidget *, const QString &id, int page) {
        instrument << qMakePair(id, page);
    };

    // Request code 7 opens nothing.
    ui->HandleMapRequest(QStringLiteral("7,") + gpsId);
    QVERIFY(!opened);
    QVERIFY(instrument.isEmpty());
    // Code 5 opens the details of the tank with that GPS ID.
    ui->HandleMapRequest(QStringLiteral("5,") + gpsId);
    QCOMPARE(opened, tank);
    ui->HandleMapRequest(QStringLiteral("2,") + gpsId);
    ui->HandleMapRequest(QStringLiteral("3,") + gpsId);
    // Codes 2 and 3 open the instrument commands at pages 1 and 3.
    QCOMPARE(instrument, (QList<QPair<QString, int>>{{gpsId, 1}, {gpsId, 3}}));

    // The title bar's search finds the same tank by its GPS ID.
    m_main->tvGpsTree->setCurrentIndex(QModelIndex());
    // The selection was cleared first, so a found tank cannot be left over from earlier; the
    // blanks around the ID are trimmed.
    m_main->TitleBar()->Edit1->setText(QStringLiteral(" ") + gpsId + QStringLiteral(" "));
    mousesim::Click(m_main->TitleBar()->btnSearch);
    QCOMPARE(ui->SelectedNode(), tank);
}

void TestMainWindowData::refreshOneTank()
{
    QStandardItem *tank = FirstTank();
    QVERIFY(tank);
    SingleNode *n = TTreeManage::NodeData(tank);
    const QString gpsId = GetTrimmed(n->Realtime->gpsId);
    // Make the held weight stale, so the refresh visibly brings the server's value back.
    SetText(n->Realtime->weight, QStringLiteral("-1"));
    // Neither -1 nor the row text "stale" can survive a successful refresh.
    tank->setText(QStringLiteral("stale"));
    m_main->tvGpsTree->setCurrentIndex(tank->index());
    QSignalSpy refreshed(m_main->TreeUi(), &TMainTree::TankRefreshed);
    // F1 on the selected tank starts the refresh; TankRefreshed carries that tank's GPS ID.
    QTest::keyClick(m_main->tvGpsTree, Qt::Key_F1);
    QVERIFY(refreshed.wait(20000));
    QCOMPARE(refreshed.first().at(0).toString(), gpsId);
    const QString weight = GetTrimmed(n->Realtime->weight);
    QVERIFY(weight != QStringLiteral("-1"));
    // The row text is rebuilt from the refreshed record: the display name, then the weight in
    // parentheses followed by "kg".
    QCOMPARE(tank->text(), TTreeManage::DisplayName(*n) + QLatin1Char('(') + weight + QStringLiteral("kg)"));
}

namespace {
// Runs a click that opens modal windows; closes each one as it appears and returns their class names
// (a message box as "QMessageBox:" + its text), outermost first.
QStringList OpenAndClose(const std::function<void()> &click)
{
    QStringList seen;
    QList<QWidget *> known;
    // Polls every 20 ms; the timer keeps firing inside the nested event loops that modal windows
    // run, which is how each one gets closed.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        // A window still open on a later tick is not recorded again, only closed again.
        if (!known.contains(w)) {
            known << w;
            auto *box = qobject_cast<QMessageBox *>(w);
            seen << (box ? QStringLiteral("QMessageBox:") + box->text()
                         : QString::fromLatin1(w->metaObject()->className()));
        }
        // Dialogs are rejected, so each one behaves as if cancelled.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    });
    poll.start();
    // Returns only when click returns, that is after every modal window it opened has been closed.
    click();
    return seen;
}
} // namespace

void TestMainWindowData::realWindows_data()
{
    // where: 0 toolbar button, 1 node menu on a tank, 2 node menu on a site, 3 title bar button.
    QTest::addColumn<int>("where");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<QString>("window");
    // The toolbar's eight buttons in order, each expected to open its window.
    const QStringList toolbar{QStringLiteral("TfrmStationInfo"),  QStringLiteral("TfrmUserManage"),
                              QStringLiteral("TfrmWarnMessage"),  QStringLiteral("TfrmQueryWarnMessage"),
                              QStringLiteral("TfrmDeviceManage"), QStringLiteral("TfrmMateriel"),
                              QStringLiteral("TfrmReNew"),        QStringLiteral("TfrmSound")};
    for (int i = 0; i < toolbar.size(); ++i)
        QTest::addRow("toolbar %d", i) << 0 << i << true << toolbar.at(i);
    // Under a role that does not exist, toolbar button 4 must show only the denial box.
    QTest::newRow("toolbar refused") << 0 << 4 << false << QString();
    QTest::newRow("tank details") << 1 << int(TNodeMenu::TankDetails) << true << QStringLiteral("TfrmGpsDetails");
    QTest::newRow("zero weight") << 1 << int(TNodeMenu::ZeroWeight) << true << QStringLiteral("TfrmGpsControl");
    QTest::newRow("keyboard lock") << 1 << int(TNodeMenu::LockKeyboard) << true << QStringLiteral("TfrmGpsControl");
    QTest::newRow("move tank") << 1 << int(TNodeMenu::MoveTank) << true << QStringLiteral("TfrmMoveConstruction");
    QTest::newRow("replace instrument") << 1 << int(TNodeMenu::ReplaceInstrument) << true
                                        << QStringLiteral("TfrmChangeInstrument");
    QTest::newRow("menu refused") << 1 << int(TNodeMenu::TankDetails) << false << QString();
    QTest::newRow("site details") << 2 << int(TNodeMenu::SiteDetails) << true
                                  << QStringLiteral("TfrmConstructionDatails");
    QTest::newRow("create site") << 2 << int(TNodeMenu::CreateSite) << true << QStringLiteral("TfrmNewConstruction");
    QTest::newRow("tank search") << 3 << 0 << true << QStringLiteral("TfrmSearchTankName");
}

void TestMainWindowData::realWindows()
{
    QFETCH(int, where);
    QFETCH(int, index);
    QFETCH(bool, permitted);
    QFETCH(QString, window);
    // The real window factories are installed before every row.
    InstallMainWindows(*m_main);
    QStandardItem *tank = FirstTank();
    QVERIFY(tank);
    // Site rows act on the first tank's parent site.
    QStandardItem *node = where == 2 ? tank->parent() : tank;
    m_main->tvGpsTree->setCurrentIndex(node->index());

    TRoleManage &roles = RoleManage();
    const qint32 role = roles.CurrentRole();
    // Rows that expect refusal switch to the role that does not exist.
    if (!permitted)
        roles.SetCurrentRole(-12345); // no such role: every code is refused
    const QStringList seen = OpenAndClose([&] {
        if (where == 0)
            mousesim::Click(m_main->LeftPanel()->Button(index));
        else if (where == 3)
            mousesim::Click(m_main->TitleBar()->btnSearchTank);
        else
            m_main->TreeUi()->MenuItemChosen(index);
    });
    // The denial text is read before the role is restored, while the refusal still applies.
    const QString denial = roles.DenialText();
    roles.SetCurrentRole(role);
    QVERIFY(!seen.isEmpty());
    // A refusal must show exactly one message box, with the denial text, and nothing else.
    if (permitted)
        QCOMPARE(seen.first(), window);
    else
        QCOMPARE(seen, QStringList{QStringLiteral("QMessageBox:") + denial});
}

void TestMainWindowData::deleteSite()
{
    TTreeManage *tree = m_main->Tree();
    QStandardItem *tank = FirstTank();
    QVERIFY(tank);
    QStandardItem *siteNode = tank->parent();
    const qint32 siteId = TTreeManage::NodeData(siteNode)->Site->siteId;
    const int tanksThere = siteNode->rowCount();
    const int unassignedBefore = tree->UnassignedNode()->rowCount();
    TMainTree *ui = m_main->TreeUi();
    // The real tank panel of the site, over the map.
    ui->MousePress(Qt::LeftButton, m_main->tvGpsTree->visualRect(siteNode->index()).center());
    // The left press above remembers the site for DeleteRememberedSite and opens the site's real
    // panel.
    QVERIFY(ui->TankPanel());
    QCOMPARE(ui->TankPanel()->metaObject()->className(), "TfrmShowTank");
    QCOMPARE(ui->TankPanel()->parentWidget(), m_main->Panel4);

    // Cancelled: nothing changes, but the panel of the site is closed.
    TTestBoxes boxes;
    // The confirmation box is answered "no".
    boxes.Answer(false);
    ui->DeleteRememberedSite();
    QVERIFY(!ui->TankPanel());
    // Only the confirmation was asked.
    QCOMPARE(boxes.DialogTexts().size(), 1);
    QVERIFY(boxes.DialogTexts().constFirst().startsWith(QStringLiteral("要删除选中[")));
    QCOMPARE(tree->SiteNodes().count(siteId), size_t(1));

    boxes.Answer(true);
    ui->DeleteRememberedSite();
    // The queued answer was used up by the confirmation.
    QCOMPARE(boxes.QueuedAnswers(), 0);
    // The request runs on a worker; the tree follows once the server deleted the site.
    QTRY_COMPARE(tree->SiteNodes().count(siteId), size_t(0));
    QVERIFY(!ui->DeletionRunning());
    // The deleted site's tanks move under the unassigned node.
    QCOMPARE(tree->UnassignedNode()->rowCount(), unassignedBefore + tanksThere);
    QVERIFY(!ui->RememberedNode());
}

QTEST_MAIN(TestMainWindowData)
#include "tst_mainwindow_data.moc"

// The device management and renewal windows on a hand-built tree, the move search and the address
// lookup against the reference server.
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "devices/DeviceTree.h"
#include "devices/ui/DeviceUi.h"
#include "devices/ui/TfrmDeviceManage.h"
#include "devices/ui/TfrmReNew.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "platform/Desktop.h"
#include "platform/Now.h"
#include "session/Session.h"
#include "support/StationServerProcess.h"
#include "support/ListCells.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class TestDeviceWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void allTanksListAndHeader();
    void clickedRowSetsTheTip();
    void gpsIdRefusedBeforeSending_data();
    void gpsIdRefusedBeforeSending();
    void moveSearchAgainstServer();
    void exportBothTabs();
    void exportFailureIsSaid();

    void reNewListStripedWithButtons();
    void reNewFilterRebuildsRows_data();
    void reNewFilterRebuildsRows();
    void reNewLookupFillsTheRow();
    void reNewLookupFailureKeepsRowEmpty();

private:
    static void Shot(QWidget &w, const QString &name);
    // Holds the texts of the message boxes the windows raise, read by kind through Texts();
    // cleanup() clears them after every test.
    TTestBoxes m_boxes;
    // Temporary folder that initTestCase makes the desktop folder, where the exports are written.
    QTemporaryDir m_desktop;
};

using velktest::Column;
using velktest::XlsCells;

namespace {
// The fixed now of these tests as a day number; the sample expiries are offsets from it.
const double Today = 45000.25;

// Expiries from Today: 100001 +45.5 days, 100002 +20.5, 100009 expiry 0, 100003 three days past,
// 100004 +200.5. The filter rows below follow: 一个月 keeps 100001 and 100004, 过期 keeps 100009 and
// 100003, 半年 only 100004, 即将到期 only 100002.
void BuildSample(DeviceTree &t)
{
    QStandardItem *east = t.site(QStringLiteral("东区工地"), Today - 300);
    t.tank(east, QStringLiteral("100001"), QStringLiteral("1号罐"), Today + 45.5);
    t.tank(east, QStringLiteral("100002"), QStringLiteral("2号罐"), Today + 20.5);
    QStandardItem *spare = t.unassigned();
    t.tank(spare, QStringLiteral("100009"), QStringLiteral("9号罐"), 0);
    QStandardItem *west = t.site(QStringLiteral("西区工地"), Today - 200);
    t.tank(west, QStringLiteral("100003"), QStringLiteral("3号罐"), Today - 3);
    t.tank(west, QStringLiteral("100004"), QStringLiteral("4号罐"), Today + 200.5);
}

} // namespace

void TestDeviceWindows::initTestCase()
{
    velktest::IsolateSettings();
    QVERIFY(m_desktop.isValid());
    SetDesktopFolder(m_desktop.path());
    // No server unless a test starts one: the window's channel fails at once.
    SetServerAddress(QStringLiteral("127.0.0.1"), 1, 1);
}

void TestDeviceWindows::cleanup()
{
    // Clears the collected box texts so each test sees only its own.
    m_boxes.Clear();
}

void TestDeviceWindows::Shot(QWidget &w, const QString &name)
{
    // Screenshots are saved only when VELK_SHOT_DIR names a folder; otherwise nothing is written.
    const QString folder = qEnvironmentVariable("VELK_SHOT_DIR");
    if (!folder.isEmpty())
        w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void TestDeviceWindows::allTanksListAndHeader()
{
    DeviceTree t;
    BuildSample(t);
    TfrmDeviceManage w(nullptr);
    w.SetTreeModel(&t.model);
    w.SetStation(&t.station);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Shot(w, QStringLiteral("devicemanage"));
    // Five tanks, one of them without a site: it stays out of the list but keeps a record.
    QCOMPARE(w.lvAllTanks->topLevelItemCount(), 6);
    // Seven records: two sites, four tanks with a site and the empty record of the tank without
    // one; six items, as that record gets none.
    QCOMPARE(int(w.GridData().size()), 7);
    // Column 0 carries the site name on site rows and is empty on tank rows.
    QCOMPARE(Column(w.lvAllTanks, 0), (QStringList{QStringLiteral("东区工地"), QString(), QString(),
                                                   QStringLiteral("西区工地"), QString(), QString()}));
    QCOMPARE(w.CaptionLabel()->text(), QStringLiteral("仓桶信息(工地个数:2)"));
    QCOMPARE(w.windowTitle(), QStringLiteral("仓筒管理"));
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:"));
}

void TestDeviceWindows::clickedRowSetsTheTip()
{
    DeviceTree t;
    BuildSample(t);
    TfrmDeviceManage w(nullptr);
    w.SetTreeModel(&t.model);
    w.SetStation(&t.station);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A press and release at the centre of the item's rectangle, sent to the viewport, which
    // receives the tree's mouse events.
    const auto click = [&w](int row) {
        const QRect r = w.lvAllTanks->visualItemRect(w.lvAllTanks->topLevelItem(row));
        QTest::mousePress(w.lvAllTanks->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseRelease(w.lvAllTanks->viewport(), Qt::LeftButton, {}, r.center());
    };
    // Item indices skip the empty record: item 3 is the west site and item 1 the first tank.
    click(3);
    QCOMPARE(w.lblTip->text(), QStringLiteral("工地名:西区工地"));
    click(1);
    QCOMPARE(w.lblTip->text(), QStringLiteral("砂浆罐名:1号罐"));
}

void TestDeviceWindows::gpsIdRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("gpsId");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << QStringLiteral("GPSID不能为空!");
    QTest::newRow("5 characters") << QStringLiteral("10000") << QStringLiteral("GPSID长度不为6!");
    QTest::newRow("7 characters") << QStringLiteral("1000011") << QStringLiteral("GPSID长度不为6!");
}

void TestDeviceWindows::gpsIdRefusedBeforeSending()
{
    QFETCH(QString, gpsId);
    QFETCH(QString, message);
    TfrmDeviceManage w(nullptr);
    // The tip is set beforehand so the final check shows it untouched: a refused ID raises one
    // question box and starts no search.
    w.lblTip->setText(QStringLiteral("提示:"));
    w.edtGpsId->setText(gpsId);
    w.btnFindClick();
    QCOMPARE(m_boxes.Texts(TBoxKind::Question), QStringList{message});
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:"));
}

void TestDeviceWindows::moveSearchAgainstServer()
{
    StationServerProcess server;
    // The server starts with the demo argument and --no-login-check, and the window's channel is
    // then pointed at its ports.
    QVERIFY(server.start(QStringLiteral("demo"), {QStringLiteral("--no-login-check")}));
    SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
    // The station ID is set directly in the login info; the move query record carries it in its
    // last field.
    LoginInfo().StationId = QStringLiteral("10001");
    TfrmDeviceManage w(nullptr);
    // Tab 1 holds the move search, and its panel sits at the left edge once selected.
    w.SelectTab(1);
    QCOMPARE(w.ActiveTab(), 1);
    QCOMPARE(w.pnlSingleTank->x(), 0);
    w.dtpStart->setDateTime(QDateTime::currentDateTime().addDays(-60));
    w.edtGpsId->setText(QStringLiteral("100001"));
    // The search runs asynchronously: while it runs Searching() is true and the find button
    // disabled, and both come back once the reply is handled.
    w.btnFindClick();
    QVERIFY(w.Searching());
    QVERIFY(!w.btnFind->Enabled());
    QTRY_VERIFY(!w.Searching());
    QVERIFY(w.btnFind->Enabled());
    // A range reaching 60 days back finds one move of 100001 in the server's data; the 10-day
    // range below finds none.
    QCOMPARE(w.lvTankMoves->topLevelItemCount(), 1);
    QCOMPARE(w.lvTankMoves->topLevelItem(0)->text(0), QStringLiteral("1号罐"));
    QCOMPARE(w.lvTankMoves->topLevelItem(0)->text(1), QStringLiteral("100001"));
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:一共找到1条记录"));
    Shot(w, QStringLiteral("devicemanage-moves"));

    // A range that holds no move finds nothing and says so.
    w.dtpStart->setDateTime(QDateTime::currentDateTime().addDays(-10));
    w.btnFindClick();
    QTRY_VERIFY(!w.Searching());
    QCOMPARE(w.lvTankMoves->topLevelItemCount(), 0);
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:一共找到0条记录"));
    // An empty result is reported in the tip only, never in a box.
    QVERIFY(m_boxes.Texts(TBoxKind::Question).isEmpty());
    // Points the channel back at the unused port so later tests fail at once again.
    SetServerAddress(QStringLiteral("127.0.0.1"), 1, 1);
}

void TestDeviceWindows::exportBothTabs()
{
    DeviceTree t;
    BuildSample(t);
    TfrmDeviceManage w(nullptr);
    w.SetTreeModel(&t.model);
    w.SetStation(&t.station);
    // The list is built without showing the window; btnExportClick returns the path it wrote to.
    w.BuildAllTanks();
    const QString allTanks = w.btnExportClick();
    QCOMPARE(m_boxes.Texts(TBoxKind::Information).size(), 1);
    // The file lands directly in the desktop folder.
    QCOMPARE(QFileInfo(allTanks).absolutePath(), QFileInfo(m_desktop.path()).absoluteFilePath());
    QVERIFY(allTanks.endsWith(QStringLiteral(".xls")));
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:导出完成!保存位置:") + allTanks);
    QString error;
    // XlsCells gives each cell as row,column:text; the sheet's rows follow the records from row 1
    // on.
    const QStringList cells = XlsCells(allTanks, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Row 4 is the record of the tank without a site: empty. The west site follows in row 5.
    QVERIFY(cells.contains(QStringLiteral("1,0:东区工地")));
    QVERIFY(cells.contains(QStringLiteral("2,1:1号罐")));
    QVERIFY(!std::any_of(cells.begin(), cells.end(), [](const QString &c) { return c.startsWith(u"4,"); }));
    QVERIFY(cells.contains(QStringLiteral("5,0:西区工地")));

    QFile::remove(allTanks);
    w.SelectTab(1);
    // The moves tab holds no search result here, so only its four header cells are written.
    const QString moves = w.btnExportClick();
    QCOMPARE(XlsCells(moves, &error), (QStringList{QStringLiteral("0,0:仓筒编号"), QStringLiteral("0,1:GPSID"),
                                                   QStringLiteral("0,2:工地名称"), QStringLiteral("0,3:迁入日期")}));
}

void TestDeviceWindows::exportFailureIsSaid()
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile f(notAFolder);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A plain file as the desktop folder makes writing inside it fail.
    SetDesktopFolder(notAFolder);
    TfrmDeviceManage w(nullptr);
    const QString path = w.btnExportClick();
    // The desktop is restored before the checks, so a failing check cannot leave later tests
    // writing into the file.
    SetDesktopFolder(m_desktop.path());
    // Even on failure btnExportClick returns the path it tried, and the tip names it.
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:导出失败!无法写入:") + path);
}

void TestDeviceWindows::reNewListStripedWithButtons()
{
    DeviceTree t;
    BuildSample(t);
    TfrmReNew w(nullptr);
    w.SetTreeModel(&t.model);
    w.SetStation(&t.station);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Shot(w, QStringLiteral("renew"));
    // Nothing is selected and the ID field is preset to the first row's ID, yet all five tanks are
    // listed until btnOkClick applies a filter.
    QCOMPARE(w.cbbRemain->currentIndex(), -1);
    QCOMPARE(w.edtGpsId->text(), QStringLiteral("100001"));
    QCOMPARE(Column(w.lvReNew, 0),
             (QStringList{QStringLiteral("100001"), QStringLiteral("100002"), QStringLiteral("100009"),
                          QStringLiteral("100003"), QStringLiteral("100004")}));
    // 100009, the tank with expiry 0, reads 未通电 in its fifth column.
    QCOMPARE(w.lvReNew->topLevelItem(2)->text(4), QStringLiteral("未通电"));
    // Rows alternate backgrounds: row 0 is light blue in column 0, row 1 white in column 3.
    QCOMPARE(w.lvReNew->topLevelItem(0)->background(0).color(), QColor(132, 205, 255));
    QCOMPARE(w.lvReNew->topLevelItem(1)->background(3).color(), QColor(Qt::white));
    for (int row = 0; row < 5; ++row) {
        // Every row has its own lookup button, 60 pixels wide.
        QPushButton *b = w.LookupButton(row);
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("查看..."));
        QCOMPARE(b->width(), 60);
    }
}

void TestDeviceWindows::reNewFilterRebuildsRows_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("gpsField");
    QTest::addColumn<QStringList>("rows");
    // A filter of -1 means nothing selected; the ID field then decides, and an empty field lists
    // every tank.
    QTest::newRow("nothing selected, preset ID")
        << -1 << QStringLiteral("100001") << QStringList{QStringLiteral("100001")};
    QTest::newRow("nothing selected, empty ID")
        << -1 << QString()
        << QStringList{QStringLiteral("100001"), QStringLiteral("100002"), QStringLiteral("100009"),
                       QStringLiteral("100003"), QStringLiteral("100004")};
    QTest::newRow("全部 ignores the ID") << int(FilterAll) << QStringLiteral("100001")
                                         << QStringList{QStringLiteral("100001"), QStringLiteral("100002"),
                                                        QStringLiteral("100009"), QStringLiteral("100003"),
                                                        QStringLiteral("100004")};
    QTest::newRow("一个月") << int(FilterOneMonth) << QString()
                            << QStringList{QStringLiteral("100001"), QStringLiteral("100004")};
    QTest::newRow("过期") << int(FilterExpired) << QString()
                          << QStringList{QStringLiteral("100009"), QStringLiteral("100003")};
    QTest::newRow("半年") << int(FilterHalfYear) << QString() << QStringList{QStringLiteral("100004")};
    QTest::newRow("即将到期") << int(FilterExpiring) << QString() << QStringList{QStringLiteral("100002")};
    QTest::newRow("back to the GPS ID") << int(FilterByGpsId) << QStringLiteral("100003")
                                        << QStringList{QStringLiteral("100003")};
}

void TestDeviceWindows::reNewFilterRebuildsRows()
{
    QFETCH(int, filter);
    QFETCH(QString, gpsField);
    QFETCH(QStringList, rows);
    DeviceTree t;
    BuildSample(t);
    TfrmReNew w(nullptr);
    w.SetTreeModel(&t.model);
    w.SetStation(&t.station);
    // The test clock pins the window's now to Today, so the expiry filters see the offsets of
    // BuildSample.
    TTestClock clock(DayNumberToDateTime(Today));
    w.BuildList();
    // Another item first: every item can follow any other, the GPS ID search included.
    w.cbbRemain->setCurrentIndex(FilterAll);
    w.btnOkClick();
    w.cbbRemain->setCurrentIndex(filter);
    w.edtGpsId->setText(gpsField);
    w.btnOkClick();
    QCOMPARE(Column(w.lvReNew, 0), rows);
    // The caption counts the rows now listed.
    QCOMPARE(w.CaptionLabel()->text(), QStringLiteral("GPS续费管理(%1)").arg(rows.size()));
    // The lookup buttons went with the old rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(int(w.lvReNew->findChildren<QPushButton *>().size()), int(rows.size()));
}

void TestDeviceWindows::reNewLookupFillsTheRow()
{
    StationServerProcess server;
    QVERIFY(server.start());
    // Address lookups go to the geo port of the server started here.
    SetMapServiceHost(QStringLiteral("http://127.0.0.1:") + QString::number(server.geoPort()));
    DeviceTree t;
    BuildSample(t);
    TfrmReNew w(nullptr);
    w.SetTreeModel(&t.model);
    w.SetStation(&t.station);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A click hides the row's button at once; the address arrives later.
    QTest::mouseClick(w.LookupButton(1), Qt::LeftButton);
    QVERIFY(w.LookupButton(1)->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!w.lvReNew->topLevelItem(1)->text(5).isEmpty(), 10000);
    const QString address = w.lvReNew->topLevelItem(1)->text(5);
    QVERIFY2(address.startsWith(QStringLiteral("浙江省宁波市")) && address.endsWith(QStringLiteral("米)")),
             qPrintable(address));
    // The address goes into column 5 and into column 0's tooltip, and other rows stay untouched.
    QCOMPARE(w.lvReNew->topLevelItem(1)->toolTip(0), address);
    QVERIFY(w.lvReNew->topLevelItem(0)->text(5).isEmpty());
    Shot(w, QStringLiteral("renew-address"));

    // A lookup still under way when a filter rebuilds the rows finds its row gone and changes nothing.
    w.LookupAddress(0);
    w.cbbRemain->setCurrentIndex(FilterAll);
    w.btnOkClick();
    QTRY_COMPARE_WITH_TIMEOUT(w.PendingLookups(), 0, 10000);
    for (int row = 0; row < w.lvReNew->topLevelItemCount(); ++row)
        QVERIFY(w.lvReNew->topLevelItem(row)->text(5).isEmpty());
}

void TestDeviceWindows::reNewLookupFailureKeepsRowEmpty()
{
    // Nothing answers on port 1, so the lookup fails.
    SetMapServiceHost(QStringLiteral("http://127.0.0.1:1"));
    DeviceTree t;
    BuildSample(t);
    TfrmReNew w(nullptr);
    w.SetTreeModel(&t.model);
    w.SetStation(&t.station);
    w.BuildList();
    w.LookupAddress(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.PendingLookups(), 0, 10000);
    QVERIFY(w.lvReNew->topLevelItem(0)->text(5).isEmpty());
    // After a failure column 5 stays empty and the button stays hidden.
    QVERIFY(w.LookupButton(0)->isHidden());
}

QTEST_MAIN(TestDeviceWindows)
#include "tst_devicewindows.moc"

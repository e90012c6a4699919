// The dispatch window over a hand-built tree and forecast book: the station's position asked for
// before any plan, the runs and the unserved tanks, "已派出" held until the refill shows, re-planning
// after a download step, and the export.
#include "controls/MessageBoxes.h"
#include "dispatch/ui/TfrmDispatchPlan.h"
#include "forecast/TForecastBook.h"
#include "net/DayNumber.h"
#include "net/Records.h"
#include "platform/Desktop.h"
#include "platform/Settings.h"
#include "support/DayClock.h"
#include "support/HandStation.h"
#include "support/ListCells.h"
#include "support/TestSupport.h"
#include "station/StationModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// Day numbers count days, so one hour is 1/24 of a day.
constexpr double Today = 46000.25; // 06:00
constexpr double Hour = 1.0 / 24;

using PlanTree = velktest::THandStation;
using velktest::Column;
using velktest::XlsCells;

// Feeds six hours of readings for one tank, ending at Today. weight(0) is the tank's weight at
// Today, and init also gives that value to the tree.
void Feed(TForecastBook &book, const QString &gps, const std::function<int(double)> &weight)
{
    velktest::FeedSixHours(book, gps, Today, weight);
}


// Opens the window and waits for its first plan (when the station's position is known).
bool WaitPlan(TfrmDispatchPlan &w, QSignalSpy &spy, int count = 1)
{
    // The spy counts every PlanShown signal since the window was built, so later plans wait with
    // count 2, 3 or 4. Planning() must also be false, so a re-plan still running is not mistaken
    // for the last one shown.
    return QTest::qWaitFor([&] { return spy.count() >= count && !w.Planning(); }, 10000);
}
} // namespace

class tst_DispatchWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test, so each one gets a fresh tree, clock and book and an empty dispatched
    // list.
    void init();
    void asksForTheStation();
    void runsAndUnserved();
    void dispatchedUntilRefilled();
    void replansAfterADownload();
    void exportSheet();

private:
    std::unique_ptr<PlanTree> m_tree;
    // Members are destroyed in reverse order, so declaring the clock before m_book is what makes
    // it outlive the book; reordering them would break that.
    std::unique_ptr<TDayClock> m_clock; // outlives the book
    std::unique_ptr<TForecastBook> m_book;
    // Passed to every window it builds; the window adds runs marked as dispatched and removes them
    // once settled, and the tests read the list directly.
    std::vector<STDispatchRun> m_dispatched;
    // Temporary folder that exportSheet uses as the desktop.
    QTemporaryDir m_desk;
    TTestBoxes m_boxes; // the export notice is answered here, never shown
};

// Tanks: A short at 12:00 (1000 kg/h), B short tomorrow, C short already, E no history.
void tst_DispatchWindow::init()
{
    velktest::IsolateSettings();
    m_dispatched.clear();
    m_tree = std::make_unique<PlanTree>();
    m_clock = std::make_unique<TDayClock>(Today);
    m_book = std::make_unique<TForecastBook>(TForecastBookOptions{});
    // A nullptr weight marks a tank with no history: the tree gets 15000 kg and the book gets only
    // one reading.
    const std::pair<const char *, std::function<int(double)>> tanks[] = {
        {"100001", [](double h) { return int(12000 + 1000 * h); }},
        {"100002", [](double h) { return int(30000 + 1000 * h); }},
        {"100003", [](double h) { return int(5000 + 500 * h); }},
        {"100005", nullptr},
    };
    for (const auto &[gps, weight] : tanks) {
        const QString id = QString::fromLatin1(gps);
        m_tree->tank(id, QStringLiteral("罐") + id.right(1), weight ? weight(0) : 15000);
        if (weight)
            Feed(*m_book, id, weight);
        else
            m_book->Record({{id, Today, 15000, 6000}});
    }
}

// No position, no guess: nothing is planned until it is entered; then it is remembered.
void tst_DispatchWindow::asksForTheStation()
{
    {
        // The first window lives in its own scope, so it is destroyed before the second one checks
        // what was remembered.
        TfrmDispatchPlan w(nullptr, m_tree->station, *m_book, m_dispatched);
        QSignalSpy shown(&w, &TfrmDispatchPlan::PlanShown);
        QVERIFY(w.edtStation->text().isEmpty());
        QVERIFY(w.lblTip->text().contains(QStringLiteral("请输入搅拌站位置")));
        QCOMPARE(w.lvRuns->topLevelItemCount(), 0);
        // A single number is not a position, so the click fails and nothing reaches the settings.
        w.edtStation->setText(QStringLiteral("29.9"));
        QVERIFY(!w.btnPlanClick());
        QVERIFY(!ReadSettingString(QStringLiteral("DispatchStationLat")).has_value());
        // A space after the comma is accepted; with three trucks the runs list shows one top-level
        // row for each truck.
        w.edtStation->setText(QStringLiteral("29.85, 121.60"));
        w.spnTrucks->setValue(3);
        QVERIFY(w.btnPlanClick());
        QVERIFY(WaitPlan(w, shown));
        QCOMPARE(w.lvRuns->topLevelItemCount(), 3);
    }
    TfrmDispatchPlan again(nullptr, m_tree->station, *m_book, m_dispatched);
    QSignalSpy shown(&again, &TfrmDispatchPlan::PlanShown);
    // The saved position comes back with six decimals and no space.
    QCOMPARE(again.edtStation->text(), QStringLiteral("29.850000,121.600000"));
    QCOMPARE(again.spnTrucks->value(), 3);
    QVERIFY(WaitPlan(again, shown));
}

void tst_DispatchWindow::runsAndUnserved()
{
    // The position and fleet size are written first, so the window plans as soon as it opens,
    // without asking.
    WriteSettingString(QStringLiteral("DispatchStationLat"), QStringLiteral("29.85"));
    WriteSettingString(QStringLiteral("DispatchStationLng"), QStringLiteral("121.60"));
    WriteSettingInt(QStringLiteral("DispatchTrucks"), 2);
    TfrmDispatchPlan w(nullptr, m_tree->station, *m_book, m_dispatched);
    QSignalSpy shown(&w, &TfrmDispatchPlan::PlanShown);
    QVERIFY(WaitPlan(w, shown));
    QCOMPARE(Column(w.lvRuns, 0), (QStringList{QStringLiteral("车1"), QStringLiteral("车2")}));
    // A, B and C each get a run; C, short already, is also listed as too late.
    QStringList tanks;
    // Top-level rows are trucks and their children are runs; column 3 holds the tank name.
    for (int t = 0; t < w.lvRuns->topLevelItemCount(); ++t)
        for (int i = 0; i < w.lvRuns->topLevelItem(t)->childCount(); ++i)
            tanks << w.lvRuns->topLevelItem(t)->child(i)->text(3);
    QVERIFY2(tanks.contains(QStringLiteral("罐1")) && tanks.contains(QStringLiteral("罐3")),
             qPrintable(tanks.join(u',')));
    // C, which is already short, is listed before E, which has no data, matching the planner's
    // order of late tanks first.
    QCOMPARE(Column(w.lvUnserved, 0), (QStringList{QStringLiteral("100003"), QStringLiteral("100005")}));
    QVERIFY(w.lvUnserved->topLevelItem(0)->text(3).startsWith(QStringLiteral("来不及(晚")));
    QCOMPARE(w.lvUnserved->topLevelItem(1)->text(3), QStringLiteral("数据不足"));
    // The reason of a late tank is drawn in red.
    QCOMPARE(w.lvUnserved->topLevelItem(0)->foreground(3).color(), QColor(200, 30, 30));
    QVERIFY(w.lblFewest->text().startsWith(QStringLiteral("最少需要")));
    QCOMPARE(w.Shown().Trucks, 2);
    // A screenshot is saved only when VELK_SHOT_DIR is set.
    const QString folder = qEnvironmentVariable("VELK_SHOT_DIR");
    if (!folder.isEmpty())
        w.grab().save(folder + QStringLiteral("/dispatch-plan.png"));
}

void tst_DispatchWindow::dispatchedUntilRefilled()
{
    WriteSettingString(QStringLiteral("DispatchStationLat"), QStringLiteral("29.85"));
    WriteSettingString(QStringLiteral("DispatchStationLng"), QStringLiteral("121.60"));
    TfrmDispatchPlan w(nullptr, m_tree->station, *m_book, m_dispatched);
    QSignalSpy shown(&w, &TfrmDispatchPlan::PlanShown);
    QVERIFY(WaitPlan(w, shown));
    // With no run selected, the click does nothing and returns false.
    QVERIFY(!w.btnDispatchedClick()); // nothing selected
    QTreeWidgetItem *run = w.lvRuns->topLevelItem(0)->child(0);
    QVERIFY(run);
    const QString tank = run->text(3);
    w.lvRuns->setCurrentItem(run);
    QVERIFY(w.btnDispatchedClick());
    // Marking a run as dispatched starts a re-plan, so a second PlanShown is awaited.
    QVERIFY(WaitPlan(w, shown, 2));
    QCOMPARE(m_dispatched.size(), size_t(1));
    // Column 8 holds the run's status, and the same tank stays on the first row.
    QCOMPARE(w.lvRuns->topLevelItem(0)->child(0)->text(8), QStringLiteral("已派出"));
    QCOMPARE(w.lvRuns->topLevelItem(0)->child(0)->text(3), tank);

    // A later download without the refill keeps it; one that shows the refill lets it go.
    const QString gps = m_dispatched[0].Stops[0].GpsId;
    const int weight = m_dispatched[0].Stops[0].WeightAtDispatch;
    *m_clock = Today + 0.25 * Hour;
    // A 200 kg drop is still draining, not a refill. Recording it in the book starts a re-plan,
    // and the run stays dispatched.
    m_tree->setWeight(gps, weight - 200);
    m_book->Record({{gps, Today + 0.25 * Hour, weight - 200, 6000}});
    QVERIFY(WaitPlan(w, shown, 3));
    QCOMPARE(m_dispatched.size(), size_t(1));
    *m_clock = Today + 0.5 * Hour;
    std::vector<STTankReading> refilled;
    for (const STDispatchStop &s : m_dispatched[0].Stops) {
        // Each stop's tank jumps to 29500 kg, far above its weight at dispatch, so that refill is
        // seen and the run is released.
        refilled.push_back({s.GpsId, Today + 0.5 * Hour, 29500, 6000});
        m_tree->setWeight(s.GpsId, 29500);
    }
    m_book->Record(refilled);
    QVERIFY(WaitPlan(w, shown, 4));
    QVERIFY(m_dispatched.empty());
    for (const STDispatchRun &r : w.Shown().Runs)
        QVERIFY(!r.Fixed);
}

void tst_DispatchWindow::replansAfterADownload()
{
    WriteSettingString(QStringLiteral("DispatchStationLat"), QStringLiteral("29.85"));
    WriteSettingString(QStringLiteral("DispatchStationLng"), QStringLiteral("121.60"));
    TfrmDispatchPlan w(nullptr, m_tree->station, *m_book, m_dispatched);
    QSignalSpy shown(&w, &TfrmDispatchPlan::PlanShown);
    QVERIFY(WaitPlan(w, shown));
    // Before its history arrives, E has no data and is last in the unserved list.
    QCOMPARE(w.lvUnserved->topLevelItem(w.lvUnserved->topLevelItemCount() - 1)->text(0), QStringLiteral("100005"));
    // E's history arrives: it drains at 1000 kg/h, so it is planned and no longer listed.
    m_book->AddServerHistory(QStringLiteral("100005"), [] {
        // Readings every ten minutes from six hours back, at 15000 + 1000 h kg, so E drains at
        // 1000 kg/h. The > 0.01 bound ends the loop before h = 0, despite rounding in the repeated
        // subtraction of 1/6.
        std::vector<STWeightPoint> points;
        for (double h = 6; h > 0.01; h -= 1.0 / 6)
            points.push_back({Today - h * Hour, int(15000 + 1000 * h)});
        return points;
    }());
    // The reading at Today is what starts the re-plan awaited next.
    m_book->Record({{QStringLiteral("100005"), Today, 15000, 6000}});
    QVERIFY(WaitPlan(w, shown, 2));
    QVERIFY(!Column(w.lvUnserved, 0).contains(QStringLiteral("100005")));
}

void tst_DispatchWindow::exportSheet()
{
    WriteSettingString(QStringLiteral("DispatchStationLat"), QStringLiteral("29.85"));
    WriteSettingString(QStringLiteral("DispatchStationLng"), QStringLiteral("121.60"));
    SetDesktopFolder(m_desk.filePath(QStringLiteral("desk")));
    TfrmDispatchPlan w(nullptr, m_tree->station, *m_book, m_dispatched);
    QSignalSpy shown(&w, &TfrmDispatchPlan::PlanShown);
    QVERIFY(WaitPlan(w, shown));
    // Returns the path of the written file; if the file is missing, the tip text explains why.
    const QString path = w.btnExportClick();
    QVERIFY2(QFile::exists(path), qPrintable(w.lblTip->text()));
    // Cells come as "row,column:text": row 0 is the header, row 1 holds the first truck, and
    // column 10 is the status.
    const QStringList cells = XlsCells(path);
    QVERIFY(cells.contains(QStringLiteral("0,0:车辆")));
    QVERIFY(cells.contains(QStringLiteral("1,0:车1")));
    QVERIFY(cells.contains(QStringLiteral("0,10:状态")));
    QVERIFY(std::any_of(cells.begin(), cells.end(),
                        [](const QString &c) { return c.endsWith(QStringLiteral(":数据不足")); }));
    SetDesktopFolder(QString());
}

// A full application is needed because the window is a widget.
QTEST_MAIN(tst_DispatchWindow)
#include "tst_dispatchwindow.moc"

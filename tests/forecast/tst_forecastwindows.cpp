// The refill plan window (order, filters, export), the forecast line of a tank card and the pacing of
// desktop notifications.
#include "controls/MessageBoxes.h"
#include "forecast/TAlarmPacer.h"
#include "forecast/TForecastBook.h"
#include "forecast/ui/ForecastUi.h"
#include "forecast/ui/TfrmRefillPlan.h"
#include "net/DayNumber.h"
#include "net/Records.h"
#include "platform/Desktop.h"
#include "support/DayClock.h"
#include "support/HandStation.h"
#include "support/ListCells.h"
#include "support/TestSupport.h"
#include "tree/TTreeViewManageUnit.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
constexpr double Today = 46000.25; // 06:00
constexpr double Hour = 1.0 / 24;

using PlanTree = velktest::THandStation;
using velktest::Column;
using velktest::XlsCells;

void Feed(TForecastBook &book, const QString &gps, const std::function<int(double)> &weight)
{
    velktest::FeedSixHours(book, gps, Today, weight);
}

} // namespace

class tst_ForecastWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void planOrderAndFilters_data();
    void planOrderAndFilters();
    void planExport();
    void planExportFailureIsSaid();
    void cardLineFollowsTheBook();
    void notificationsPaced();

private:
    std::unique_ptr<PlanTree> m_tree;
    std::unique_ptr<TDayClock> m_clock; // outlives the book
    std::unique_ptr<TForecastBook> m_book;
    QTemporaryDir m_desk;
    TTestBoxes m_boxes; // the export notice is answered here, never shown
};

void tst_ForecastWindows::initTestCase()
{
    velktest::IsolateSettings();
}

// Tanks: A short today at 12:00, B short tomorrow, C short already, D flat, E no history, F in 2.5 days.
void tst_ForecastWindows::init()
{
    m_tree = std::make_unique<PlanTree>();
    m_clock = std::make_unique<TDayClock>(Today);
    m_book = std::make_unique<TForecastBook>(TForecastBookOptions{});
    const std::pair<const char *, std::function<int(double)>> tanks[] = {
        {"100001", [](double h) { return int(12000 + 1000 * h); }},
        {"100002", [](double h) { return int(30000 + 1000 * h); }},
        {"100003", [](double h) { return int(5000 + 500 * h); }},
        {"100004", [](double) { return 20000; }},
        {"100005", nullptr},
        {"100006", [](double h) { return int(24000 + 300 * h); }},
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

void tst_ForecastWindows::planOrderAndFilters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("全部") << 0
                          << QStringList{QStringLiteral("100003"), QStringLiteral("100001"), QStringLiteral("100002"),
                                         QStringLiteral("100006"), QStringLiteral("100004"), QStringLiteral("100005")};
    QTest::newRow("今天") << 1 << QStringList{QStringLiteral("100003"), QStringLiteral("100001")};
    QTest::newRow("明天") << 2 << QStringList{QStringLiteral("100002")};
    QTest::newRow("3天内") << 3
                           << QStringList{QStringLiteral("100003"), QStringLiteral("100001"), QStringLiteral("100002"),
                                          QStringLiteral("100006")};
}

void tst_ForecastWindows::planOrderAndFilters()
{
    QFETCH(int, filter);
    QFETCH(QStringList, rows);
    TfrmRefillPlan w(nullptr, m_tree->station, *m_book);
    QCOMPARE(TfrmRefillPlan::FilterItems().at(filter), QString::fromUtf8(QTest::currentDataTag()));
    w.cbbFilter->setCurrentIndex(filter);
    QCOMPARE(Column(w.lvPlan, 2), rows);
    QCOMPARE(w.CaptionLabel()->text(), QStringLiteral("补料计划(%1)").arg(rows.size()));
    if (filter == 0) {
        // 12000 kg at 1000 kg/h down to 6000: six hours from 06:00.
        const QTreeWidgetItem *a = w.lvPlan->topLevelItem(1);
        QCOMPARE(a->text(0), QStringLiteral("东区工地"));
        QCOMPARE(a->text(3), QStringLiteral("抹灰砂浆"));
        QCOMPARE(a->text(4), QStringLiteral("12000"));
        QCOMPARE(a->text(5), QStringLiteral("1000"));
        QCOMPARE(a->text(6), FormatDayNumber(Today + 6 * Hour, u"yyyy-MM-dd hh:mm"));
        QCOMPARE(a->text(7), QStringLiteral("今天12:00"));
        QCOMPARE(w.lvPlan->topLevelItem(0)->text(7), QStringLiteral("已缺料"));
        QCOMPARE(w.lvPlan->topLevelItem(2)->text(7), QStringLiteral("约24小时"));
        QCOMPARE(w.lvPlan->topLevelItem(4)->text(7), QStringLiteral("无消耗"));
        QCOMPARE(w.lvPlan->topLevelItem(5)->text(7), QStringLiteral("数据不足"));
        // New readings reach the open window: D at 5000 kg is short now, next to C.
        m_book->Record({{QStringLiteral("100004"), Today + 1.0 / 1440, 5000, 6000}});
        QCOMPARE(Column(w.lvPlan, 2).mid(0, 2), (QStringList{QStringLiteral("100003"), QStringLiteral("100004")}));
        // VELK_SHOT_DIR keeps a picture of the window for a look.
        const QString folder = qEnvironmentVariable("VELK_SHOT_DIR");
        if (!folder.isEmpty())
            w.grab().save(folder + QStringLiteral("/refill-plan.png"));
    }
}

void tst_ForecastWindows::planExport()
{
    const QString folder = m_desk.filePath(QStringLiteral("no-desktop-yet"));
    SetDesktopFolder(folder);
    TfrmRefillPlan w(nullptr, m_tree->station, *m_book);
    w.cbbFilter->setCurrentIndex(1);
    const QString path = w.btnExportClick();
    QVERIFY(path.startsWith(folder));
    QVERIFY2(QFile::exists(path), qPrintable(w.lblTip->text()));
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:导出完成!保存位置:") + path);
    const QStringList cells = XlsCells(path);
    QVERIFY(cells.contains(QStringLiteral("0,0:工地名称")));
    QVERIFY(cells.contains(QStringLiteral("0,7:预计缺料")));
    QVERIFY(cells.contains(QStringLiteral("1,2:100003")));
    QVERIFY(cells.contains(QStringLiteral("2,2:100001")));
    QVERIFY(cells.contains(QStringLiteral("2,7:今天12:00")));
    QVERIFY(!cells.contains(QStringLiteral("3,2:100002"))); // only the rows shown
    SetDesktopFolder(QString());
}

void tst_ForecastWindows::planExportFailureIsSaid()
{
    // The "desktop" is a file: nothing can be written below it.
    const QString blocker = m_desk.filePath(QStringLiteral("a-file"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    SetDesktopFolder(blocker);
    TfrmRefillPlan w(nullptr, m_tree->station, *m_book);
    const QString path = w.btnExportClick();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:导出失败!无法写入:") + path);
    SetDesktopFolder(QString());
}

void tst_ForecastWindows::cardLineFollowsTheBook()
{
    QWidget card;
    card.resize(200, 200);
    TForecastBook::SetCurrent(nullptr);
    QVERIFY(!AttachForecastLine(&card, QStringLiteral("100001"))); // no book: the card stays as it was
    TForecastBook::SetCurrent(m_book.get());
    QLabel *line = AttachForecastLine(&card, QStringLiteral("100001"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("预计缺料: 今天12:00"));
    QVERIFY(line->toolTip().contains(QStringLiteral("1000kg/h")));
    QCOMPARE(ForecastTextFor(QStringLiteral("100005")), QStringLiteral("数据不足"));
    // A refill restarts the estimate.
    m_book->Record({{QStringLiteral("100001"), Today + 0.5 / 1440, 29000, 6000}});
    QCOMPARE(line->text(), QStringLiteral("预计缺料: 数据不足"));
    TForecastBook::SetCurrent(nullptr);
}

void tst_ForecastWindows::notificationsPaced()
{
    TAlarmPacer pacer;
    const auto alarms = [](int n) {
        std::vector<STAlarmNote> v;
        for (int i = 0; i < n; ++i)
            v.push_back({QStringLiteral("缺料告警: %1号罐").arg(i + 1), QString(), false});
        return v;
    };
    // Ten at once: three on their own, the rest wait for one summary a minute after.
    auto shown = pacer.Offer(alarms(10), 0);
    QCOMPARE(int(shown.size()), 3);
    QCOMPARE(pacer.Waiting(), 7);
    QVERIFY(pacer.Tick(30000).empty());
    QVERIFY(pacer.Offer(alarms(2), 40000).empty()); // still inside the minute: they wait too
    shown = pacer.Tick(60000);
    QCOMPARE(int(shown.size()), 1);
    QVERIFY(shown.front().Summary);
    QCOMPARE(shown.front().Title, QStringLiteral("新告警9条"));
    // Another burst: singles again once the minute of the last singles is over, no second summary
    // within the minute.
    shown = pacer.Offer(alarms(5), 70000);
    QCOMPARE(int(shown.size()), 3);
    QVERIFY(pacer.Tick(100000).empty());
    shown = pacer.Tick(130000);
    QCOMPARE(int(shown.size()), 1);
    QCOMPARE(shown.front().Title, QStringLiteral("新告警2条"));
    // One alarm in a quiet hour is shown by itself at once.
    shown = pacer.Offer(alarms(1), 4000000);
    QCOMPARE(int(shown.size()), 1);
    QVERIFY(!shown.front().Summary);
}

QTEST_MAIN(tst_ForecastWindows)
#include "tst_forecastwindows.moc"

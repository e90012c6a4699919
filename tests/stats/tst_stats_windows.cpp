// The statistics window with its five views and the weight-curve window: queries off the GUI thread
// with the busy ring turning, list contents against the reference server, chart drawing rules, export.
#include <QtTest>

#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "controls/T360Circle.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "platform/Desktop.h"
#include "platform/Now.h"
#include "session/Session.h"
#include "stats/CurveGeometry.h"
#include "stats/StatisticsExport.h"
#include "stats/ui/T360Curve.h"
#include "stats/ui/TPeriodViews.h"
#include "stats/ui/TStatisticsListViews.h"
#include "stats/ui/frmCurveUnit.h"
#include "stats/ui/frmMaterielUnit.h"
#include "support/MouseSim.h"
#include "support/ReadingAmounts.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

#include <QDateEdit>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTreeWidget>

using namespace velktest;

namespace {
// Reads every column of every top-level item as text, giving rows in the same shape the table
// tests compare.
QList<QStringList> ListRows(QTreeWidget *list)
{
    QList<QStringList> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < list->columnCount(); ++c)
            row << list->topLevelItem(i)->text(c);
        rows << row;
    }
    return rows;
}

// Samples one hour apart from day number 45000.0: sample i lies at 45000 + i / 24.
std::vector<STWeightSample> Samples(const std::vector<qint32> &values)
{
    std::vector<STWeightSample> out;
    for (size_t i = 0; i < values.size(); ++i)
        out.push_back(STWeightSample{values[i], 45000.0 + double(i) / 24.0});
    return out;
}

QList<QVariantList> DbRows(const StationServerProcess &server, const QString &sql, const QVariantList &binds = {})
{
    return server.dbRows(sql, binds);
}

// Kilograms as tons the way the lists write them: no sign, no trailing zeros.
QString ListTons(qint64 kg)
{
    // Whole tons and three decimals of the magnitude, then trailing zeros and a bare point are
    // removed. -1500 gives 1.500, then 1.5; 2000 gives 2.000, then 2., then 2.
    QString text = QString::asprintf("%lld.%03lld", std::llabs(kg) / 1000, std::llabs(kg) % 1000);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Kilograms as tons with two decimals, as the day and month views write their totals.
QString LabelTons(qint64 kg)
{
    // Keeps the sign and two decimals: 11500 gives 11.50, 0 gives 0.00.
    return QString::asprintf("%.2f", double(kg) / 1000.0);
}

void SaveShot(QWidget *w, const QString &name)
{
    // Screenshots for inspection; the result of save is not checked, so writing them cannot fail a
    // test.
    w->grab().save(QStringLiteral("/tmp/") + name + QStringLiteral(".png"));
}
} // namespace

using ValueList = std::vector<qint32>;
// Registered so a QTest column can hold the value lists.
Q_DECLARE_METATYPE(ValueList)

class TestStatsWindows : public QObject
{
    Q_OBJECT
    TTestBoxes m_boxes;
    // Serves as the desktop folder, so exports land in a directory that is removed with the test
    // object.
    QTemporaryDir m_desktop;

private slots:
    void initTestCase()
    {
        velktest::IsolateSettings();
        SetDesktopFolder(m_desktop.path());
    }
    // Message-box texts are recorded across tests; clearing them keeps one test's notices out of
    // the next.
    void init() { m_boxes.Clear(); }

    void curveSeries_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<ValueList>("values");
        QTest::addColumn<qint32>("count");
        QTest::addColumn<qint32>("scale");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("totals");
        // Fills 1500 and 20 sum to 1520 kg (1.52 t), discharges 800 and 2500 to 3300 kg (3.3 t);
        // the larger maximum, 2500, is the scale.
        QTest::newRow("changes") << 0 << ValueList{1500, -800, 20, -2500} << 4 << 2500
                                 << QStringLiteral(" 充料次数:2  放料次数:2  充料最大值:1500kg  放料最大值:2500kg")
                                 << QStringLiteral(" 充料总量:1.52吨  放料总量:3.3吨");
        // Zero counts as a discharge here too: 1 fill and 2 discharges. Both maxima stay 0 within
        // 50 kg, the scale is 1000, and each total is 50 kg.
        QTest::newRow("changes within 50 kg")
            << 0 << ValueList{50, -50, 0} << 3 << 1000
            << QStringLiteral(" 充料次数:1  放料次数:2  充料最大值:0kg  放料最大值:0kg")
            << QStringLiteral(" 充料总量:0.05吨  放料总量:0.05吨");
        // A negative count plots nothing even though a sample is passed.
        QTest::newRow("negative count: empty chart")
            << 0 << ValueList{1500} << -3 << 1000
            << QStringLiteral(" 充料次数:0  放料次数:0  充料最大值:0kg  放料最大值:0kg")
            << QStringLiteral(" 充料总量:0吨  放料总量:0吨");
        // The real-time chart counts only positive readings and has no totals.
        QTest::newRow("real-time") << 1 << ValueList{12000, 0, 18000, -5} << 4 << 18000
                                   << QStringLiteral(" 数据个数:2  最大值:18000kg ") << QString();
    }
    void curveSeries()
    {
        QFETCH(int, page);
        QFETCH(ValueList, values);
        QFETCH(qint32, count);
        // An unused port, so no server answer can reach the chart; only FillChart feeds it.
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        TfrmWeightCurve w(nullptr, QStringLiteral("10001"), QStringLiteral("20001"), QStringLiteral("1号罐"));
        T360Curve *chart = w.Chart(page);
        // Each chart holds 172 points, the capacity the curve requests send.
        QCOMPARE(chart->PointCapacity(), 172);
        w.FillChart(chart, Samples(values), count);
        // Even the negative count raises no no-data notice; an empty sample list with count 0
        // does, as curveNoDataKeepsChart shows.
        QVERIFY(m_boxes.Texts().isEmpty());
        // max(count, 0) points: four, three, or none for the negative count.
        QCOMPARE(chart->Points().size(), size_t(std::max(count, 0)));
        QTEST(chart->Scale(), "scale");
        QTEST(chart->SummaryText(), "summary");
        QTEST(chart->TotalsText(), "totals");
        for (size_t i = 0; i < chart->Points().size(); ++i) {
            const STPointInfo &p = *chart->Points()[i];
            QCOMPARE(p.ValueText, QString::number(values[i]));
            // Point i sits at x = 40 + 4i, and its marker starts 2 pixels left of it: 38, 42, 46
            // and so on.
            QCOMPARE(p.Rect.Left, 40 + 4 * int(i) - 2);
            QCOMPARE(p.TimeText, FormatDayNumber(45000.0 + double(i) / 24.0));
        }
    }

    // The y labels end at x = 27: at ten tons and more they must still show every digit ("16.43", not
    // "6.43"), so nothing of them may be cut at the chart's left edge.
    void curveAxisLabelsWhole_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("5 t") << 5000;
        QTest::newRow("20.54 t") << 20540;
        QTest::newRow("45 t") << 45000;
    }
    // Draws an empty series at the given scale, then looks for each label's pixels in a band
    // around its grid line, in columns 0 to 27. The background is sampled at x = 33 of the same
    // row.
    void curveAxisLabelsWhole()
    {
        QFETCH(int, scale);
        T360Curve chart(nullptr);
        chart.SetChartBounds(0, 0, 729, 326);
        chart.BeginSeries(0, 0, scale, 0, 0);
        const QImage image = chart.DisplayPicture();
        // 326 / 10 = 32 pixels between grid lines; for k = 1 the band covers y 24 to 45.
        const int step = 326 / 10;
        for (int k = 1; k <= 9; ++k) {
            // k = 5 is the zero axis, which has no label.
            if (k == 5)
                continue;
            int ink = 0;
            bool cut = false;
            for (int y = qMax(0, k * step - 8); y < qMin(326, k * step + 14); ++y) {
                const QRgb background = image.pixel(33, y);
                for (int x = 0; x < 28; ++x) {
                    if (image.pixel(x, y) == background)
                        continue;
                    ++ink;
                    // Any ink in column 0 means the label was clipped at the left edge.
                    cut = cut || x == 0;
                }
            }
            QVERIFY2(ink > 0, qPrintable(QStringLiteral("no label at line %1").arg(k)));
            QVERIFY2(!cut, qPrintable(QStringLiteral("label %1 cut at the left edge").arg(CurveAxisLabel(k, scale))));
        }
    }

    void curveNoDataKeepsChart()
    {
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        TfrmWeightCurve w(nullptr, QStringLiteral("10001"), QStringLiteral("20001"), QStringLiteral("1号罐"));
        T360Curve *chart = w.Chart(0);
        // +3000 and -3000 with count 2: the scale becomes 3000, so the two points land on the top
        // and bottom edges.
        w.FillChart(chart, Samples({3000, -3000}), 2);
        const QImage before = chart->DisplayPicture();
        // An empty result shows the no-data notice and leaves the points and the picture as they
        // were.
        w.FillChart(chart, {}, 0);
        QCOMPARE(m_boxes.Texts(), QStringList{QStringLiteral("没有查找到数据")});
        QCOMPARE(chart->Points().size(), size_t(2));
        QCOMPARE(chart->DisplayPicture(), before);
        // Extremes sit on the edges: +scale at the top, -scale at the bottom.
        QCOMPARE(chart->Points()[0]->Rect.Top, 0);
        // -3000 maps to y = 326, and the bottom rule pins the marker to 322..326.
        QCOMPARE(chart->Points()[1]->Rect.Bottom, 326);
    }

    void curveHoverLabel()
    {
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        TfrmWeightCurve w(nullptr, QStringLiteral("10001"), QStringLiteral("20001"), QStringLiteral("1号罐"));
        T360Curve *chart = w.Chart(0);
        w.FillChart(chart, Samples({1500, -800, 600}), 3);
        const QImage clean = chart->DisplayPicture();
        const TMarkerRect r = chart->Points()[1]->Rect;
        // One pixel inside marker 1 counts as hovering it.
        chart->HoverAt(r.Left + 1, r.Top + 1);
        QVERIFY(chart->HoverLabelShown());
        QVERIFY(chart->DisplayPicture() != clean);
        // Another marker while a label shows: nothing new is drawn.
        const QImage labelled = chart->DisplayPicture();
        const TMarkerRect r2 = chart->Points()[2]->Rect;
        // Hovering again inside the same marker, one pixel further in, draws nothing new while its
        // label shows.
        chart->HoverAt(r.Left + 2, r.Top + 2);
        QCOMPARE(chart->DisplayPicture(), labelled);
        // Leaving the marker copies the saved picture back.
        chart->HoverAt(r2.Left + 200, 5);
        QVERIFY(!chart->HoverLabelShown());
        QCOMPARE(chart->DisplayPicture(), clean);
    }

    // The exchange runs on a worker: the GUI thread keeps running timers while the server is slow.
    void curveQueryKeepsPainting()
    {
        const QByteArray reply =
            Bytes(qint32(2)) + Bytes(STWeightSample{2000, 45000.5}) + Bytes(STWeightSample{-1000, 45000.6});
        // The peer reads the 32-byte request (2 + 4 + 8 + 8 + 5 + 5), then holds its answer back
        // for 1.5 s.
        ScriptedPeer peer({ScriptedPeer::Read(2 + 4 + 8 + 8 + 5 + 5), ScriptedPeer::Sleep(1500),
                           ScriptedPeer::Send(reply), ScriptedPeer::Stall()});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        TfrmWeightCurve w(nullptr, QStringLiteral("10001"), QStringLiteral("20001"), QStringLiteral("1号罐"));
        w.show();
        // The title changes with the current page.
        QCOMPARE(w.lblTitle->text(), QStringLiteral("(1号罐)重量变化趋势图"));
        w.pcCurve->setCurrentIndex(1);
        QCOMPARE(w.lblTitle->text(), QStringLiteral("(1号罐)实时重量曲线图"));
        w.pcCurve->setCurrentIndex(0);
        int ticks = 0;
        QTimer timer;
        // Ten ticks of 50 ms need 500 ms of running event loop while the reply is held back.
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(50);
        QSignalSpy done(&w, &TfrmWeightCurve::QueryFinished);
        w.Query();
        // Query returns at once with the exchange still running.
        QVERIFY(w.QueryRunning());
        QVERIFY(done.wait(10000));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(w.Chart(0)->Points().size(), size_t(2));
        // Only the current page, 0, was queried, so the other chart stays empty.
        QCOMPARE(w.Chart(1)->Points().size(), size_t(0));
        const QByteArray sent = peer.Received();
        const qint16 command = 9836;
        // The command is a qint16, so Bytes writes the same two bytes the request starts with,
        // followed by the capacity 172.
        QVERIFY(sent.startsWith(Bytes(command) + Bytes(qint32(172))));
        // The request ends with the window's two id strings, 10001 then 20001.
        QVERIFY(sent.endsWith("1000120001"));
        SaveShot(&w, QStringLiteral("stats_weight_curve"));
    }

    void curveAgainstServer()
    {
        StationServerProcess server;
        // On a failed start the message is the server's log.
        QVERIFY2(server.start(QStringLiteral("demo")), qPrintable(server.serverLog()));
        QVERIFY(server.login() != 0);
        SetServerAddress(server.host(), server.protocolPort());
        // The tank with the most recorded weight changes, so both charts have data.
        const QString gps =
            server.dbValue(QStringLiteral("SELECT gps_id FROM weight_changes GROUP BY gps_id ORDER BY count(*) DESC"))
                .toString();
        QVERIFY(!gps.isEmpty());
        const double first =
            server.dbValue(QStringLiteral("SELECT min(time) FROM weight_changes WHERE gps_id = ?"), {gps}).toDouble();
        const double last =
            server.dbValue(QStringLiteral("SELECT max(time) FROM weight_changes WHERE gps_id = ?"), {gps}).toDouble();
        TfrmWeightCurve w(nullptr, QStringLiteral("10001"), gps, QStringLiteral("演示罐"));
        w.show();
        // The dates span that tank's first to last change.
        w.dtpStart->setDate(DayNumberToDateTime(first).date());
        w.dtpEnd->setDate(DayNumberToDateTime(last).date());
        for (int page : {0, 1}) {
            w.pcCurve->setCurrentIndex(page);
            QSignalSpy done(&w, &TfrmWeightCurve::QueryFinished);
            w.Query();
            QVERIFY(done.wait(20000));
            const size_t n = w.Chart(page)->Points().size();
            // Each page shows at least one point and at most the 172 it can hold.
            QVERIFY2(n > 0 && n <= 172, qPrintable(QString::number(n)));
        }
        QVERIFY(m_boxes.Texts().isEmpty());
        SaveShot(&w, QStringLiteral("stats_weight_curve_server"));
        // An unknown tank: the no-data notice.
        w.SetGpsNumber(QStringLiteral("99999"));
        QSignalSpy done(&w, &TfrmWeightCurve::QueryFinished);
        w.Query();
        QVERIFY(done.wait(20000));
        QCOMPARE(m_boxes.Texts(), QStringList{QStringLiteral("没有查找到数据")});
    }

    void dayView()
    {
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        // Only ShowRecord supplies data here.
        TfrmntAmountTime view(nullptr, {});
        // Before any record the fill label has its initial text and the axis runs from 20 to 180.
        QCOMPARE(view.lblFill->text(), QStringLiteral("今日充料:000.00吨"));
        QCOMPARE(view.AxisLabels().first(), QStringLiteral("20"));
        QCOMPARE(view.AxisLabels().last(), QStringLiteral("180"));
        STStatisticsOfDay d{};
        d.fill[2] = 18000;
        d.fill[3] = 4000;
        d.discharge[5] = -9000;
        d.discharge[6] = -2500;
        d.remaining = 7770;
        view.ShowRecord(d);
        // The scale is the largest slot, fill 18000 against discharge 9000, so the nine labels
        // step by 2.00 t.
        QCOMPARE(view.AxisLabels(),
                 (QStringList{QStringLiteral("2.00"), QStringLiteral("4.00"), QStringLiteral("6.00"),
                              QStringLiteral("8.00"), QStringLiteral("10.00"), QStringLiteral("12.00"),
                              QStringLiteral("14.00"), QStringLiteral("16.00"), QStringLiteral("18.00")}));
        // After a record the label is rewritten with a different prefix: 18000 + 4000 = 22.00 t
        // filled, and 9000 + 2500 = 11.50 t discharged.
        QCOMPARE(view.lblFill->text(), QStringLiteral("今日投料:22.00吨"));
        QCOMPARE(view.lblDischarge->text(), QStringLiteral("今日放料:11.50吨"));
        QCOMPARE(view.lblRemaining->text(), QStringLiteral("今日余料:7.77吨")); // the server's figure
        // The slot equal to the scale at the top edge, a zero slot at the bottom.
        QCOMPARE(view.pbChart->FillY(2), 0);
        QCOMPARE(view.pbChart->FillY(0), 321);
        QCOMPARE(view.Markers()[2]->toolTip(), QStringLiteral("18.00"));
        // Discharge markers follow the fill markers, so 25 + 6 is slot 6's discharge, 2500 kg
        // shown without sign as 2.50.
        QCOMPARE(view.Markers()[25 + 6]->toolTip(), QStringLiteral("2.50"));
        // Markers sit 3 pixels up and left of their point; the chart's origin lies 70 pixels into
        // the view, and slot 2 is at x 64.
        QCOMPARE(view.Markers()[2]->pos(), QPoint(70 + 64 - 3, 70 - 3));
        QCOMPARE(view.Markers()[25 + 6]->pos().y() + 3, 70 + view.pbChart->DischargeY(6));
        QCOMPARE(view.pbChart->DischargeY(6), 276); // 321 * 15500 / 18000
        // A day without amounts: every point and its marker on the axis, none at the top.
        view.ShowRecord(STStatisticsOfDay{});
        for (int i = 0; i < DaySlotCount; ++i) {
            QCOMPARE(view.pbChart->FillY(i), 321);
            QCOMPARE(view.pbChart->DischargeY(i), 321);
            QCOMPARE(view.Markers()[i]->pos().y() + 3, 70 + 321);
            QCOMPARE(view.Markers()[DaySlotCount + i]->pos().y() + 3, 70 + 321);
        }
    }

    void monthViewScaleZero()
    {
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        // The month view starts its query on construction, and the query may already be over, so
        // either a running query or a caught signal is accepted.
        TfrmntMonth view(nullptr, {});
        QSignalSpy done(&view, &TStatisticsView::QueryFinished);
        QVERIFY(view.QueryRunning() || done.count() == 1);
        // Waits only if the signal has not come yet.
        QVERIFY(done.count() == 1 || done.wait(10000));
        // A failed query: totals 0.00, labels 0.00, bars empty instead of a division by zero.
        QCOMPARE(view.lblFill->text(), QStringLiteral("投料总量:0.00吨"));
        QCOMPARE(view.AxisLabels(), QStringList(9, QStringLiteral("0.00")));
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(view.pbChart->FillY(i), 321);
            QCOMPARE(view.pbChart->DischargeY(i), 321);
        }
        // The month view keeps its remaining label hidden.
        QVERIFY(!view.lblRemaining->isVisible());
    }

    // While the site query waits for a slow server the ring turns and counts seconds.
    void busyRingDuringQuery()
    {
        STStatisticsOfConstruction site{};
        SetText(site.siteName, QStringLiteral("东城工地"));
        site.fill = 1500;
        site.discharge = -1500;
        // The site request is 23 bytes (2 + 5 + 16), and the answer is held back for 1.8 s, long
        // enough for the ring's seconds to count.
        ScriptedPeer peer({ScriptedPeer::Read(2 + 5 + 16), ScriptedPeer::Sleep(1800),
                           ScriptedPeer::Send(Bytes(qint32(1)) + Bytes(site)), ScriptedPeer::Stall()});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        // The station id the request carries.
        LoginInfo().StationId = QStringLiteral("10001");
        TfrmMateriel w;
        w.show();
        w.SelectView(TfrmMateriel::ViewSite);
        auto *view = qobject_cast<TframeStatisticsConstruction *>(w.ViewAt(TfrmMateriel::ViewSite));
        QVERIFY(view);
        QCOMPARE(w.CaptionLabel()->text(), QStringLiteral("工地用料统计"));
        QSignalSpy done(view, &TStatisticsView::QueryFinished);
        mousesim::Click(view->btnQuery);
        // The ring exists while the query runs and is removed once it finishes.
        QVERIFY(view->BusyRing());
        // A 50 x 50 ring centred across the 969 x 503 view and 125 pixels above its middle: x =
        // 484 - 25 = 459, y = 251 - 125 = 126.
        QCOMPARE(view->BusyRing()->geometry(), QRect(969 / 2 - 25, 503 / 2 - 125, 50, 50));
        // Within 1700 ms the ring must show at least one elapsed second.
        QTRY_VERIFY_WITH_TIMEOUT(view->BusyRing() && view->BusyRing()->Seconds() >= 1, 1700);
        QVERIFY(view->QueryRunning());
        SaveShot(&w, QStringLiteral("stats_busy_ring"));
        QVERIFY(done.wait(10000));
        QCOMPARE(view->BusyRing(), nullptr);
        // 1500 kg and -1500 kg both read 1.5, and the total row repeats them.
        QCOMPARE(ListRows(view->lvData),
                 (QList<QStringList>{
                     {QStringLiteral("东城工地"), QStringLiteral("1.5"), QStringLiteral("1.5"), QStringLiteral("0")},
                     {QStringLiteral("合计"), QStringLiteral("1.5"), QStringLiteral("1.5"), QStringLiteral("0")}}));
        // Export: the notice first, then the file on the desktop.
        mousesim::Click(view->btnExport);
        // Exactly one .xls file is written, its name made of 14 digits.
        const QStringList written = QDir(m_desktop.path()).entryList({QStringLiteral("*.xls")}, QDir::Files);
        QCOMPARE(written.size(), 1);
        const QString path = QDir(m_desktop.path()).filePath(written.first());
        QCOMPARE(m_boxes.Texts(), (QStringList{ExportNoticeText(), ExportDoneText(path)}));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_desktop.path()).absolutePath());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{14}\\.xls$")).match(QFileInfo(path).fileName()).hasMatch());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The same eight-byte file signature the export test checks.
        QCOMPARE(file.read(8), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    }

    void viewsAgainstServer()
    {
        StationServerProcess server;
        QVERIFY2(server.start(QStringLiteral("demo")), qPrintable(server.serverLog()));
        QVERIFY(server.login() != 0);
        SetServerAddress(server.host(), server.protocolPort());
        LoginInfo().StationId = QStringLiteral("10001");
        // The views' "today" is yesterday noon, a day the demo's history covers whole: the real today is
        // empty in its first hour, and an empty day would pass every comparison below.
        const TTestClock clock(QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0)));
        const QDate clockDate = clock.Time().date();
        TfrmMateriel w;
        w.show();
        // Only the today view exists after show; every other view is created when first selected.
        QVERIFY(w.ViewAt(TfrmMateriel::ViewToday));
        for (int n = 1; n < TfrmMateriel::ViewCount; ++n)
            QCOMPARE(w.ViewAt(n), nullptr);
        SaveShot(&w, QStringLiteral("stats_today_empty"));

        // What the server holds for station 10001: its tanks' weight readings, whose changes are the
        // amounts (fill > 0, discharge < 0), and the weights its instruments report now.
        const ReadingHistory history(DbRows(server, ReadingHistory::Query(), {QStringLiteral("10001")}));
        // Discharge comes back negative and is negated here, so both amounts compare as positive
        // tons.
        const auto amountsOf = [&history](double from, double to) {
            const auto [fill, discharge] = history.Between(from, to);
            return QVariantList{fill, -discharge};
        };
        // Remaining is the sum of each tank's current weight, with negative weights counted as 0.
        const qint64 remaining =
            server
                .dbValue(QStringLiteral("SELECT SUM(MAX(CAST(u.weight AS INTEGER), 0)) FROM tanks t JOIN gps_units u"
                                        " ON u.gps_id = t.gps_id WHERE t.station_id = '10001'"))
                .toLongLong();
        QVERIFY(remaining > 0);

        auto *today = qobject_cast<TfrmntAmountTime *>(w.ViewAt(TfrmMateriel::ViewToday));
        QSignalSpy todayDone(today, &TStatisticsView::QueryFinished);
        today->Query();
        QVERIFY(todayDone.wait(20000));
        const double dayStart = DateTimeToDayNumber(QDateTime(clockDate, QTime(0, 0)));
        const QVariantList day = amountsOf(dayStart, dayStart + 1);
        // Guards against an empty day, on which every label comparison below would pass.
        QVERIFY(day.value(0).toLongLong() > 0 && day.value(1).toLongLong() > 0);
        QCOMPARE(today->lblFill->text(), QStringLiteral("今日投料:%1吨").arg(LabelTons(day.value(0).toLongLong())));
        QCOMPARE(today->lblDischarge->text(),
                 QStringLiteral("今日放料:%1吨").arg(LabelTons(day.value(1).toLongLong())));
        // The remaining label shows the instruments' current weights, not the day's balance.
        QCOMPARE(today->lblRemaining->text(), QStringLiteral("今日余料:%1吨").arg(LabelTons(remaining)));
        // Each hour's markers name that hour's amounts.
        qint64 hourFill[24] = {}, hourDischarge[24] = {};
        history.ForEachChange([&](const QString &, double time, qint64 amount) {
            if (time < dayStart || time >= dayStart + 1)
                return;
            // The day fraction times 24 is the hour; qBound keeps the index within 0..23.
            const int hour = qBound(0, int((time - dayStart) * 24), 23);
            (amount > 0 ? hourFill[hour] : hourDischarge[hour]) += amount;
        });
        for (int hour = 0; hour < 24; ++hour) {
            QCOMPARE(today->Markers()[hour]->toolTip(), LabelTons(hourFill[hour]));
            // Discharge markers start at index 25 and show the magnitude.
            QCOMPARE(today->Markers()[25 + hour]->toolTip(), LabelTons(-hourDischarge[hour]));
        }
        SaveShot(&w, QStringLiteral("stats_today"));

        w.SelectView(TfrmMateriel::ViewMonth);
        auto *month = qobject_cast<TfrmntMonth *>(w.ViewAt(TfrmMateriel::ViewMonth));
        QVERIFY(month);
        QSignalSpy monthDone(month, &TStatisticsView::QueryFinished);
        // Selecting the month view starts its query, so nothing needs to be called.
        QVERIFY(monthDone.wait(20000));
        // The twelve months of this year, added up.
        const int thisYear = clockDate.year();
        const QVariantList yearAmounts =
            amountsOf(DateTimeToDayNumber(QDateTime(QDate(thisYear, 1, 1), QTime(0, 0))),
                      DateTimeToDayNumber(QDateTime(QDate(thisYear + 1, 1, 1), QTime(0, 0))));
        // The year includes the clock's day, so its fill is at least that day's.
        QVERIFY(yearAmounts.value(0).toLongLong() >= day.value(0).toLongLong());
        QCOMPARE(month->lblFill->text(),
                 QStringLiteral("投料总量:%1吨").arg(LabelTons(yearAmounts.value(0).toLongLong())));
        QCOMPARE(month->lblDischarge->text(),
                 QStringLiteral("放料总量:%1吨").arg(LabelTons(yearAmounts.value(1).toLongLong())));
        SaveShot(&w, QStringLiteral("stats_month"));

        w.SelectView(TfrmMateriel::ViewYear);
        auto *year = qobject_cast<TframeStatisticsOfYear *>(w.ViewAt(TfrmMateriel::ViewYear));
        QSignalSpy yearDone(year, &TStatisticsView::QueryFinished);
        QVERIFY(yearDone.wait(20000));
        // One row per year, from 2019 to the clock's year inclusive.
        QCOMPARE(year->lvYear->topLevelItemCount(), clockDate.year() - 2019 + 1);
        QCOMPARE(year->lvYear->topLevelItem(0)->text(0), QStringLiteral("2019"));
        SaveShot(&w, QStringLiteral("stats_year"));

        // The site and tank lists from ten days back: part of the demo's 60 days of history.
        const QDate from = QDate::currentDate().addDays(-10);
        const double begin = DateTimeToDayNumber(QDateTime(from, QTime(0, 0)));
        const QString tankWeight =
            QStringLiteral("SELECT COALESCE(MAX(CAST(weight AS INTEGER), 0), 0) FROM gps_units WHERE gps_id = ?");
        // Every site, then the tanks of no site under "未分配工地", so that the totals cover the station.
        QList<QVariantList> sites = DbRows(
            server, QStringLiteral("SELECT site_id, name FROM sites WHERE station_id = '10001' ORDER BY data_id"));
        QVERIFY(sites.size() > 1);
        // Site id 0 gathers the tanks that belong to no site, under this label.
        sites << QVariantList{0, QStringLiteral("未分配工地")};
        QList<QStringList> siteRows;
        QList<QStringList> tankRows;
        qint64 fillSum = 0, dischargeSum = 0, remainingSum = 0;
        for (const QVariantList &siteRow : sites) {
            const QList<QVariantList> tanks =
                DbRows(server, QStringLiteral("SELECT name, gps_id FROM tanks WHERE site_id = ? ORDER BY gps_id"),
                       {siteRow[0]});
            // The unassigned bucket must hold tanks in the demo data; real sites may have none.
            QVERIFY(!tanks.isEmpty() || siteRow[0].toInt() != 0); // the demo has unassigned tanks
            // Each site first gets a header row with its name and tank count; the count stays
            // empty for a site without tanks.
            tankRows << QStringList{siteRow[1].toString(),
                                    tanks.isEmpty() ? QString() : QString::number(tanks.size()),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString()};
            qint64 siteFill = 0, siteDischarge = 0, siteRemaining = 0;
            for (const QVariantList &tank : tanks) {
                // A day number of 1e7 lies far beyond any reading, so the range is open at its
                // end.
                const auto [fill, discharge] = history.Between(begin, 1e7, tank[1].toString());
                const qint64 weight = server.dbValue(tankWeight, {tank[1]}).toLongLong();
                tankRows << QStringList{QString(),      QString(),           tank[0].toString(), tank[1].toString(),
                                        ListTons(fill), ListTons(discharge), ListTons(weight)};
                siteFill += fill;
                siteDischarge += discharge;
                siteRemaining += weight;
            }
            siteRows << QStringList{siteRow[1].toString(), ListTons(siteFill), ListTons(siteDischarge),
                                    ListTons(siteRemaining)};
            fillSum += siteFill;
            dischargeSum += siteDischarge;
            remainingSum += siteRemaining;
        }
        // The discharge sum is negative here; only the text shown loses the sign.
        QVERIFY(fillSum > 0 && dischargeSum < 0);
        QVERIFY(fillSum < history.Between(0, 1e7).first); // the range counts
        siteRows << QStringList{QStringLiteral("合计"), ListTons(fillSum), ListTons(dischargeSum),
                                ListTons(remainingSum)};
        // The tank list's total covers only tank rows, with its label in the fourth column.
        tankRows << QStringList{QString(),
                                QString(),
                                QString(),
                                QStringLiteral("合计(仅仓桶行)"),
                                ListTons(fillSum),
                                ListTons(dischargeSum),
                                ListTons(remainingSum)};

        w.SelectView(TfrmMateriel::ViewSite);
        auto *site = qobject_cast<TframeStatisticsConstruction *>(w.ViewAt(TfrmMateriel::ViewSite));
        site->dtpStart->setDate(from);
        // The end is one hour from now, so readings up to this moment are included.
        site->dtpEnd->setDateTime(QDateTime::currentDateTime().addSecs(3600));
        QSignalSpy siteDone(site, &TStatisticsView::QueryFinished);
        mousesim::Click(site->btnQuery);
        QVERIFY(siteDone.wait(20000));
        QCOMPARE(ListRows(site->lvData), siteRows);
        SaveShot(&w, QStringLiteral("stats_site"));

        w.SelectView(TfrmMateriel::ViewTank);
        auto *tank = qobject_cast<TframeStatisticsOfTank *>(w.ViewAt(TfrmMateriel::ViewTank));
        tank->dtpStart->setDate(from);
        tank->dtpEnd->setDateTime(QDateTime::currentDateTime().addSecs(3600));
        QSignalSpy tankDone(tank, &TStatisticsView::QueryFinished);
        mousesim::Click(tank->btnQuery);
        QVERIFY(tankDone.wait(20000));
        QCOMPARE(ListRows(tank->lvData), tankRows);
        // The title counts every entry of sites, the unassigned bucket included.
        QCOMPARE(tank->lblTitle->text(), QStringLiteral("各仓桶用料统计(%1个工地)").arg(sites.size()));
        SaveShot(&w, QStringLiteral("stats_tank"));

        // Back to an existing view: shown again, no new query.
        w.SelectView(TfrmMateriel::ViewYear);
        // Reselecting returns the same object: no new view and no second query.
        QCOMPARE(w.ViewAt(TfrmMateriel::ViewYear), year);
        QVERIFY(!year->QueryRunning());
        QVERIFY(year->isVisible());
        QVERIFY(!tank->isVisible());
        QCOMPARE(w.CaptionLabel()->text(), QStringLiteral("年产量统计"));
        // The year view finished exactly one query.
        QCOMPARE(yearDone.count(), 1);
    }

    // Closing the window while a query waits does not hang until the 80-second time-out.
    void closeDuringQuery()
    {
        // A peer that never answers keeps the tank query waiting.
        ScriptedPeer peer({ScriptedPeer::Stall()});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        QElapsedTimer clock;
        clock.start();
        {
            TfrmMateriel w;
            w.SelectView(TfrmMateriel::ViewTank);
            auto *tank = qobject_cast<TframeStatisticsOfTank *>(w.ViewAt(TfrmMateriel::ViewTank));
            tank->Query();
            // 300 ms for the query to be underway.
            QTest::qWait(300);
            QVERIFY(tank->QueryRunning());
        }
        // Destruction must return within 10 s, far short of the 80 s time-out.
        QVERIFY(clock.elapsed() < 10000);
    }
};

// A full application, since these tests build widgets.
QTEST_MAIN(TestStatsWindows)
#include "tst_stats_windows.moc"

/*
 * Runs the weight-curve dialog. It has two tabbed charts, one for weight change and one for
 * real-time weight, a start and an end date, and "确定". Query reads the active page, its chart and
 * the day range on the GUI thread. It then runs the matching server call on a worker thread and
 * copies the samples into a TCurveReply. FillChart draws that reply into the chart chosen when the
 * query began. m_running stops a second query while one is in progress.
 */
#include "stats/ui/frmCurveUnit.h"

#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "platform/Now.h"
#include "platform/ServerTask.h"
#include "stats/ui/T360Curve.h"
#include "stats/ui/TStatisticsView.h"

#include <QDateEdit>
#include <QLabel>
#include <QTabWidget>

namespace {
// Carries the server's count and a copy of its samples from the worker thread to the GUI thread.
struct TCurveReply
{
    qint32 Count = 0;
    std::vector<STWeightSample> Samples;
};
} // namespace

TfrmWeightCurve::TfrmWeightCurve(QWidget *parent, const QString &stationId, const QString &gpsNumber,
                                 const QString &tankName, std::shared_ptr<TSocketClientTool> socket)
    : TBorderlessDialog(parent, 753, 496, QStringLiteral("重量曲线")),
      m_server(std::make_shared<TGetWeightCurveFromServer>(std::move(socket))), m_stationId(stationId),
      m_gpsNumber(gpsNumber), m_tankName(tankName)
{
    PlaceCloseButton(width() - 28, 5);
    lblTitle = new QLabel(this);
    lblTitle->setGeometry(120, 6, width() - 240, 22);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setFont(UiFont(15));
    QPalette p = lblTitle->palette();
    p.setColor(QPalette::WindowText, Light);
    lblTitle->setPalette(p);

    pcCurve = new QTabWidget(this);
    pcCurve->setGeometry(10, 40, 733, 360);
    const QString pages[] = {QStringLiteral("重量变化曲线"), QStringLiteral("实时重量曲线")};
    for (int i = 0; i < 2; ++i) {
        auto *page = new QWidget;
        auto *chart = new T360Curve(page);
        // Page index 0 is the change chart and index 1 the real-time chart. The index doubles as
        // the mode flag and selects the member pointer.
        chart->SetRealtimeMode(i);
        chart->SetChartBounds(0, 0, 729, 326);
        (i == 0 ? m_changeChart : m_realtimeChart) = chart;
        pcCurve->addTab(page, pages[i]);
    }
    connect(pcCurve, &QTabWidget::currentChanged, this, [this](int page) { lblTitle->setText(PageTitle(page)); });

    MakeStatsLabel(this, QStringLiteral("起始时间:"), 20, 420, 70, 22);
    dtpStart = new QDateEdit(Now().date(), this);
    dtpStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpStart->setCalendarPopup(true);
    dtpStart->setGeometry(92, 418, 130, 26);
    MakeStatsLabel(this, QStringLiteral("结束时间:"), 250, 420, 70, 22);
    dtpEnd = new QDateEdit(Now().date(), this);
    dtpEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpEnd->setCalendarPopup(true);
    dtpEnd->setGeometry(322, 418, 130, 26);
    btnOk = MakeStatsButton(this, QStringLiteral("确定"), 490, 418, 121, 26);
    connect(btnOk, &TDrawnControl::Click, this, [this](TDrawnControl *) { Query(); });
}

TfrmWeightCurve::~TfrmWeightCurve() = default;

QString TfrmWeightCurve::PageTitle(int page) const
{
    return QStringLiteral("(") + m_tankName +
           (page == 0 ? QStringLiteral(")重量变化趋势图") : QStringLiteral(")实时重量曲线图"));
}

// Each time the dialog is shown, the title is reset to the first page's title and both dates to
// today.
void TfrmWeightCurve::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    lblTitle->setText(PageTitle(0));
    dtpStart->setDate(Now().date());
    dtpEnd->setDate(Now().date());
}

void TfrmWeightCurve::Query()
{
    if (m_running)
        return;
    const int page = pcCurve->currentIndex();
    T360Curve *chart = Chart(page);
    // The capacity is read on the GUI thread and passed to the worker by value.
    const qint32 capacity = chart->PointCapacity();
    const double start = DateTimeToDayNumber(QDateTime(dtpStart->date(), QTime(0, 0, 0)));
    // The end date is taken to 23:59:59, so equal start and end dates cover that whole day.
    const double end = DateTimeToDayNumber(QDateTime(dtpEnd->date(), QTime(23, 59, 59)));
    std::shared_ptr<TGetWeightCurveFromServer> server = m_server;
    // Copied here so the worker never reads the dialog's members.
    const QString station = m_stationId, gps = m_gpsNumber;
    m_running = true;
    RunServerTask<TCurveReply>(
        this,
        [=](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            TCurveReply reply;
            reply.Count = page == 0 ? server->QueryChangeCurve(capacity, start, end, station, gps)
                                    : server->QueryRealtimeCurve(capacity, start, end, station, gps);
            // Only a positive count copies samples. A count of 0 or less leaves the sample list
            // empty.
            if (reply.Count > 0)
                reply.Samples.assign(server->Samples(), server->Samples() + reply.Count);
            return reply;
        },
        [this, chart](TCurveReply reply) {
            m_running = false;
            FillChart(chart, reply.Samples, reply.Count);
            emit QueryFinished();
        },
        TaskOptions{{}, QStringLiteral("重量曲线查询")});
}

void TfrmWeightCurve::FillChart(T360Curve *chart, const std::vector<STWeightSample> &samples, qint32 count)
{
    if (count == 0) {
        ShowInformation(this, QStringLiteral("没有查找到数据"));
        return;
    }
    // A negative count draws nothing. Otherwise the count is clamped to the samples present. For
    // example, a count of 5 with 3 samples draws 3 points.
    const size_t n = count > 0 ? std::min(size_t(count), samples.size()) : 0;
    std::vector<qint32> values;
    values.reserve(n);
    for (size_t i = 0; i < n; ++i)
        values.push_back(samples[i].value);
    // The chart is cleared only after the empty-reply check, so a count of 0 keeps the old curve.
    chart->ClearPoints();
    const TCurveFigures f = CurveFigures(values);
    chart->BeginSeries(f.FillCount, f.DischargeCount, f.Scale, f.FillMax, f.DischargeMax);
    for (size_t i = 0; i < n; ++i) {
        const double time = samples[i].time;
        // Each point is labelled with its weight as text, placed at its index and tagged with its
        // sample time.
        chart->AddPoint(QString::number(values[i]), int(i), time);
    }
    chart->SetTotals(f.FillSum, f.DischargeSum);
    chart->SavePicture();
}

/*
 * Modal window that edits the dispatch settings, plans in a background task, lists each truck's
 * runs and the unserved tanks, and marks runs dispatched or exports the plan. Replan is the hub:
 * it rebuilds m_tanks, settles the caller's dispatched list, and hands copies of the inputs to the
 * task, whose result Show puts into m_plan and both lists. The dispatched vector belongs to the
 * caller, so marks outlive the window. Replan runs at construction, after 计划, after 已派出 and on
 * each ForecastsChanged from the book.
 */
#include "dispatch/ui/TfrmDispatchPlan.h"

#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "devices/DeviceRows.h"
#include "devices/ui/DeviceUi.h"
#include "dispatch/DispatchStore.h"
#include "dispatch/DispatchTanks.h"
#include "forecast/TForecastBook.h"
#include "platform/Desktop.h"
#include "platform/Now.h"
#include "stats/StatisticsExport.h"
#include "stats/XlsWriter.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <cmath>

namespace {
const QColor EvenRow(132, 205, 255);
const QColor LateColour(200, 30, 30);
// Only run rows carry this role; truck rows leave it unset, which is how btnDispatchedClick turns
// a truck row away.
constexpr int RunRole = Qt::UserRole + 1; // index of the run in the plan shown, on run rows

QSpinBox *Spin(QWidget *owner, int low, int high, int step, int x, int y, int w)
{
    auto *s = new QSpinBox(owner);
    s->setRange(low, high);
    s->setSingleStep(step);
    s->setGeometry(x, y, w, 24);
    return s;
}

// One decimal is enough for the speed and road-factor steps of 5 and 0.1.
QDoubleSpinBox *DoubleSpin(QWidget *owner, double low, double high, double step, int x, int y, int w)
{
    auto *s = new QDoubleSpinBox(owner);
    s->setRange(low, high);
    s->setSingleStep(step);
    s->setDecimals(1);
    s->setGeometry(x, y, w, 24);
    return s;
}

// Same text as the sheet's margin column: a stop that arrives 1 hour 20 minutes after its deadline
// reads 迟到1小时20分.
QString Margin(const STDispatchStop &s)
{
    const double h = s.MarginLeftHours();
    return h < 0 ? QStringLiteral("迟到") + DispatchDurationText(-h) : DispatchDurationText(h);
}
} // namespace

TfrmDispatchPlan::TfrmDispatchPlan(QWidget *owner, const TStationModel &station, TForecastBook &book,
                                   std::vector<STDispatchRun> &dispatched)
    : TBorderlessDialog(owner, WindowWidth, WindowHeight, QStringLiteral("派车计划")), m_station(station), m_book(&book),
      m_dispatched(dispatched)
{
    setWindowTitle(QStringLiteral("派车计划"));
    // False when no station was ever saved. Replan then plans nothing until 计划 is pressed with a
    // valid position.
    m_stationKnown = ReadDispatchSettings(m_settings);

    // The inputs, two rows under the strip.
    int y = 40;
    MakeDeviceLabel(this, QStringLiteral("搅拌站位置:"), 8, y, 80, 24);
    edtStation = new QLineEdit(this);
    edtStation->setGeometry(88, y, 170, 24);
    edtStation->setPlaceholderText(QStringLiteral("纬度,经度"));
    MakeDeviceLabel(this, QStringLiteral("车辆:"), 268, y, 40, 24);
    spnTrucks = Spin(this, 1, 500, 1, 308, y, 60);
    MakeDeviceLabel(this, QStringLiteral("载重(kg):"), 378, y, 66, 24);
    spnPayload = Spin(this, 1000, 100000, 1000, 444, y, 80);
    MakeDeviceLabel(this, QStringLiteral("车速(km/h):"), 534, y, 76, 24);
    spnSpeed = DoubleSpin(this, 5, 150, 5, 610, y, 64);
    MakeDeviceLabel(this, QStringLiteral("道路系数:"), 684, y, 64, 24);
    spnRoad = DoubleSpin(this, 1, 5, 0.1, 748, y, 56);
    y = 70;
    MakeDeviceLabel(this, QStringLiteral("装料(分):"), 8, y, 80, 24);
    spnLoading = Spin(this, 0, 600, 5, 88, y, 60);
    MakeDeviceLabel(this, QStringLiteral("卸料(分/罐):"), 158, y, 84, 24);
    spnDischarge = Spin(this, 0, 600, 5, 242, y, 60);
    MakeDeviceLabel(this, QStringLiteral("安全余量(分):"), 312, y, 90, 24);
    spnMargin = Spin(this, 0, 1440, 10, 402, y, 64);
    MakeDeviceLabel(this, QStringLiteral("计划(小时):"), 476, y, 76, 24);
    spnHorizon = Spin(this, 1, 168, 1, 552, y, 56);
    MakeDeviceLabel(this, QStringLiteral("默认容量(kg):"), 618, y, 92, 24);
    spnCapacity = Spin(this, 1000, 200000, 1000, 710, y, 94);
    btnPlan = MakeDeviceButton(this, QStringLiteral("计划"), 870, 40, 121, 26);

    // An unknown station leaves the field empty, so the 纬度,经度 placeholder shows.
    if (m_stationKnown)
        edtStation->setText(
            QStringLiteral("%1,%2").arg(m_settings.StationLat, 0, 'f', 6).arg(m_settings.StationLng, 0, 'f', 6));
    spnTrucks->setValue(m_settings.Trucks);
    spnPayload->setValue(m_settings.PayloadKg);
    spnSpeed->setValue(m_settings.SpeedKmh);
    spnRoad->setValue(m_settings.RoadFactor);
    // Minutes and hours are truncated to fit the integer spin boxes, so a stored 30.5 shows as 30.
    // Pressing 计划 then saves the truncated value.
    spnLoading->setValue(int(m_settings.LoadingMinutes));
    spnDischarge->setValue(int(m_settings.DischargeMinutes));
    spnMargin->setValue(int(m_settings.MarginMinutes));
    spnHorizon->setValue(int(m_settings.HorizonHours));
    spnCapacity->setValue(m_settings.DefaultCapacityKg);

    lvRuns = MakeDeviceList(this,
                            {QStringLiteral("车辆/出发"), QStringLiteral("返回"), QStringLiteral("工地"),
                             QStringLiteral("砂浆罐"), QStringLiteral("到达"), QStringLiteral("装载(kg)"),
                             QStringLiteral("载重比"), QStringLiteral("余量"), QStringLiteral("状态")},
                            {135, 100, 150, 110, 100, 80, 70, 100, 90}, 2, 100, WindowWidth - 4, 330);
    // Truck rows are the roots; run rows are their children.
    lvRuns->setRootIsDecorated(true);
    MakeDeviceLabel(this, QStringLiteral("未派车:"), 8, 434, 80, 22);
    lvUnserved = MakeDeviceList(this,
                                {QStringLiteral("GPS编号"), QStringLiteral("砂浆罐"), QStringLiteral("工地"),
                                 QStringLiteral("原因"), QStringLiteral("预计缺料")},
                                {100, 150, 200, 200, 150}, 2, 458, WindowWidth - 4, 126);
    lblFewest = MakeDeviceLabel(this, QString(), 10, WindowHeight - 44, 200, 26);
    lblTip = MakeDeviceLabel(this, QString(), 215, WindowHeight - 44, 390, 26);
    btnDispatched = MakeDeviceButton(this, QStringLiteral("已派出"), 615, WindowHeight - 44, 121);
    btnExport = MakeDeviceButton(this, QStringLiteral("导出"), 745, WindowHeight - 44, 121);
    btnExit = MakeDeviceButton(this, QStringLiteral("退出"), 875, WindowHeight - 44, 121);

    connect(btnPlan, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnPlanClick(); });
    connect(btnDispatched, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnDispatchedClick(); });
    connect(btnExport, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnExportClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
    // New forecasts re-plan while the window is open.
    connect(&book, &TForecastBook::ForecastsChanged, this, &TfrmDispatchPlan::Replan);
    Replan();
}

void TfrmDispatchPlan::Run(QWidget *owner, const TStationModel &station, TForecastBook &book,
                           std::vector<STDispatchRun> &dispatched)
{
    // exec blocks until the window closes, so the dispatched reference only has to outlive this
    // call.
    TfrmDispatchPlan window(owner, station, book, dispatched);
    window.exec();
}

bool TfrmDispatchPlan::btnPlanClick()
{
    // The text must split into exactly two numbers: "30.5, 114.3" is taken, while "30.5" or
    // "30.5,114.3,0" is not.
    const QStringList parts = edtStation->text().split(QLatin1Char(','));
    bool latOk = false, lngOk = false;
    const double lat = parts.size() == 2 ? parts[0].trimmed().toDouble(&latOk) : 0;
    const double lng = parts.size() == 2 ? parts[1].trimmed().toDouble(&lngOk) : 0;
    if (!latOk || !lngOk || std::abs(lat) > 90 || std::abs(lng) > 180) {
        lblTip->setText(QStringLiteral("提示:请输入搅拌站位置(纬度,经度)"));
        edtStation->setFocus();
        return false;
    }
    // The spin values are copied in and saved only after a valid position. A failed save is not
    // reported, and the plan still runs.
    m_settings.StationLat = lat;
    m_settings.StationLng = lng;
    m_settings.Trucks = spnTrucks->value();
    m_settings.PayloadKg = spnPayload->value();
    m_settings.SpeedKmh = spnSpeed->value();
    m_settings.RoadFactor = spnRoad->value();
    m_settings.LoadingMinutes = spnLoading->value();
    m_settings.DischargeMinutes = spnDischarge->value();
    m_settings.MarginMinutes = spnMargin->value();
    m_settings.HorizonHours = spnHorizon->value();
    m_settings.DefaultCapacityKg = spnCapacity->value();
    m_stationKnown = true;
    WriteDispatchSettings(m_settings);
    Replan();
    return true;
}

void TfrmDispatchPlan::Replan()
{
    if (!m_book)
        return;
    if (!m_stationKnown) {
        // No guess at the station's position: nothing is planned until it is entered.
        lblTip->setText(QStringLiteral("提示:请输入搅拌站位置(纬度,经度)后按\"计划\""));
        edtStation->setFocus();
        return;
    }
    // The inputs are read here, on the GUI thread; the worker gets copies.
    const double now = m_book->Now();
    // m_tanks is kept because btnDispatchedClick notes its weights, so a mark records the weights
    // the shown plan was made from.
    m_tanks = DispatchTanksOf(m_station, *m_book, m_settings.DefaultCapacityKg);
    // Settling first keeps runs whose refills already show out of the fixed runs passed to the
    // planner.
    SettleDispatched(m_dispatched, m_tanks, now, m_book->Params().RefillRiseKg);
    m_task.Cancel();
    m_running = true;
    lblTip->setText(QStringLiteral("提示:正在计划..."));
    auto settings = m_settings;
    auto tanks = m_tanks;
    auto fixed = m_dispatched;
    m_task = RunServerTask<STDispatchPlan>(
        this, [settings, tanks, fixed, now](TaskCancel &) { return PlanDispatch(settings, tanks, fixed, now); },
        [this](STDispatchPlan plan) {
            m_running = false;
            Show(std::move(plan));
        },
        TaskOptions{{}, QStringLiteral("派车计划")});
}

void TfrmDispatchPlan::Show(STDispatchPlan plan)
{
    m_plan = std::move(plan);
    const double now = m_plan.Now;
    lvRuns->clear();
    lvUnserved->clear();
    // Every truck from 0 to Trucks-1 gets a row: idle ones show 空闲, the others their run count,
    // such as 2趟.
    for (int truck = 0; truck < m_plan.Trucks; ++truck) {
        const auto runs = m_plan.RunsOf(truck);
        auto *top = new QTreeWidgetItem(lvRuns, {QStringLiteral("车%1").arg(truck + 1)});
        top->setText(2, runs.empty() ? QStringLiteral("空闲") : QStringLiteral("%1趟").arg(runs.size()));
        for (const STDispatchRun *r : runs) {
            QStringList sites, tanks, arrivals, margins;
            bool late = false;
            for (const STDispatchStop &s : r->Stops) {
                // Each site is listed once, while tanks, arrivals and margins are listed per stop
                // in stop order; all are joined with '/'.
                if (!sites.contains(s.Site))
                    sites << s.Site;
                tanks << s.TankName;
                arrivals << DispatchTimeText(s.Arrival, now);
                margins << Margin(s);
                // Stops already done never make a run late. The 1e-9 day tolerance, under a
                // millisecond, keeps an arrival equal to its deadline on time.
                late = late || (!s.Done && s.Arrival > s.Deadline + 1e-9);
            }
            auto *item = new QTreeWidgetItem(
                top, {DispatchTimeText(r->Depart, now), DispatchTimeText(r->Return, now), sites.join(QLatin1Char('/')),
                      tanks.join(QLatin1Char('/')), arrivals.join(QLatin1Char('/')), QString::number(r->LoadKg()),
                      QStringLiteral("%1%").arg(std::lround(r->PayloadShare(m_settings.PayloadKg) * 100)),
                      margins.join(QLatin1Char('/')),
                      r->Fixed ? QStringLiteral("已派出") : (late ? QStringLiteral("来不及") : QString())});
            item->setData(0, RunRole, int(r - m_plan.Runs.data()));
            QString tip;
            for (const STDispatchStop &s : r->Stops)
                tip += QStringLiteral("%1 %2 %3 到达%4 装载%5kg\n")
                           .arg(s.Site, s.TankName, s.GpsId, DispatchTimeText(s.Arrival, now))
                           .arg(s.LoadKg);
            for (int c = 0; c < lvRuns->columnCount(); ++c)
                item->setToolTip(c, tip.trimmed());
            if (late)
                for (int c = 0; c < lvRuns->columnCount(); ++c)
                    item->setForeground(c, LateColour);
            // Load and payload share are numbers, so they align right.
            for (int c : {5, 6})
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
        // Only the truck rows alternate colour; run rows keep the list's own background.
        const QBrush background = truck % 2 == 0 ? QBrush(EvenRow) : QBrush(Qt::white);
        for (int c = 0; c < lvRuns->columnCount(); ++c)
            top->setBackground(c, background);
    }
    lvRuns->expandAll();
    for (const STUnserved &u : m_plan.Unserved) {
        auto *item = new QTreeWidgetItem(
            lvUnserved, {u.GpsId, u.TankName, u.Site, u.Text(),
                         u.Reason == TUnservedReason::Late ? DispatchTimeText(u.ShortageAt, now) : QString()});
        for (int c = 0; c < lvUnserved->columnCount(); ++c)
            item->setForeground(c, LateColour);
    }
    // A FewestTrucks of -1 means not worked out and leaves the label empty.
    lblFewest->setText(m_plan.FewestTrucks >= 0 ? QStringLiteral("最少需要%1辆车").arg(m_plan.FewestTrucks)
                                                : QString());
    SetCaption(QStringLiteral("派车计划(%1趟)").arg(m_plan.Runs.size()));
    setWindowTitle(QStringLiteral("派车计划"));
    lblTip->setText(QString());
    // PlanShown fires only after both lists are filled.
    emit PlanShown();
}

bool TfrmDispatchPlan::btnDispatchedClick()
{
    const QTreeWidgetItem *item = lvRuns->currentItem();
    // An empty selection or a truck row has no RunRole, so the user gets the tip.
    if (!item || !item->data(0, RunRole).isValid()) {
        lblTip->setText(QStringLiteral("提示:请先选择一趟车"));
        return false;
    }
    const int index = item->data(0, RunRole).toInt();
    // The index is checked against the current plan. A run already dispatched is ignored without a
    // tip, so it cannot be added twice.
    if (index < 0 || size_t(index) >= m_plan.Runs.size() || m_plan.Runs[size_t(index)].Fixed)
        return false;
    // The marked run joins the caller's list. The replan treats it as fixed, keeping its truck
    // busy until it returns.
    m_dispatched.push_back(MarkDispatched(m_plan.Runs[size_t(index)], m_tanks));
    Replan();
    return true;
}

QString TfrmDispatchPlan::btnExportClick()
{
    ShowInformation(this, ExportNoticeText());
    const QString folder = DesktopFolder();
    QDir().mkpath(folder); // a fresh account may have no desktop folder yet
    // The file name comes from the desktop folder and the current time. The path is returned
    // whether or not the save succeeds.
    const QString path = ExportFilePath(folder, Now());
    TXlsWorkbook book;
    // Exports m_plan as last shown, with the settings last applied by 计划, not any unsaved spin-box
    // values.
    WriteDispatchSheet(*book.Sheet(0), m_plan, m_settings);
    lblTip->setText(book.Save(path) ? ExportDoneTip(path) : ExportFailedTip(path));
    return path;
}

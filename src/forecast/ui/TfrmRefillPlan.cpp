/*
 * Shows the refill plan as a modal list of the station's plan rows, filtered by how soon each tank
 * runs short, and exports the shown rows to a spreadsheet on the desktop. Rebuild runs at
 * construction, on every filter change and on every ForecastsChanged, and each time remakes
 * m_shown and the list from scratch. The export writes exactly m_shown.
 */
#include "forecast/ui/TfrmRefillPlan.h"

#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "devices/DeviceRows.h"
#include "devices/ui/DeviceUi.h"
#include "forecast/TForecastBook.h"
#include "platform/Desktop.h"
#include "platform/Now.h"
#include "stats/StatisticsExport.h"
#include "stats/XlsWriter.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>

namespace {
const QColor EvenRow(132, 205, 255);
const QColor SoonColour(200, 30, 30);
} // namespace

TfrmRefillPlan::TfrmRefillPlan(QWidget *owner, const TStationModel &station, TForecastBook &book)
    : TBorderlessDialog(owner, WindowWidth, WindowHeight, QStringLiteral("补料计划")), m_station(station), m_book(&book)
{
    setWindowTitle(QStringLiteral("补料计划"));
    lvPlan = MakeDeviceList(this, PlanHeaders(), {150, 110, 70, 90, 100, 90, 150, 110}, 2, 38, WindowWidth - 4,
                            WindowHeight - 38 - 52);
    MakeDeviceLabel(this, QStringLiteral("预计缺料:"), 10, WindowHeight - 42, 80, 26);
    cbbFilter = new QComboBox(this);
    cbbFilter->setGeometry(92, WindowHeight - 42, 110, 26);
    cbbFilter->addItems(FilterItems());
    lblTip = MakeDeviceLabel(this, QString(), 215, WindowHeight - 42, 480, 26);
    btnExport = MakeDeviceButton(this, QStringLiteral("导出"), 705, WindowHeight - 42);
    btnExit = MakeDeviceButton(this, QStringLiteral("退出"), 832, WindowHeight - 42);
    // Rebuild casts the combo index to TPlanFilter, so the order of FilterItems must match that
    // enum's values.
    connect(cbbFilter, &QComboBox::currentIndexChanged, this, &TfrmRefillPlan::Rebuild);
    connect(btnExport, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnExportClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
    // this is the connection's context, so the rebuilds stop once the window is destroyed.
    connect(&book, &TForecastBook::ForecastsChanged, this, &TfrmRefillPlan::Rebuild);
    Rebuild();
}

void TfrmRefillPlan::Run(QWidget *owner, const TStationModel &station, TForecastBook &book)
{
    // The window lives on the stack and runs modally; Run returns when it closes.
    TfrmRefillPlan window(owner, station, book);
    window.exec();
}

QStringList TfrmRefillPlan::FilterItems()
{
    return {QStringLiteral("全部"), QStringLiteral("今天"), QStringLiteral("明天"), QStringLiteral("3天内")};
}

void TfrmRefillPlan::Rebuild()
{
    m_shown.clear();
    lvPlan->clear();
    if (!m_book)
        return;
    const double now = m_book->Now();
    // currentIndex is -1 when nothing is selected. It is clamped to 0, the first filter.
    const auto filter = TPlanFilter(std::max(0, cbbFilter->currentIndex()));
    // Matching rows are moved into m_shown; the others are dropped.
    for (STPlanRow &r : PlanRowsOf(m_station, *m_book)) {
        if (PlanRowMatches(r, filter, now))
            m_shown.push_back(std::move(r));
    }
    for (const STPlanRow &r : m_shown) {
        const TForecast &f = r.Forecast;
        QString weight = PlanWeightText(r.Weight);
        auto *item = new QTreeWidgetItem(lvPlan, {r.SiteName, r.TankName, r.GpsId, r.Material, weight, PlanRateText(f),
                                                  PlanTimeText(f, now), ForecastText(f, now)});
        // Index of the item just added, used to alternate the background: even rows blue, odd rows
        // white.
        const int index = lvPlan->topLevelItemCount() - 1;
        const QBrush background = index % 2 == 0 ? QBrush(EvenRow) : QBrush(Qt::white);
        for (int c = 0; c < lvPlan->columnCount(); ++c)
            item->setBackground(c, background);
        // Columns 4 and 5 hold the weight and rate texts, in the order the item was built.
        for (int c : {4, 5})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // A tank is soon when it is already short or its time forecast is under 24 hours. Example:
        // 23.5 hours left turns columns 6 and 7 red; 24.0 does not.
        const bool soon = f.Kind == TForecastKind::AlreadyShort || (f.HasTime() && f.HoursLeft(now) < 24);
        if (soon) {
            item->setForeground(6, SoonColour);
            item->setForeground(7, SoonColour);
        }
        if (f.Kind == TForecastKind::NoData)
            item->setToolTip(7, QStringLiteral("样本%1个,不足以估算消耗速度").arg(f.Samples));
    }
    SetCaption(QStringLiteral("补料计划(%1)").arg(m_shown.size()));
    setWindowTitle(QStringLiteral("补料计划"));
    // The tip counts tanks still waiting for history and is refreshed on every rebuild.
    const int waiting = int(m_book->TanksWantingHistory().size());
    lblTip->setText(waiting > 0 ? QStringLiteral("提示:正在读取%1个砂浆罐的历史重量").arg(waiting) : QString());
}

QString TfrmRefillPlan::btnExportClick()
{
    ShowInformation(this, ExportNoticeText());
    const QString folder = DesktopFolder();
    QDir().mkpath(folder); // a fresh account may have no desktop folder yet
    const QString path = ExportFilePath(folder, Now());
    TXlsWorkbook book;
    // Exports the rows as filtered on screen, at the book's time, or at 0 without a book.
    WritePlanSheet(*book.Sheet(0), m_shown, m_book ? m_book->Now() : 0);
    // The outcome goes to the tip label, and the path is returned either way.
    lblTip->setText(book.Save(path) ? ExportDoneTip(path) : ExportFailedTip(path));
    return path;
}

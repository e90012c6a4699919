/*
 * Builds the year, construction-site and tank list views of the statistics window. Each view
 * creates its widgets in its constructor and fetches rows through the base class's RunQuery, which
 * does the server call on a worker thread and fills the list on the GUI thread. The year view
 * queries once at construction. The site and tank views share TStatisticsRangeView: "查询" calls the
 * subclass's Query, which stores the records it received, and "导出" writes those stored records
 * through the subclass's WriteWorkbook.
 */
#include "stats/ui/TStatisticsListViews.h"

#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "platform/Desktop.h"
#include "platform/Now.h"
#include "stats/StatisticsExport.h"
#include "stats/StatisticsTables.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

namespace {
// A flat, single-selection tree used as a table. Widths are applied by index, so columns beyond
// the widths list keep Qt's default width.
QTreeWidget *MakeList(QWidget *owner, const QStringList &headers, const QList<int> &widths, int x, int y, int w, int h)
{
    auto *list = new QTreeWidget(owner);
    list->setGeometry(x, y, w, h);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < widths.size(); ++c)
        list->setColumnWidth(c, widths[c]);
    return list;
}

// A full-width centred title strip along the top of the view, in the same blue as the view
// buttons' text.
QLabel *MakeTitle(QWidget *owner, const QString &text)
{
    QLabel *title = MakeStatsLabel(owner, text, 0, 4, TStatisticsView::ViewWidth, 30);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(UiFont(18));
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, QColor(48, 133, 197));
    title->setPalette(p);
    return title;
}
} // namespace

TframeStatisticsOfYear::TframeStatisticsOfYear(QWidget *parent, std::shared_ptr<TSocketClientTool> socket)
    : TStatisticsView(parent, std::move(socket))
{
    lblTitle = MakeTitle(this, QStringLiteral("历年用料量统计"));
    lvYear = MakeList(this, {QStringLiteral("年份"), QStringLiteral("充料量(吨)"), QStringLiteral("放料量(吨)")},
                      {200, 200, 200}, 10, 40, ViewWidth - 20, 400);
    // The year range runs from 2019 to the current year, read once when the view is built.
    const int lastYear = Now().date().year();
    // The ring flag is false, so this query runs without the busy ring.
    RunQuery<std::vector<STStatisticsOfYear>>(
        false, [lastYear](TStatisticsSocketServer &server) { return server.QueryYearStatistics(2019, lastYear); },
        [this](std::vector<STStatisticsOfYear> records) {
            for (const QStringList &row : YearStatisticsRows(records))
                new QTreeWidgetItem(lvYear, row);
        });
}

// Lays out the shared bottom row: the two date pickers, then "查询" and "导出" at the right.
TStatisticsRangeView::TStatisticsRangeView(QWidget *parent, std::shared_ptr<TSocketClientTool> socket,
                                           const QString &title)
    : TStatisticsView(parent, std::move(socket))
{
    lblTitle = MakeTitle(this, title);
    MakeStatsLabel(this, QStringLiteral("日期:从"), 20, 448, 60, 22);
    // The start picker begins at today 00:00 and the end picker at the current moment, so a first
    // query covers today up to now.
    dtpStart = new QDateTimeEdit(QDateTime(Now().date(), QTime(0, 0)), this);
    dtpStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpStart->setCalendarPopup(true);
    dtpStart->setGeometry(80, 446, 130, 26);
    MakeStatsLabel(this, QStringLiteral("至"), 220, 448, 20, 22);
    dtpEnd = new QDateTimeEdit(Now(), this);
    dtpEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpEnd->setCalendarPopup(true);
    dtpEnd->setGeometry(245, 446, 130, 26);
    btnQuery = MakeStatsButton(this, QStringLiteral("查询"), 638, 445, 150, 26);
    btnExport = MakeStatsButton(this, QStringLiteral("导出"), 795, 445, 150, 26);
    connect(btnQuery, &TDrawnControl::Click, this, [this] { Query(); });
    connect(btnExport, &TDrawnControl::Click, this, [this] { ExportToDesktop(); });
}

// Forces 00:00 onto the picked date, so the start always covers the whole of its first day.
double TStatisticsRangeView::StartDay() const
{
    return DateTimeToDayNumber(QDateTime(dtpStart->date(), QTime(0, 0)));
}

// Uses the full date-time. The time of day is whatever the picker holds, which is first set to the
// moment the view was created.
double TStatisticsRangeView::EndDay() const
{
    return DateTimeToDayNumber(dtpEnd->dateTime());
}

// Shows the notice first, then names the file from the desktop folder and the current time. The
// path is returned even when writing failed.
QString TStatisticsRangeView::ExportToDesktop()
{
    ShowInformation(this, ExportNoticeText());
    const QString path = ExportFilePath(DesktopFolder(), Now());
    // WriteWorkbook is the subclass's and writes the records from its last finished query.
    ShowInformation(this, WriteWorkbook(path) ? ExportDoneText(path) : ExportFailedText(path));
    return path;
}

void TStatisticsRangeView::FillList(const QList<QStringList> &rows)
{
    lvData->clear();
    for (const QStringList &row : rows)
        new QTreeWidgetItem(lvData, row);
}

TframeStatisticsConstruction::TframeStatisticsConstruction(QWidget *parent, std::shared_ptr<TSocketClientTool> socket)
    : TStatisticsRangeView(parent, std::move(socket), QStringLiteral("各工地用料量统计"))
{
    lvData = MakeList(this,
                      {QStringLiteral("工地名称"), QStringLiteral("充料量(吨)"), QStringLiteral("放料量(吨)"),
                       QStringLiteral("罐内余料(吨)")},
                      {200, 150, 150, 150}, 10, 40, ViewWidth - 20, 395);
}

// Checks for a running query before clearing, so a second click does not wipe the list a running
// query is about to fill.
void TframeStatisticsConstruction::Query()
{
    if (QueryRunning())
        return;
    lvData->clear();
    const double start = StartDay(), end = EndDay();
    RunQuery<std::vector<STStatisticsOfConstruction>>(
        true, [start, end](TStatisticsSocketServer &server) { return server.QuerySiteStatistics(start, end); },
        [this](std::vector<STStatisticsOfConstruction> records) {
            // The records are kept before the rows are built, so a later export writes exactly
            // what the list shows.
            m_records = std::move(records);
            FillList(SiteStatisticsRows(m_records));
        });
}

bool TframeStatisticsConstruction::WriteWorkbook(const QString &path) const
{
    TXlsWorkbook book(0);
    WriteSiteStatisticsSheet(book, m_records);
    return SaveExport(book, path);
}

TframeStatisticsOfTank::TframeStatisticsOfTank(QWidget *parent, std::shared_ptr<TSocketClientTool> socket)
    : TStatisticsRangeView(parent, std::move(socket), QStringLiteral("各仓桶用料量统计"))
{
    lvData = MakeList(this,
                      {QStringLiteral("工地名称"), QStringLiteral("仓桶数量"), QStringLiteral("仓桶号"),
                       QStringLiteral("GPSID"), QStringLiteral("充料量(吨)"), QStringLiteral("放料量(吨)"),
                       QStringLiteral("罐内余料(吨)")},
                      {200, 80, 190, 80, 120, 120, 120}, 10, 40, ViewWidth - 20, 395);
}

void TframeStatisticsOfTank::Query()
{
    if (QueryRunning())
        return;
    // Follows the same order as the site view's Query: guard, clear, range, then query with the
    // ring.
    lvData->clear();
    const double start = StartDay(), end = EndDay();
    RunQuery<std::vector<STStatisticsOfTank>>(
        true, [start, end](TStatisticsSocketServer &server) { return server.QueryTankStatistics(start, end); },
        [this](std::vector<STStatisticsOfTank> records) {
            m_records = std::move(records);
            const TTankStatisticsTable table = TankStatisticsRows(m_records);
            FillList(table.Rows);
            // The title is rebuilt from the number of sites counted while building the rows.
            lblTitle->setText(TankStatisticsTitle(table.SiteCount));
        });
}

bool TframeStatisticsOfTank::WriteWorkbook(const QString &path) const
{
    TXlsWorkbook book(0);
    WriteTankStatisticsSheet(book, m_records);
    return SaveExport(book, path);
}

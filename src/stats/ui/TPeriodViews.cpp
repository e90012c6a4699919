/*
 * Shows day and month statistics as charts. TPeriodView builds the header labels, a TPeriodChart,
 * nine Y-axis labels, slot numbers, a legend, a date picker and an OK button that calls the
 * subclass's Query. Query hands a lambda to RunQuery; the returned record goes to ShowRecord,
 * which copies its fill and discharge arrays out with Values. SetFigures then computes figures and
 * scale, relabels the axis and passes magnitudes to the chart. TPeriodChart draws lines for the
 * day view and bars for the month view. TfrmntAmountTime adds hover markers, and TfrmntMonth
 * queries as soon as it is built.
 */
#include "stats/ui/TPeriodViews.h"

#include "controls/Fonts.h"
#include "controls/GdiPlusPainter.h"
#include "controls/T360Button.h"
#include "net/DayNumber.h"
#include "platform/Now.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPainter>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {
const QColor Accent(48, 133, 197);
const QColor FillLine = WinColor(9199615);
const QColor Green = WinColor(45627);

void Colour(QLabel *label, const QColor &c)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

QList<qint32> Magnitudes(const QList<qint32> &values)
{
    QList<qint32> out;
    for (qint32 v : values)
        out << qint32(std::min<qint64>(std::llabs(v), INT32_MAX));
    return out;
}

// Copies an int32 array out of a packed record.
template <typename T> QList<qint32> Values(const T &record, size_t offset, int n)
{
    // The caller passes the offsetof of an int32 array with at least n elements; memcpy reads it
    // whatever its alignment in the packed record.
    QList<qint32> out(n);
    std::memcpy(out.data(), reinterpret_cast<const char *>(&record) + offset, size_t(n) * sizeof(qint32));
    return out;
}
} // namespace

TPeriodChart::TPeriodChart(QWidget *parent, Kind kind, int width, int height) : QWidget(parent), m_kind(kind)
{
    resize(width, height);
}

void TPeriodChart::SetData(const QList<qint32> &fill, const QList<qint32> &discharge, float scale)
{
    m_fill = fill;
    m_discharge = discharge;
    m_scale = scale;
    update();
}

int TPeriodChart::Y(qint32 v) const
{
    // Day and month charts map values through different functions, both using the scale set by
    // SetData.
    return m_kind == DayLines ? DayPointY(v, m_scale, height()) : MonthBarTop(v, m_scale, height());
}

int TPeriodChart::FillY(int slot) const
{
    // QList::value gives 0 for a slot past the end, so a missing slot maps the value 0.
    return Y(m_fill.value(slot));
}

int TPeriodChart::DischargeY(int slot) const
{
    return Y(m_discharge.value(slot));
}

void TPeriodChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), WinColor(15659764));
    if (m_kind == DayLines) {
        p.setRenderHint(QPainter::Antialiasing);
        // Fill is drawn first, so the discharge line lies on top where they cross.
        for (const auto &[values, colour] : {std::pair{&m_fill, FillLine}, std::pair{&m_discharge, Green}}) {
            QPolygon line;
            for (int i = 0; i < values->size(); ++i)
                line << QPoint(DaySlotWidth * i, Y(values->at(i)));
            p.setPen(QPen(colour, 2));
            p.drawPolyline(line);
        }
        return;
    }
    // Each month slot holds a fill bar from x+2 to x+31 and a discharge bar from x+32 to x+61,
    // both ending at the bottom row. Discharge values come through value(), so a shorter discharge
    // list draws zeros.
    for (int i = 0; i < m_fill.size(); ++i) {
        const int x = MonthSlotWidth * i;
        p.fillRect(QRect(QPoint(x + 2, FillY(i)), QPoint(x + 31, height() - 1)), Qt::red);
        p.fillRect(QRect(QPoint(x + 32, DischargeY(i)), QPoint(x + 61, height() - 1)), Green);
    }
}

TPeriodView::TPeriodView(QWidget *parent, std::shared_ptr<TSocketClientTool> socket, int slotCount, int slotWidth,
                         int chartWidth, const QStringList &headers, const QString &xCaption,
                         const QString &dateCaption, const QString &dateFormat, int firstLabel)
    : TStatisticsView(parent, std::move(socket)), m_slots(slotCount), m_slotWidth(slotWidth), m_chartWidth(chartWidth)
{
    // Three header labels, 300 px apart starting at x = 40.
    QLabel **heads[] = {&lblFill, &lblDischarge, &lblRemaining};
    for (int i = 0; i < 3; ++i) {
        *heads[i] = MakeStatsLabel(this, headers.value(i), 40 + 300 * i, 10, 290, 40);
        (*heads[i])->setFont(UiFont(GdiPlusPainter::PointsToPixels(20)));
        Colour(*heads[i], Accent);
    }
    // The slot width decides the kind: DaySlotWidth gives lines, any other width bars.
    pbChart = new TPeriodChart(this, slotWidth == DaySlotWidth ? TPeriodChart::DayLines : TPeriodChart::MonthBars,
                               chartWidth, ChartHeight);
    pbChart->move(ChartLeft, ChartTop);
    for (int k = 1; k <= 9; ++k) {
        // Label k shows firstLabel·k, centred on the k-th ninth of the chart height; firstLabel 20
        // gives 20 to 180. SetFigures later replaces these texts.
        QLabel *label = MakeStatsLabel(this, QString::number(firstLabel * k), 10,
                                       ChartTop + ChartHeight - k * ChartHeight / 9 - 8, ChartLeft - 18, 16);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblY << label;
    }
    // Day slots are numbered from 0 at their tick; month slots from 1, shifted toward the slot's
    // middle, the same offset paintEvent uses for the ticks.
    const int firstX = slotCount == DaySlotCount ? 0 : 1;
    for (int i = 0; i < slotCount; ++i) {
        const int x = ChartLeft + slotWidth * i + (slotCount == DaySlotCount ? 0 : slotWidth / 2 - 2);
        QLabel *label = MakeStatsLabel(this, QString::number(firstX + i), x - 12, ChartTop + ChartHeight + 6, 24, 16);
        label->setAlignment(Qt::AlignCenter);
    }
    QLabel *unit = MakeStatsLabel(this, QStringLiteral("吨:位单"), 14, ChartTop - 24, 60, 18);
    Colour(unit, Accent);
    QLabel *time = MakeStatsLabel(this, xCaption, ChartLeft + chartWidth - 60, ChartTop + ChartHeight + 24, 80, 18);
    Colour(time, Accent);
    // Legend
    auto swatch = [this](const QColor &c, int x) {
        auto *box = new QLabel(this);
        box->setGeometry(x, 54, 18, 10);
        box->setAutoFillBackground(true);
        QPalette p = box->palette();
        p.setColor(QPalette::Window, c);
        box->setPalette(p);
    };
    swatch(Qt::red, 770);
    MakeStatsLabel(this, QStringLiteral("充料"), 792, 50, 40, 18);
    swatch(Green, 840);
    MakeStatsLabel(this, QStringLiteral("放料"), 862, 50, 40, 18);

    MakeStatsLabel(this, dateCaption, 20, 448, 40, 22);
    dtpDate = new QDateTimeEdit(Now(), this);
    dtpDate->setDisplayFormat(dateFormat);
    dtpDate->setCalendarPopup(true);
    dtpDate->setGeometry(62, 446, 138, 26);
    btnOk = MakeStatsButton(this, QStringLiteral("确定"), 208, 445, 121, 26);
    // Calls the subclass's Query.
    connect(btnOk, &TDrawnControl::Click, this, [this](TDrawnControl *) { Query(); });
}

QStringList TPeriodView::AxisLabels() const
{
    QStringList out;
    for (QLabel *l : lblY)
        out << l->text();
    return out;
}

void TPeriodView::SetFigures(const QList<qint32> &fill, const QList<qint32> &discharge)
{
    // Uses the shorter list's length, since PeriodFigures gets raw pointers and one count.
    m_figures = PeriodFigures(fill.constData(), discharge.constData(), int(std::min(fill.size(), discharge.size())));
    const QStringList labels = PeriodAxisLabels(m_figures.Scale);
    for (int k = 0; k < 9; ++k)
        lblY[k]->setText(labels[k]);
    // The chart gets magnitudes, so negative values plot at their absolute height.
    pbChart->SetData(Magnitudes(fill), Magnitudes(discharge), m_figures.Scale);
}

void TPeriodView::paintEvent(QPaintEvent *event)
{
    // Axes and ticks are drawn over the base view's painting; tick positions mirror the slot
    // labels set in the constructor.
    TStatisticsView::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(Accent, 2));
    const int bottom = ChartTop + ChartHeight;
    p.drawLine(ChartLeft - 1, ChartTop - 10, ChartLeft - 1, bottom + 1);
    p.drawLine(ChartLeft - 1, bottom + 1, ChartLeft + m_chartWidth + 10, bottom + 1);
    p.setPen(QPen(Accent, 1));
    for (int k = 1; k <= 9; ++k) {
        const int y = bottom - k * ChartHeight / 9;
        p.drawLine(ChartLeft - 6, y, ChartLeft - 2, y);
    }
    for (int i = 0; i < m_slots; ++i) {
        const int x = ChartLeft + m_slotWidth * i + (m_slots == DaySlotCount ? 0 : m_slotWidth / 2 - 2);
        p.drawLine(x, bottom + 2, x, bottom + 5);
    }
}

TfrmntAmountTime::TfrmntAmountTime(QWidget *parent, std::shared_ptr<TSocketClientTool> socket)
    : TPeriodView(parent, std::move(socket), DaySlotCount, DaySlotWidth, 768,
                  {QStringLiteral("今日充料:000.00吨"), QStringLiteral("今日放料:000.00吨"),
                   QStringLiteral("今日余量:000.00吨")},
                  QStringLiteral("时间:点"), QStringLiteral("日期:"), QStringLiteral("yyyy-MM-dd"), 20)
{
    // One marker per slot and series: index i for fill, DaySlotCount + i for discharge.
    for (int i = 0; i < 2 * DaySlotCount; ++i) {
        auto *marker = new QLabel(this);
        marker->resize(6, 6);
        marker->setStyleSheet(QStringLiteral("border: 1px solid rgb(48,133,197); background: transparent;"));
        m_markers << marker;
    }
    // Showing an empty record places the chart and markers; the header and Y labels are then
    // overwritten with their fixed starting texts.
    ShowRecord(STStatisticsOfDay{});
    // The header keeps its placeholder texts until the first query.
    lblFill->setText(QStringLiteral("今日充料:000.00吨"));
    lblDischarge->setText(QStringLiteral("今日放料:000.00吨"));
    lblRemaining->setText(QStringLiteral("今日余量:000.00吨"));
    for (int k = 0; k < 9; ++k)
        lblY[k]->setText(QString::number(20 * (k + 1)));
}

void TfrmntAmountTime::Query()
{
    const double day = DateTimeToDayNumber(dtpDate->dateTime());
    RunQuery<STStatisticsOfDay>(
        true, [day](TStatisticsSocketServer &server) { return server.QueryDayStatistics(day); },
        [this](STStatisticsOfDay record) { ShowRecord(record); });
}

void TfrmntAmountTime::ShowRecord(const STStatisticsOfDay &record)
{
    m_record = record;
    SetFigures(Values(m_record, offsetof(STStatisticsOfDay, fill), DaySlotCount),
               Values(m_record, offsetof(STStatisticsOfDay, discharge), DaySlotCount));
    lblFill->setText(QStringLiteral("今日投料:") + FormatTons(m_figures.FillSum) + QStringLiteral("吨"));
    lblDischarge->setText(QStringLiteral("今日放料:") + FormatTons(m_figures.DischargeSum) + QStringLiteral("吨"));
    lblRemaining->setText(QStringLiteral("今日余料:") + FormatTons(m_record.remaining) + QStringLiteral("吨"));
    for (int i = 0; i < DaySlotCount; ++i) {
        const qint32 values[2] = {m_record.fill[i], m_record.discharge[i]};
        const int ys[2] = {pbChart->FillY(i), pbChart->DischargeY(i)};
        for (int s = 0; s < 2; ++s) {
            QLabel *marker = m_markers[s * DaySlotCount + i];
            // Offset by 3 to centre the 6×6 marker on the point.
            marker->move(ChartLeft + DaySlotWidth * i - 3, ChartTop + ys[s] - 3);
            // Shows the magnitude divided by 1000 with two decimals: 12500 becomes "12.50".
            marker->setToolTip(QString::asprintf("%0.2f", double(std::llabs(values[s])) / 1000.0));
            // Keeps each marker above the chart widget.
            marker->raise();
        }
    }
}

TfrmntMonth::TfrmntMonth(QWidget *parent, std::shared_ptr<TSocketClientTool> socket)
    : TPeriodView(parent, std::move(socket), 12, MonthSlotWidth, 848,
                  {QStringLiteral("年投料:000.00吨"), QStringLiteral("年放料:000.00吨"), QString()},
                  QStringLiteral("时间:月份"), QStringLiteral("年份:"), QStringLiteral("yyyy"), 50)
{
    // The month view has no remaining figure and loads the current year as soon as it is built.
    lblRemaining->hide();
    QueryAt(Now());
}

void TfrmntMonth::Query()
{
    QueryAt(dtpDate->dateTime());
}

void TfrmntMonth::QueryAt(const QDateTime &when)
{
    const double day = DateTimeToDayNumber(when);
    RunQuery<STStatisticsOfMonth>(
        true, [day](TStatisticsSocketServer &server) { return server.QueryMonthStatistics(day); },
        [this](STStatisticsOfMonth record) { ShowRecord(record); });
}

void TfrmntMonth::ShowRecord(const STStatisticsOfMonth &record)
{
    m_record = record;
    // Twelve slots, one per month.
    SetFigures(Values(m_record, offsetof(STStatisticsOfMonth, fill), 12),
               Values(m_record, offsetof(STStatisticsOfMonth, discharge), 12));
    lblFill->setText(QStringLiteral("投料总量:") + FormatTons(m_figures.FillSum) + QStringLiteral("吨"));
    lblDischarge->setText(QStringLiteral("放料总量:") + FormatTons(m_figures.DischargeSum) + QStringLiteral("吨"));
}

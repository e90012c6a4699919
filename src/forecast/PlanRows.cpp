/*
 * Builds plan rows from the station's tanks and the forecast book, orders and filters them, and
 * renders their columns as text. The spreadsheet reuses the same text helpers, so its cells match
 * the rows.
 */
#include "forecast/PlanRows.h"

#include "forecast/TForecastBook.h"
#include "net/DayNumber.h"
#include "net/WireText.h"
#include "stats/XlsWriter.h"
#include "station/StationModel.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

std::vector<STPlanRow> PlanRowsOf(const TStationModel &station, const TForecastBook &book)
{
    std::vector<STPlanRow> rows;
    for (const auto &[gpsId, tank] : station.Tanks()) {
        if (!tank.Weight.HasReading)
            continue;
        STPlanRow r;
        r.GpsId = gpsId;
        r.TankName = tank.DisplayName();
        r.SiteName = station.SiteNameOf(tank);
        r.Material = tank.Material.trimmed();
        r.MaterialGrade = tank.MaterialGrade.trimmed();
        r.Weight = tank.Weight.Kg;
        r.Forecast = book.Forecast(r.GpsId);
        rows.push_back(std::move(r));
    }
    SortPlanRows(rows);
    return rows;
}

QString PlanWeightText(double kg)
{
    // Uses one decimal only when there is a fraction: 1234.56 gives "1234.6" and 35000.0 gives
    // "35000".
    return QString::number(kg, 'f', kg == std::trunc(kg) ? 0 : 1);
}

void SortPlanRows(std::vector<STPlanRow> &rows)
{
    // The sort is stable with a GPS ID tie-break, so tanks with equal keys, such as all flat ones,
    // keep a fixed order.
    std::stable_sort(rows.begin(), rows.end(), [](const STPlanRow &a, const STPlanRow &b) {
        const double ka = ForecastSortKey(a.Forecast), kb = ForecastSortKey(b.Forecast);
        return ka != kb ? ka < kb : a.GpsId < b.GpsId;
    });
}

bool PlanRowMatches(const STPlanRow &row, TPlanFilter filter, double now)
{
    const TForecast &f = row.Forecast;
    const bool shortNow = f.Kind == TForecastKind::AlreadyShort;
    const double today = std::floor(now);
    switch (filter) {
    case TPlanFilter::All:
        return true;
    case TPlanFilter::Today:
        // Today also takes forecasts dated before today, because the date is compared with <=.
        return shortNow || (f.HasTime() && std::floor(f.ShortageAt) <= today);
    case TPlanFilter::Tomorrow:
        // Tomorrow leaves out tanks that are already short.
        return f.HasTime() && std::floor(f.ShortageAt) == today + 1;
    case TPlanFilter::ThreeDays:
        // now + 3 is three days ahead in day numbers, the 72 hours of this filter.
        return shortNow || (f.HasTime() && f.ShortageAt <= now + 3);
    }
    return false;
}

QString PlanRateText(const TForecast &f)
{
    if (f.Kind != TForecastKind::Forecast && f.Kind != TForecastKind::Flat)
        return {};
    // A flat tank that is rising has a negative rate, which is shown as 0.
    return QString::number(std::lround(std::max(0.0, f.RateKgPerHour)));
}

QString PlanTimeText(const TForecast &f, double now)
{
    if (!f.HasTime())
        return ForecastText(f, now);
    // To the nearest minute, as the short text has it.
    const double at = std::round(std::max(f.ShortageAt, now) * 1440.0) / 1440.0 + 0.5 / 86400;
    return FormatDayNumber(at, u"yyyy-MM-dd hh:mm");
}

QStringList PlanHeaders()
{
    return {QStringLiteral("工地名称"),     QStringLiteral("砂浆罐名"),     QStringLiteral("GPSID"),
            QStringLiteral("物料名"),       QStringLiteral("当前重量(kg)"), QStringLiteral("消耗(kg/h)"),
            QStringLiteral("预计缺料时间"), QStringLiteral("预计缺料")};
}

void WritePlanSheet(TXlsSheet &sheet, const std::vector<STPlanRow> &rows, double now)
{
    const QStringList headers = PlanHeaders();
    for (int c = 0; c < headers.size(); ++c)
        sheet.SetText(0, c, headers.at(c));
    int row = 1;
    for (const STPlanRow &r : rows) {
        sheet.SetText(row, 0, r.SiteName);
        sheet.SetText(row, 1, r.TankName);
        sheet.SetText(row, 2, r.GpsId);
        sheet.SetText(row, 3, r.Material);
        sheet.SetDouble(row, 4, r.Weight);
        const QString rate = PlanRateText(r.Forecast);
        // A tank without a rate leaves the cell empty instead of writing 0.
        if (!rate.isEmpty())
            sheet.SetInt(row, 5, rate.toInt());
        sheet.SetText(row, 6, PlanTimeText(r.Forecast, now));
        sheet.SetText(row, 7, ForecastText(r.Forecast, now));
        ++row;
    }
}

#pragma once
// The refill plan: every tank of the tree with its forecast, soonest shortage first; the filters of
// the plan window and its spreadsheet.
#include "forecast/ForecastRule.h"

#include <QString>
#include <vector>

class TForecastBook;
class TStationModel;
class TXlsSheet;

struct STPlanRow
{
    QString GpsId;
    QString TankName;
    QString SiteName; // "未分配工地" for a tank without a site
    QString Material;
    QString MaterialGrade;
    double Weight = 0; // kg, as the instrument reported it
    TForecast Forecast;
};

enum class TPlanFilter {
    All,
    Today,     // short already, or short before today ends
    Tomorrow,  // short during tomorrow
    ThreeDays, // short already, or within 72 hours
};

// Tanks of the station that carry a weight reading, sorted by ForecastSortKey (then GPS ID).
std::vector<STPlanRow> PlanRowsOf(const TStationModel &station, const TForecastBook &book);
// "35000", "1234.5": a weight as the plan shows it.
QString PlanWeightText(double kg);
void SortPlanRows(std::vector<STPlanRow> &rows);
bool PlanRowMatches(const STPlanRow &row, TPlanFilter filter, double now);
// Rate "1500" (kg/h) for forecasts and flat tanks with a rate, else empty.
QString PlanRateText(const TForecast &f);
// "yyyy-MM-dd hh:mm" for a forecast, else the forecast text ("已缺料", "无消耗", "数据不足").
QString PlanTimeText(const TForecast &f, double now);
// Row 0 the headers, then one row per tank in the given order.
void WritePlanSheet(TXlsSheet &sheet, const std::vector<STPlanRow> &rows, double now);
QStringList PlanHeaders();

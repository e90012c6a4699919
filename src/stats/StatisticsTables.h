#pragma once
// Rows of the year, site and tank statistics lists, as the views show them.
#include "net/Records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// One row per site, then "合计": name, fill, discharge, remaining in tons (discharge without sign).
QList<QStringList> SiteStatisticsRows(const std::vector<STStatisticsOfConstruction> &records);
// Year, fill and discharge in whole tons without sign.
QList<QStringList> YearStatisticsRows(const std::vector<STStatisticsOfYear> &records);

struct TTankStatisticsTable
{
    QList<QStringList> Rows; // seven columns; the last row is the total
    int SiteCount = 0;
};
// The label of the list's total row: it sums the tank rows only.
QString TankListTotalText();
TTankStatisticsTable TankStatisticsRows(const std::vector<STStatisticsOfTank> &records);
QString TankStatisticsTitle(int siteCount);

// A row of the tank report is a site row when its trimmed site name is not empty.
bool IsSiteRow(const STStatisticsOfTank &record);

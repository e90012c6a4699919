#pragma once
// The device window's lists: the all-tanks rows taken from the station tree, and the move search.
#include "net/Records.h"
#include "stats/StatisticsExport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class QStandardItemModel;
class TStationModel;

// One row of the all-tanks list; the export reads the same records back.
using STGridData = TAllTanksExportRow;

struct TAllTanksList
{
    std::vector<STGridData> Rows; // kind 0 records included: they keep their place in the export
    int SiteCount = 0;
};

// Walks every top-level node's children depth first. Sites give kind 2, tanks under a site kind 3 (their
// values from the station model), any other node with data (a tank under "未分配工地") kind 0. Nodes
// without data are skipped.
TAllTanksList BuildAllTanksList(const QStandardItemModel &tree, const TStationModel &station);

// The list columns of a site or tank row; empty for kind 0 (never shown).
QStringList AllTanksListRow(const STGridData &row);
// "仓桶信息(工地个数:n)"
QString AllTanksHeader(int siteCount);
// The tip line for a clicked row, from the row's first two columns.
QString AllTanksRowTip(const QStringList &columns);

// The refusal for a typed GPS ID, empty when it may be searched.
QString CheckMoveSearchGpsId(const QString &gpsId);
// The 9855 request: the start day from 00:00:00, the end as picked.
STTankMoveQuery MakeTankMoveQuery(const QString &gpsId, const QDateTime &start, const QDateTime &end,
                                  const QString &stationId);
QStringList TankMoveListRow(const STGetTankMoveData &record);
QString TankMoveCountTip(int count);
QString ExportDoneTip(const QString &path);
QString ExportFailedTip(const QString &path);

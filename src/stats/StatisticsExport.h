#pragma once
// The four spreadsheet layouts (site statistics, tank statistics, all tanks, tank moves) and the
// export file name. Row 0 holds the headers; data rows follow in record order.
#include "net/Records.h"
#include "stats/XlsWriter.h"

#include <QDateTime>
#include <QString>
#include <vector>

void WriteSiteStatisticsSheet(TXlsSheet &sheet, const std::vector<STStatisticsOfConstruction> &records);
void WriteTankStatisticsSheet(TXlsSheet &sheet, const std::vector<STStatisticsOfTank> &records);

// One row of the device window's all-tanks list, texts already decoded.
struct TAllTanksExportRow
{
    qint32 Kind = 0; // 2 = site row, 3 = tank row, anything else leaves the row empty
    QString GpsNumber;
    QString TankName;
    QString MaterialName;
    QString Specification;
    QString CardNumber;
    double MoveInDate = 0;   // day number, tank rows
    double CreationDate = 0; // day number, site rows
    QString SiteName;
    QString Remark;
};
void WriteAllTanksSheet(TXlsSheet &sheet, const std::vector<TAllTanksExportRow> &rows);
void WriteTankMovesSheet(TXlsSheet &sheet, const std::vector<STGetTankMoveData> &records);

// <folder>/yyyyMMddhhmmss.xls; two exports within one second share the name.
QString ExportFilePath(const QString &folder, const QDateTime &now);
// The notice shown before every export.
QString ExportNoticeText();

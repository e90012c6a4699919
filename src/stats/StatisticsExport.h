#pragma once
// The four spreadsheet layouts (site statistics, tank statistics, all tanks, tank moves) and the
// export file name. Row 0 holds the headers; data rows follow in record order. A list longer than
// one sheet (65,536 rows with its header) goes on in "Sheet2" and further sheets, each with the
// header row again, so no row is dropped.
#include "net/Records.h"
#include "stats/XlsWriter.h"

#include <QDateTime>
#include <QString>
#include <vector>

void WriteSiteStatisticsSheet(TXlsWorkbook &book, const std::vector<STStatisticsOfConstruction> &records);
void WriteTankStatisticsSheet(TXlsWorkbook &book, const std::vector<STStatisticsOfTank> &records);
// What the tank spreadsheet's total row says: it sums every row, the site rows too (the list on
// screen sums the tank rows only and says so).
QString TankSheetTotalText();

// One row of the device window's all-tanks list, texts already decoded.
struct TAllTanksExportRow
{
    qint32 Kind = 0; // 2 = site row, 3 = tank row, anything else leaves the row empty
    QString GpsNumber;
    QString TankName;
    QString MaterialName;
    QString MaterialGrade;
    QString CardNumber;
    double MoveInDate = 0;   // day number, tank rows
    double CreationDate = 0; // day number, site rows
    QString SiteName;
    QString Remark;
};
void WriteAllTanksSheet(TXlsWorkbook &book, const std::vector<TAllTanksExportRow> &rows);
void WriteTankMovesSheet(TXlsWorkbook &book, const std::vector<STGetTankMoveData> &records);

// Where data row n (1-based over the whole list) lands: the sheet, made with its header row when
// needed, and the row on it.
class TSheetRows
{
public:
    static constexpr int RowsPerSheet = TXlsSheet::MaxRows - 1; // below the header row

    TSheetRows(TXlsWorkbook &book, QStringList headers);
    TXlsSheet &Sheet(qint64 n);
    static int RowOnSheet(qint64 n) { return int((n - 1) % RowsPerSheet) + 1; }

private:
    TXlsWorkbook &m_book;
    QStringList m_headers;
    int m_headed = 0; // sheets that have their header row
};

// Saves a workbook, making its folder first (a fresh account may have no desktop folder).
bool SaveExport(const TXlsWorkbook &book, const QString &path);
// The window's words for a save that failed, and for one that worked (where the file is).
QString ExportFailedText(const QString &path);
QString ExportDoneText(const QString &path);

// <folder>/yyyyMMddhhmmss.xls; two exports within one second share the name.
QString ExportFilePath(const QString &folder, const QDateTime &now);
// The notice shown before every export.
QString ExportNoticeText();

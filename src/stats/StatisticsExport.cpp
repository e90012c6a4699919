/*
 * Writes the statistics and tank lists into an xls workbook, then names, saves and announces the
 * export file. Every writer goes through a TSheetRows, which turns a 1-based data row number into
 * a sheet and a row on it, adding sheets and their header rows on demand. Each writer numbers its
 * records from 1 and puts any total row at the next number. SaveExport creates the target folder
 * before saving.
 */
#include "stats/StatisticsExport.h"

#include "net/DayNumber.h"
#include "stats/StatisticsTables.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

namespace {

double Tons(qint64 kg)
{
    return double(kg) / 1000.0;
}

} // namespace

TSheetRows::TSheetRows(TXlsWorkbook &book, QStringList headers) : m_book(book), m_headers(std::move(headers))
{
    // Sheet(1) makes the first sheet and its header row even when no data row follows.
    Sheet(1); // the header row also stands over an empty list
}

TXlsSheet &TSheetRows::Sheet(qint64 n)
{
    // With R = RowsPerSheet, rows 1..R go to sheet 0 and row R + 1 goes to sheet 1, at row 1 under
    // that sheet's header.
    const int index = int((n - 1) / RowsPerSheet);
    while (m_book.SheetCount() <= index)
        m_book.AddSheet();
    // m_headed counts the sheets already headed, so a sheet gets its header row once, however
    // often Sheet is called for it.
    for (; m_headed <= index; ++m_headed)
        for (int c = 0; c < m_headers.size(); ++c)
            m_book.Sheet(m_headed)->SetText(0, c, m_headers[c]);
    return *m_book.Sheet(index);
}

void WriteSiteStatisticsSheet(TXlsWorkbook &book, const std::vector<STStatisticsOfConstruction> &records)
{
    TSheetRows rows(book, {QStringLiteral("工地名称"), QStringLiteral("充料量(吨)"), QStringLiteral("放料量(吨)"),
                           QStringLiteral("罐内余料(吨)")});
    qint64 fillSum = 0, dischargeSum = 0, remainingSum = 0;
    qint64 n = 1;
    for (const STStatisticsOfConstruction &r : records) {
        TXlsSheet &sheet = rows.Sheet(n);
        const int row = TSheetRows::RowOnSheet(n);
        sheet.SetText(row, 0, GetText(r.siteName));
        sheet.SetDouble(row, 1, Tons(r.fill));
        // Discharges are written and summed without sign; fill and remaining keep their signs.
        sheet.SetDouble(row, 2, Tons(std::llabs(r.discharge)));
        sheet.SetDouble(row, 3, Tons(r.remaining));
        fillSum += r.fill;
        dischargeSum += std::llabs(r.discharge);
        remainingSum += r.remaining;
        ++n;
    }
    // The total row takes the number after the last record, so it may open a new sheet of its own.
    TXlsSheet &sheet = rows.Sheet(n);
    const int row = TSheetRows::RowOnSheet(n);
    sheet.SetText(row, 0, QStringLiteral("合计"));
    sheet.SetDouble(row, 1, Tons(fillSum));
    sheet.SetDouble(row, 2, Tons(dischargeSum));
    sheet.SetDouble(row, 3, Tons(remainingSum));
}

QString TankSheetTotalText()
{
    return QStringLiteral("合计(含工地行)");
}

void WriteTankStatisticsSheet(TXlsWorkbook &book, const std::vector<STStatisticsOfTank> &records)
{
    TSheetRows rows(book, {QStringLiteral("工地名称"), QStringLiteral("仓桶数量"), QStringLiteral("桶号"),
                           QStringLiteral("GPSID"), QStringLiteral("充料量(吨)"), QStringLiteral("放料量(吨)"),
                           QStringLiteral("罐内余料(吨)")});
    qint64 fillSum = 0, dischargeSum = 0, remainingSum = 0;
    qint64 n = 1;
    for (const STStatisticsOfTank &r : records) {
        TXlsSheet &sheet = rows.Sheet(n);
        const int row = TSheetRows::RowOnSheet(n);
        const bool siteRow = IsSiteRow(r);
        sheet.SetText(row, 0, GetTrimmed(r.siteName));
        // A zero tank count leaves the cell blank.
        if (r.tankCount != 0)
            sheet.SetInt(row, 1, r.tankCount);
        sheet.SetText(row, 2, GetTrimmed(r.tankNumber));
        sheet.SetText(row, 3, GetTrimmed(r.gpsNumber));
        const qint64 amounts[3] = {r.fill, std::llabs(r.discharge), r.remaining};
        for (int k = 0; k < 3; ++k) {
            // A tank row shows a true 0; a site row leaves its zero amounts blank.
            if (amounts[k] != 0)
                sheet.SetDouble(row, 4 + k, Tons(amounts[k]));
            else if (!siteRow)
                sheet.SetInt(row, 4 + k, 0);
        }
        // Site rows add to these sums too, unlike the on-screen list's total, which counts tank
        // rows only.
        fillSum += amounts[0];
        dischargeSum += amounts[1];
        remainingSum += amounts[2];
        ++n;
    }
    TXlsSheet &sheet = rows.Sheet(n);
    const int row = TSheetRows::RowOnSheet(n);
    // The total label sits in the GPSID column, left of the three sums.
    sheet.SetText(row, 3, TankSheetTotalText());
    sheet.SetDouble(row, 4, Tons(fillSum));
    sheet.SetDouble(row, 5, Tons(dischargeSum));
    sheet.SetDouble(row, 6, Tons(remainingSum));
}

void WriteAllTanksSheet(TXlsWorkbook &book, const std::vector<TAllTanksExportRow> &list)
{
    TSheetRows rows(book, {QStringLiteral("工地名称"), QStringLiteral("砂浆罐名"), QStringLiteral("GPS编号"),
                           QStringLiteral("物料名"), QStringLiteral("规格"), QStringLiteral("卡号"),
                           QStringLiteral("迁入日期"), QStringLiteral("备注")});
    qint64 n = 1;
    for (const TAllTanksExportRow &r : list) {
        TXlsSheet &sheet = rows.Sheet(n);
        const int row = TSheetRows::RowOnSheet(n);
        // Only kinds 3 and 2 fill cells; any other kind still takes a row number and leaves that
        // row empty. Tank rows leave column 0 blank, while site rows use columns 0-2 for the name,
        // a label and the creation date.
        if (r.Kind == 3) {
            sheet.SetText(row, 1, r.TankName);
            sheet.SetText(row, 2, r.GpsNumber);
            sheet.SetText(row, 3, r.MaterialName);
            sheet.SetText(row, 4, r.MaterialGrade);
            sheet.SetText(row, 5, r.CardNumber);
            sheet.SetText(row, 6, FormatDayNumber(r.MoveInDate, u"yyyy-MM-dd"));
            sheet.SetText(row, 7, r.Remark);
        } else if (r.Kind == 2) {
            sheet.SetText(row, 0, r.SiteName);
            sheet.SetText(row, 1, QStringLiteral("工地创建日期"));
            sheet.SetText(row, 2, FormatDayNumber(r.CreationDate, u"yyyy-MM-dd"));
        }
        ++n;
    }
}

void WriteTankMovesSheet(TXlsWorkbook &book, const std::vector<STGetTankMoveData> &records)
{
    TSheetRows rows(book, {QStringLiteral("仓筒编号"), QStringLiteral("GPSID"), QStringLiteral("工地名称"),
                           QStringLiteral("迁入日期")});
    // This list has no total row.
    qint64 n = 1;
    for (const STGetTankMoveData &r : records) {
        TXlsSheet &sheet = rows.Sheet(n);
        const int row = TSheetRows::RowOnSheet(n);
        sheet.SetText(row, 0, GetText(r.tankNumber));
        sheet.SetText(row, 1, GetText(r.gpsId));
        sheet.SetText(row, 2, GetText(r.siteName));
        sheet.SetText(row, 3, GetText(r.moveInDate));
        ++n;
    }
}

bool SaveExport(const TXlsWorkbook &book, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also returns true for a folder that already exists, so only a folder that cannot be
    // made stops the save.
    if (!QDir().mkpath(folder))
        return false;
    return book.Save(path);
}

QString ExportFailedText(const QString &path)
{
    return QStringLiteral("导出失败!无法写入:") + QDir::toNativeSeparators(path);
}

QString ExportDoneText(const QString &path)
{
    return QStringLiteral("导出完成!保存位置:") + QDir::toNativeSeparators(path);
}

QString ExportFilePath(const QString &folder, const QDateTime &now)
{
    return QDir(folder).filePath(now.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".xls"));
}

QString ExportNoticeText()
{
    return QStringLiteral("导出时有可能被360拦截,请关闭360或将本软件设置为信任文件");
}

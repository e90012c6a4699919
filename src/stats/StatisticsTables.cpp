/*
 * Turns statistics records from the server into the string rows of the year, site and tank lists,
 * with amounts in tons. Kilogram sums are kept as qint64 and printed through ShortestDecimal, so
 * totals show no trailing zeros. TankStatisticsRows also counts the rows with a site name for the
 * list's title.
 */
#include "stats/StatisticsTables.h"

#include "stats/CurveGeometry.h"

#include <cstdlib>

namespace {

QString Tons(qint64 kg)
{
    return ShortestDecimal(double(kg) / 1000.0);
}

} // namespace

QList<QStringList> SiteStatisticsRows(const std::vector<STStatisticsOfConstruction> &records)
{
    QList<QStringList> rows;
    qint64 fillSum = 0, dischargeSum = 0, remainingSum = 0;
    for (const STStatisticsOfConstruction &r : records) {
        // Each row shows absolute values, but the total adds fill and remaining with their signs
        // and only discharge without. A negative fill therefore shows as positive in its row yet
        // lowers the total.
        rows << QStringList{GetText(r.siteName), Tons(std::llabs(r.fill)), Tons(std::llabs(r.discharge)),
                            Tons(std::llabs(r.remaining))};
        fillSum += r.fill;
        dischargeSum += std::llabs(r.discharge);
        remainingSum += r.remaining;
    }
    rows << QStringList{QStringLiteral("合计"), Tons(fillSum), Tons(dischargeSum), Tons(remainingSum)};
    return rows;
}

QList<QStringList> YearStatisticsRows(const std::vector<STStatisticsOfYear> &records)
{
    QList<QStringList> rows;
    for (const STStatisticsOfYear &r : records)
        rows << QStringList{GetText(r.year), QString::number(std::abs(r.fill / 1000)),
                            QString::number(std::abs(r.discharge / 1000))};
    return rows;
}

bool IsSiteRow(const STStatisticsOfTank &record)
{
    return !GetTrimmed(record.siteName).isEmpty();
}

QString TankListTotalText()
{
    return QStringLiteral("合计(仅仓桶行)");
}

TTankStatisticsTable TankStatisticsRows(const std::vector<STStatisticsOfTank> &records)
{
    TTankStatisticsTable table;
    qint64 fillSum = 0, dischargeSum = 0, remainingSum = 0;
    for (const STStatisticsOfTank &r : records) {
        const QString site = GetText(r.siteName);
        QStringList row{site, r.tankCount == 0 ? QString() : QString::number(r.tankCount), GetText(r.tankNumber),
                        GetText(r.gpsNumber)};
        if (!site.isEmpty())
            ++table.SiteCount;
        if (IsSiteRow(r)) {
            // Site rows show blank amounts and stay out of the sums.
            row << QString() << QString() << QString();
        } else {
            row << Tons(std::llabs(r.fill)) << Tons(std::llabs(r.discharge)) << Tons(std::llabs(r.remaining));
            fillSum += r.fill;
            dischargeSum += std::llabs(r.discharge);
            remainingSum += r.remaining;
        }
        table.Rows << row;
    }
    // The spreadsheet's total also counts the site rows; each total says what it sums.
    table.Rows << QStringList{QString(),     QString(),          QString(),         TankListTotalText(),
                              Tons(fillSum), Tons(dischargeSum), Tons(remainingSum)};
    return table;
}

QString TankStatisticsTitle(int siteCount)
{
    return QStringLiteral("各仓桶用料统计(%1个工地)").arg(siteCount);
}

/*
 * Turns the station tree into the all-tanks records and builds the text the device window shows
 * from them: list columns, header, row tips and the tank move request. BuildAllTanksList walks the
 * tree through Visit, which makes one record per data node with RowFromNode and counts sites on
 * the way. AllTanksListRow turns a record into columns, and AllTanksRowTip reads two of those
 * columns back. The move search helpers check a typed GPS ID and pack the request fields.
 */
#include "devices/DeviceRows.h"

#include "net/DayNumber.h"
#include "station/StationModel.h"
#include "tree/TTreeViewManageUnit.h"

#include <QStandardItemModel>

namespace {

// A tank with a site takes its values from the station model's tank for the node's GPS ID; when
// the model has no such tank the record keeps the tank kind with empty values. Any other node, a
// tank without a site included, returns a default-constructed record. Only site rows raise
// siteCount.
STGridData RowFromNode(const QStandardItem &item, const SingleNode &n, const TStationModel &station, int &siteCount)
{
    STGridData r;
    if (n.Kind == TankNodeKind && n.Site) {
        r.Kind = TankNodeKind;
        if (const TStationTank *tank = station.Tank(TTreeManage::GpsIdOf(&item))) {
            r.GpsNumber = tank->GpsId;
            r.TankName = tank->TankName;
            r.MaterialName = tank->Material;
            r.MaterialGrade = tank->MaterialGrade;
            r.CardNumber = tank->SimNumber;
            r.MoveInDate = tank->MoveInDate;
            r.Remark = tank->Remark;
        }
    } else if (n.Kind == SiteNodeKind && n.Site) {
        r.Kind = SiteNodeKind;
        r.SiteName = GetText(n.Site->siteName);
        r.CreationDate = n.Site->createDate;
        ++siteCount;
    }
    return r;
}

// Pre-order: each child's record is pushed before its own descendants, so a site is followed by
// its tanks. The item passed in adds no record itself.
void Visit(const QStandardItem *item, const TStationModel &station, TAllTanksList &list)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        const QStandardItem *child = item->child(row);
        if (!child)
            continue;
        if (const SingleNode *n = TTreeManage::NodeData(child))
            list.Rows.push_back(RowFromNode(*child, *n, station, list.SiteCount));
        Visit(child, station, list);
    }
}

QString Day(double dayNumber)
{
    return FormatDayNumber(dayNumber, u"yyyy-MM-dd");
}

} // namespace

TAllTanksList BuildAllTanksList(const QStandardItemModel &tree, const TStationModel &station)
{
    TAllTanksList list;
    const QStandardItem *invisible = tree.invisibleRootItem();
    for (int row = 0; row < invisible->rowCount(); ++row) {
        if (const QStandardItem *top = invisible->child(row))
            Visit(top, station, list);
    }
    return list;
}

QStringList AllTanksListRow(const STGridData &r)
{
    // Tank rows leave the first column empty; AllTanksRowTip relies on that to tell a tank row
    // from a site row.
    if (r.Kind == TankNodeKind)
        return {QString(),       r.TankName,   r.GpsNumber,       r.MaterialName,
                r.MaterialGrade, r.CardNumber, Day(r.MoveInDate), r.Remark};
    if (r.Kind == SiteNodeKind)
        return {r.SiteName, QStringLiteral("工地创建时间:"), Day(r.CreationDate)};
    return {};
}

QString AllTanksHeader(int siteCount)
{
    return QStringLiteral("仓桶信息(工地个数:") + QString::number(siteCount) + QLatin1Char(')');
}

QString AllTanksRowTip(const QStringList &columns)
{
    if (columns.value(0).isEmpty())
        return QStringLiteral("砂浆罐名:") + columns.value(1);
    return QStringLiteral("工地名:") + columns.value(0);
}

QString CheckMoveSearchGpsId(const QString &gpsId)
{
    if (gpsId.isEmpty())
        return QStringLiteral("GPSID不能为空!");
    // The text is not trimmed: "12345" is refused, while " 12345" passes with six characters.
    if (gpsId.length() != 6)
        return QStringLiteral("GPSID长度不为6!");
    return {};
}

STTankMoveQuery MakeTankMoveQuery(const QString &gpsId, const QDateTime &start, const QDateTime &end,
                                  const QString &stationId)
{
    STTankMoveQuery q{};
    SetText(q.gpsId, gpsId);
    // The start keeps only its day and is sent from 00:00:00, so a start picked at 14:30 still
    // covers that whole day; the end keeps its picked time.
    SetText(q.startTime, start.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    SetText(q.endTime, end.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    SetText(q.stationId, stationId);
    return q;
}

QStringList TankMoveListRow(const STGetTankMoveData &r)
{
    return {GetText(r.tankNumber), GetText(r.gpsId), GetText(r.siteName), GetText(r.moveInDate)};
}

QString TankMoveCountTip(int count)
{
    return QStringLiteral("提示:一共找到") + QString::number(count) + QStringLiteral("条记录");
}

QString ExportDoneTip(const QString &path)
{
    return QStringLiteral("提示:导出完成!保存位置:") + path;
}

QString ExportFailedTip(const QString &path)
{
    return QStringLiteral("提示:导出失败!无法写入:") + path;
}

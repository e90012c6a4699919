/*
 * Builds the GPS renewal list from the station tree and station model, filters it by service time
 * left and reads a street address from a reverse-geocoding reply. BuildReNewList collects one row
 * and one coordinate string per known tank; ReNewCoordOf finds those strings again by GPS ID.
 * ReNewFiltered passes each row through ReNewFilterAccepts, which uses RemainingDays.
 * ReNewAddressFromReply parses the reply with cJSON and cuts values from the raw text when parsing
 * fails.
 */
#include "devices/ReNewRows.h"

#include "net/DayNumber.h"
#include "station/StationModel.h"
#include "tree/TTreeViewManageUnit.h"

#include <QStandardItemModel>
#include <algorithm>
#include <cjson/cJSON.h>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// A child whose GPS ID has no tank in the station model adds nothing, but its own children are
// still visited. Coordinates are joined as id=longitude,latitude, e.g. "A1=1.5,2.5" for GPS ID A1.
void Visit(const QStandardItem *item, const TStationModel &station, TReNewList &list)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        const QStandardItem *child = item->child(row);
        if (!child)
            continue;
        if (const TStationTank *tank = station.Tank(TTreeManage::GpsIdOf(child))) {
            STReNewGridData r;
            r.GpsNumber = tank->GpsId;
            r.TankName = tank->TankName;
            r.SimNumber = tank->SimNumber;
            r.PowerOnTime = tank->FirstPowerOn;
            r.ExpiryTime = tank->Expiry;
            r.Longitude = tank->MapLng;
            r.Latitude = tank->MapLat;
            list.Coords.append(r.GpsNumber + QLatin1Char('=') + r.Longitude + QLatin1Char(',') + r.Latitude);
            list.Rows.push_back(std::move(r));
        }
        Visit(child, station, list);
    }
}

QString TimeText(double dayNumber)
{
    return dayNumber == 0 ? QStringLiteral("未通电") : FormatDayNumber(dayNumber);
}

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

QString JsonText(const cJSON *object, const char *key)
{
    // cJSON lookups on a null object return null, so a missing "result" or "addressComponent" just
    // gives empty strings here.
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) && item->valuestring ? QString::fromUtf8(item->valuestring) : QString();
}

// The value of key in raw reply text: after `"key":"`, up to the `",` in front of the next key.
QString CutValue(const QString &text, const QString &key, const QString &nextKey)
{
    // Quoting the key keeps "city" from matching "city_level" or "cityCode".
    const QString quotedKey = QLatin1Char('"') + key + QLatin1Char('"');
    const qsizetype at = text.indexOf(quotedKey);
    if (at < 0)
        return {};
    // Skips the colon and opening quote. E.g. in "city":"X","city_level" the start is 8, the next
    // key is at 11 and end is 9, giving "X".
    const qsizetype start = at + quotedKey.size() + 2;
    const qsizetype next = text.indexOf(QLatin1Char('"') + nextKey + QLatin1Char('"'), start);
    const qsizetype end = next - 2;
    // Empty when the next key is missing or the value is shorter than the quote and comma around
    // it.
    if (next < 0 || end < start)
        return {};
    return text.mid(start, end - start);
}

} // namespace

TReNewList BuildReNewList(const QStandardItemModel &tree, const TStationModel &station)
{
    TReNewList list;
    const QStandardItem *invisible = tree.invisibleRootItem();
    for (int row = 0; row < invisible->rowCount(); ++row) {
        if (const QStandardItem *top = invisible->child(row))
            Visit(top, station, list);
    }
    return list;
}

STReNewCoord ReNewCoordOf(const QStringList &coords, const QString &gpsId)
{
    // The appended "=" keeps ID 12 from matching an entry for 123; spaces around the typed ID are
    // ignored.
    const QString name = gpsId.trimmed() + QLatin1Char('=');
    for (const QString &entry : coords) {
        if (!entry.startsWith(name))
            continue;
        const QString value = entry.mid(name.size());
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        if (comma < 0)
            return {value, QString()};
        return {value.left(comma), value.mid(comma + 1)};
    }
    return {};
}

qint64 RemainingDays(double expiry, double now)
{
    // Truncation toward zero: 2.7 days gives 2 and -0.5 gives 0, so service ending later the same
    // day counts as 0 days left, not as expired.
    const double days = std::trunc(expiry - now);
    // NaN or infinite input maps to the qint32 minimum; the clamp keeps finite values inside
    // qint64 before the cast.
    if (!std::isfinite(days))
        return std::numeric_limits<qint32>::min();
    return qint64(std::clamp(days, -1e15, 1e15));
}

QStringList ReNewFilterItems()
{
    return {QStringLiteral("半年"),
            QStringLiteral("三个月"),
            QStringLiteral("一个月"),
            QStringLiteral("15天"),
            QStringLiteral("过期"),
            QStringLiteral("全部"),
            QStringLiteral("即将到期(30天内)"),
            QStringLiteral("按GPSID查找")};
}

bool ReNewFilterAccepts(int filter, const STReNewGridData &row, const QString &gpsIdField, double now)
{
    // Indexed by filter, so its order must match the first four TReNewFilter values. E.g.
    // FilterOneMonth with 45 days left: 45 >= 30, accepted.
    static constexpr int Thresholds[] = {180, 90, 30, 15};
    const qint64 days = RemainingDays(row.ExpiryTime, now);
    switch (filter) {
    case FilterHalfYear:
    case FilterThreeMonths:
    case FilterOneMonth:
    case Filter15Days:
        return days > 0 && days >= Thresholds[filter];
    case FilterExpired:
        return days < 0;
    case FilterAll:
        return true;
    case FilterExpiring:
        // Compares raw fractional days instead of RemainingDays and leaves out rows with no
        // expiry.
        return row.ExpiryTime != 0 && row.ExpiryTime >= now && row.ExpiryTime - now <= ExpiringDays;
    default:
        // FilterByGpsId, NoFilter and any other value: an empty GPS ID field lists every row,
        // otherwise only an exact, untrimmed match.
        return gpsIdField.isEmpty() || gpsIdField == row.GpsNumber;
    }
}

std::vector<const STReNewGridData *> ReNewFiltered(const std::vector<STReNewGridData> &rows, int filter,
                                                   const QString &gpsIdField, double now)
{
    // The pointers point into rows and are only usable while that vector is left unchanged.
    std::vector<const STReNewGridData *> out;
    for (const STReNewGridData &r : rows) {
        if (ReNewFilterAccepts(filter, r, gpsIdField, now))
            out.push_back(&r);
    }
    if (filter == FilterExpiring)
        std::stable_sort(out.begin(), out.end(), [](const STReNewGridData *a, const STReNewGridData *b) {
            return a->ExpiryTime < b->ExpiryTime;
        });
    return out;
}

QStringList ReNewListRow(const STReNewGridData &r)
{
    // BuildReNewList does not set Address, so the last column stays empty until a row's address is
    // stored.
    return {r.GpsNumber, r.TankName, r.SimNumber, TimeText(r.PowerOnTime), TimeText(r.ExpiryTime), r.Address};
}

QString ReNewHeader(int rowCount)
{
    return QStringLiteral("GPS续费管理(") + QString::number(rowCount) + QLatin1Char(')');
}

QString ReNewAddressFromReply(const QByteArray &reply)
{
    // renderReverse&&renderReverse({...}): the JSON sits between the first "(" and the last character.
    QByteArray body = reply;
    // With no "(" indexOf gives -1 and nothing is removed; chop then drops the closing ")".
    body.remove(0, body.indexOf('(') + 1);
    body.chop(1);

    QString province, city, district, town, street, description;
    JsonPtr root(cJSON_ParseWithLength(body.constData(), size_t(body.size())), &cJSON_Delete);
    if (root && cJSON_IsObject(root.get())) {
        const cJSON *result = cJSON_GetObjectItemCaseSensitive(root.get(), "result");
        const cJSON *parts = cJSON_GetObjectItemCaseSensitive(result, "addressComponent");
        description = JsonText(result, "sematic_description");
        province = JsonText(parts, "province");
        city = JsonText(parts, "city");
        district = JsonText(parts, "district");
        town = JsonText(parts, "town");
        street = JsonText(parts, "street");
    } else {
        const QString text = QString::fromUtf8(body);
        province = CutValue(text, QStringLiteral("province"), QStringLiteral("city"));
        city = CutValue(text, QStringLiteral("city"), QStringLiteral("city_level"));
        district = CutValue(text, QStringLiteral("district"), QStringLiteral("town"));
        town = CutValue(text, QStringLiteral("town"), QStringLiteral("adcode"));
        street = CutValue(text, QStringLiteral("street"), QStringLiteral("street_number"));
        description = CutValue(text, QStringLiteral("sematic_description"), QStringLiteral("cityCode")).trimmed();
    }
    // Each part is trimmed before joining; an empty reply gives just "()".
    return province.trimmed() + city.trimmed() + district.trimmed() + town.trimmed() + street.trimmed() +
           QLatin1Char('(') + description + QLatin1Char(')');
}

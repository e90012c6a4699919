/*
 * Converts coordinates between three map datums and answers two map-service style requests with
 * JSON text: a batch conversion and a reverse lookup that matches a point to the nearest of ten
 * fixed places. Wgs84ToGcj02 and Gcj02ToBd09 are pure functions chained in order, and ConvertReply
 * applies the first, the second or both depending on the from and to codes. Both reply builders
 * check the key before anything else, then each input, and build a cJSON tree that Print turns
 * into bytes.
 */
#include "GeoService.h"

#include <QStringList>
#include <cjson/cJSON.h>
#include <cmath>
#include <memory>

namespace geo {
namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kAxis = 6378245.0;
constexpr double kEe = 0.00669342162296594323;
constexpr double kXPi = kPi * 3000.0 / 180.0;
constexpr int kMaxCoords = 100;

// A rectangle in degrees, not a border test; points outside it come back from Wgs84ToGcj02
// unchanged.
bool OutsideChina(Point p)
{
    return p.lng < 72.004 || p.lng > 137.8347 || p.lat < 0.8293 || p.lat > 55.8271;
}

// Takes offsets from longitude 105 and latitude 35 and returns a raw offset that Wgs84ToGcj02 then
// scales into degrees.
double TransformLat(double x, double y)
{
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double TransformLng(double x, double y)
{
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

// Deleting the root frees the whole tree, so items added with cJSON_AddItemToArray need no Json of
// their own.
struct JsonDeleter
{
    void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// A failed print yields "{}" rather than an empty reply.
QByteArray Print(const Json &json)
{
    char *text = cJSON_PrintUnformatted(json.get());
    QByteArray out(text ? text : "{}");
    cJSON_free(text);
    return out;
}

QByteArray ErrorReply(int status, const char *message)
{
    Json root(cJSON_CreateObject());
    cJSON_AddNumberToObject(root.get(), "status", status);
    cJSON_AddStringToObject(root.get(), "message", message);
    return Print(root);
}

// A few places around the demo station, in the map datum.
struct Place
{
    double lng, lat;
    const char *district, *adcode, *town, *street, *number, *business, *landmark;
};

const Place kPlaces[] = {
    {121.556, 29.880, "海曙区", "330203", "鼓楼街道", "中山西路", "138号", "天一广场,鼓楼", "天一广场"},
    {121.572, 29.925, "江北区", "330205", "孔浦街道", "大庆南路", "266号", "老外滩,来福士", "宁波老外滩"},
    {121.589, 29.830, "鄞州区", "330212", "首南街道", "天童南路", "588号", "万达广场,南部商务区", "宁波南部商务区"},
    {121.852, 29.908, "北仑区", "330206", "新碶街道", "明州路", "1号", "北仑港,新碶", "北仑港区"},
    {121.723, 29.958, "镇海区", "330211", "招宝山街道", "车站路", "9号", "招宝山,镇海口", "招宝山"},
    {121.417, 29.665, "奉化区", "330213", "锦屏街道", "南山路", "150号", "溪口,锦屏", "奉化体育馆"},
    {121.160, 30.045, "余姚市", "330281", "凤山街道", "阳明西路", "72号", "阳明古镇", "余姚火车站"},
    {121.274, 30.178, "慈溪市", "330282", "浒山街道", "三北大街", "560号", "慈溪城区", "慈溪市政府"},
    {121.437, 29.298, "宁海县", "330226", "跃龙街道", "兴宁中路", "25号", "宁海县城", "宁海汽车站"},
    {121.879, 29.481, "象山县", "330225", "丹东街道", "丹河路", "36号", "象山港", "象山影视城"},
};

// Compares squared degree differences, with no correction for latitude. Ties keep the earlier
// entry because the test is strict.
const Place &Nearest(Point p)
{
    const Place *best = &kPlaces[0];
    double bestD = 1e300;
    for (const Place &place : kPlaces) {
        const double d = (place.lng - p.lng) * (place.lng - p.lng) + (place.lat - p.lat) * (place.lat - p.lat);
        if (d < bestD) {
            bestD = d;
            best = &place;
        }
    }
    return *best;
}

} // namespace

Point Wgs84ToGcj02(Point p)
{
    if (OutsideChina(p))
        return p;
    double dLat = TransformLat(p.lng - 105.0, p.lat - 35.0);
    double dLng = TransformLng(p.lng - 105.0, p.lat - 35.0);
    const double radLat = p.lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEe * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Turns the raw offsets into degrees, using the local radii at this latitude.
    dLat = (dLat * 180.0) / ((kAxis * (1 - kEe)) / (magic * sqrtMagic) * kPi);
    dLng = (dLng * 180.0) / (kAxis / sqrtMagic * std::cos(radLat) * kPi);
    return {p.lng + dLng, p.lat + dLat};
}

Point Gcj02ToBd09(Point p)
{
    // Works in polar form: it nudges the radius and the angle, then shifts the result by a fixed
    // offset.
    const double z = std::sqrt(p.lng * p.lng + p.lat * p.lat) + 0.00002 * std::sin(p.lat * kXPi);
    const double theta = std::atan2(p.lat, p.lng) + 0.000003 * std::cos(p.lng * kXPi);
    return {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
}

Point Wgs84ToBd09(Point p)
{
    return Gcj02ToBd09(Wgs84ToGcj02(p));
}

// Finite and within the globe's ranges: anything else would overflow the distance and rounding below.
static bool OnEarth(const Point &p)
{
    return std::isfinite(p.lng) && std::isfinite(p.lat) && std::abs(p.lng) <= 180.0 && std::abs(p.lat) <= 90.0;
}

QByteArray ConvertReply(const QString &coords, const QString &from, const QString &to, const QString &ak,
                        const QString &expectedAk)
{
    if (ak != expectedAk)
        return ErrorReply(200, "APP不存在，AK有误请检查再重试");
    // An empty parameter selects the default pair, 1 to 5, which runs both conversion steps. Any
    // other value than 1 or 3 for from, or 3 or 5 for to, is refused.
    const int fromType = from.isEmpty() ? 1 : from.toInt();
    const int toType = to.isEmpty() ? 5 : to.toInt();
    if ((fromType != 1 && fromType != 3) || (toType != 3 && toType != 5))
        return ErrorReply(21, "from或to参数错误");
    // Empty pieces are dropped, so "121.5,29.8;" counts as one pair, while ";;" leaves none and is
    // refused as format 24.
    const QStringList pairs = coords.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (pairs.isEmpty())
        return ErrorReply(24, "coords格式非法");
    if (pairs.size() > kMaxCoords)
        return ErrorReply(25, "coords个数非法");
    Json root(cJSON_CreateObject());
    cJSON_AddNumberToObject(root.get(), "status", 0);
    cJSON *result = cJSON_AddArrayToObject(root.get(), "result");
    // One bad pair refuses the whole request, even if earlier pairs were already converted.
    for (const QString &pair : pairs) {
        const QStringList parts = pair.split(QLatin1Char(','));
        bool okLng = false, okLat = false;
        Point p{parts.value(0).trimmed().toDouble(&okLng), parts.value(1).trimmed().toDouble(&okLat)};
        if (parts.size() != 2 || !okLng || !okLat || !OnEarth(p))
            return ErrorReply(24, "coords格式非法");
        // From 3 starts in the middle datum, and to 3 stops there, so from 3 to 3 echoes the
        // input.
        if (fromType == 1)
            p = Wgs84ToGcj02(p);
        if (toType == 5)
            p = Gcj02ToBd09(p);
        cJSON *item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "x", p.lng);
        cJSON_AddNumberToObject(item, "y", p.lat);
        cJSON_AddItemToArray(result, item);
    }
    return Print(root);
}

QByteArray ReverseReply(const QString &callback, const QString &location, const QString &ak, const QString &expectedAk)
{
    // Only a plain identifier is echoed as the callback; anything else would be script put into the reply.
    QString name = callback;
    for (QChar c : callback) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_')) {
            name = QStringLiteral("renderReverse");
            break;
        }
    }
    const auto wrap = [&name](const QByteArray &json) {
        // Wraps the reply as name&&name(json). Error replies are wrapped the same way.
        return name.isEmpty() ? json : name.toLatin1() + "&&" + name.toLatin1() + "(" + json + ")";
    };
    if (ak != expectedAk)
        return wrap(ErrorReply(200, "APP不存在，AK有误请检查再重试"));
    const QStringList parts = location.split(QLatin1Char(','));
    bool okLat = false, okLng = false;
    // The location is given latitude first, "29.88,121.55", so part 1 is the longitude.
    const Point p{parts.value(1).toDouble(&okLng), parts.value(0).toDouble(&okLat)};
    if (parts.size() != 2 || !okLat || !okLng || !OnEarth(p))
        return wrap(ErrorReply(2, "Request Parameter Error:location format error"));
    const Place &place = Nearest(p);
    // Every address is put under the same province and city prefix, whichever place is chosen.
    const QByteArray formatted = QByteArray("浙江省宁波市") + place.district + place.street + place.number;
    // The distance is in scaled degrees, not metres, folded into 20..919. For example, an offset
    // of 0.001 degrees gives 100, and 100 % 900 + 20 = 120 米.
    const QByteArray sematic =
        QByteArray(place.landmark) + "附近" +
        QByteArray::number(qRound(std::hypot(place.lng - p.lng, place.lat - p.lat) * 100000.0) % 900 + 20) + "米";

    Json root(cJSON_CreateObject());
    cJSON_AddNumberToObject(root.get(), "status", 0);
    cJSON *result = cJSON_AddObjectToObject(root.get(), "result");
    cJSON *loc = cJSON_AddObjectToObject(result, "location");
    // Echoes the query point, not the matched place's position.
    cJSON_AddNumberToObject(loc, "lng", p.lng);
    cJSON_AddNumberToObject(loc, "lat", p.lat);
    // Key order matters: readers cut the values out of the text between neighbouring keys.
    cJSON_AddStringToObject(result, "formatted_address", formatted.constData());
    cJSON_AddStringToObject(result, "business", place.business);
    cJSON *ac = cJSON_AddObjectToObject(result, "addressComponent");
    cJSON_AddStringToObject(ac, "country", "中国");
    cJSON_AddNumberToObject(ac, "country_code", 0);
    cJSON_AddStringToObject(ac, "province", "浙江省");
    cJSON_AddStringToObject(ac, "city", "宁波市");
    cJSON_AddNumberToObject(ac, "city_level", 2);
    cJSON_AddStringToObject(ac, "district", place.district);
    cJSON_AddStringToObject(ac, "town", place.town);
    cJSON_AddStringToObject(ac, "adcode", place.adcode);
    cJSON_AddStringToObject(ac, "street", place.street);
    cJSON_AddStringToObject(ac, "street_number", place.number);
    cJSON_AddStringToObject(ac, "direction", "附近");
    // Fixed values in the reply, the same for every place.
    cJSON_AddStringToObject(ac, "distance", "30");
    cJSON_AddArrayToObject(result, "pois");
    cJSON_AddArrayToObject(result, "roads");
    cJSON_AddArrayToObject(result, "poiRegions");
    cJSON_AddStringToObject(result, "sematic_description", sematic.constData());
    cJSON_AddNumberToObject(result, "cityCode", 180);
    return wrap(Print(root));
}

} // namespace geo

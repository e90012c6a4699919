/*
 * Converts raw GPS positions into map positions through the service's geoconv endpoint, and turns
 * map positions back into addresses. Positions queued with AddPending are sent in batches by
 * ConvertPending. SendBatch then stores each matched result in the cache under CacheKey, where
 * Lookup reads it back. One mutex guards the cache, both lists and the last address, but it is not
 * held during network waits, so the GUI thread can read while a download fills the cache. Requests
 * go through HttpGet unless a Fetcher is set.
 */
#include "map/TBDCoord.h"

#include "map/MapServiceUrl.h"

#include "platform/HttpFetch.h"
#include "platform/Log.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <cjson/cJSON.h>
#include <cmath>
#include <memory>

// The cache trace is debugger output, silent unless QT_LOGGING_RULES asks for it.
Q_LOGGING_CATEGORY(lcCoord, "velk.coord", QtInfoMsg)

namespace {
// Positions per geoconv request: 120 pending positions are sent as 50, 50 and 20.
constexpr int BatchSize = 50;
// Size cap handed to HttpFetch for every reply.
constexpr qint64 MaxReplyBytes = 1024 * 1024;

// Walks the reply recursively, descending into nested objects. Any other member's children are
// read as elements with numeric x and y and appended in reply order; a scalar member such as a
// status number has no children and adds nothing. Once broken is set every enclosing loop stops
// too, and out keeps only the pairs before the bad element, so its count no longer matches the
// batch.
void CollectPairs(const cJSON *object, QList<STCoord> &out, bool &broken)
{
    for (const cJSON *member = object->child; member && !broken; member = member->next) {
        if (cJSON_IsObject(member)) {
            CollectPairs(member, out, broken);
            continue;
        }
        for (const cJSON *element = member->child; element; element = element->next) {
            const cJSON *x = cJSON_GetObjectItemCaseSensitive(element, "x");
            const cJSON *y = cJSON_GetObjectItemCaseSensitive(element, "y");
            // An overflowing number ("1e999") reads as infinite: no position, like a text.
            if (!cJSON_IsNumber(x) || !cJSON_IsNumber(y) || !std::isfinite(x->valuedouble) ||
                !std::isfinite(y->valuedouble)) {
                // Later pairs could no longer be matched to their positions.
                broken = true;
                return;
            }
            // Coordinates are kept as six-decimal text from "%f", e.g. 116.404269.
            out.append({QString::asprintf("%f", x->valuedouble), QString::asprintf("%f", y->valuedouble)});
        }
    }
}
} // namespace

// The host is normalised once here; the key is kept raw and encoded on each request.
TBDCoord::TBDCoord(QString host, QString accessKey) : m_host(MapServiceBase(host)), m_key(std::move(accessKey)) {}

QString TBDCoord::CacheKey(const STCoord &raw)
{
    // Six characters of each half: Lng "116.404269" and Lat "39.915378" give "116.40439.915".
    // Positions sharing both prefixes share one entry.
    return raw.Lng.left(6) + raw.Lat.left(6);
}

bool TBDCoord::IsCached(const STCoord &raw) const
{
    QMutexLocker lock(&m_mutex);
    return m_cache.count(CacheKey(raw)) != 0;
}

void TBDCoord::AddPending(const STCoord &raw)
{
    QMutexLocker lock(&m_mutex);
    m_pending.append(raw);
}

void TBDCoord::ClearLists()
{
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
    m_converted.clear();
}

int TBDCoord::PendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pending.size());
}

void TBDCoord::ConvertPending()
{
    QList<STCoord> pending;
    {
        QMutexLocker lock(&m_mutex);
        // The list is copied under the lock and sent without it, so readers are not blocked during
        // the requests. m_pending itself stays until ClearLists.
        pending = m_pending;
    }
    QList<STCoord> batch;
    for (const STCoord &raw : std::as_const(pending)) {
        batch.append(raw);
        if (batch.size() == BatchSize) {
            SendBatch(batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        SendBatch(batch);
}

void TBDCoord::SendBatch(const QList<STCoord> &batch)
{
    QString coords;
    for (const STCoord &raw : batch)
        coords += raw.Lng + QLatin1Char(',') + raw.Lat + QLatin1Char(';');
    // Drops the last ';', giving "lng,lat;lng,lat".
    coords.chop(1);
    const QString url = m_host + QStringLiteral("/geoconv/v1/?coords=") + coords + QStringLiteral("&from=1&to=5&ak=") +
                        MapServiceValue(m_key);
    bool ok = false;
    QString error;
    // A set Fetcher replaces the HTTP request entirely and supplies no error text, so its failures
    // are logged without a reason.
    const QByteArray reply = m_fetch ? m_fetch(url, &ok) : HttpGet(url, m_timeoutMs, MaxReplyBytes, &ok, &error);
    if (!ok) {
        Log(QStringLiteral("坐标转换请求失败,本批坐标个数:") + QString::number(batch.size()) +
                (error.isEmpty() ? QString() : QLatin1Char(',') + error),
            LogCoordCache);
        return;
    }
    const QList<STCoord> pairs = ParseConvertReply(reply);
    if (pairs.size() != batch.size()) {
        // Which pair belongs to which position is unknown once one is missing or extra: storing them
        // in order would put tanks at other tanks' places. Nothing is cached, so the next cycle asks again.
        Log(QStringLiteral("坐标转换返回个数不符,本批不用:") + QString::number(pairs.size()) + QLatin1Char('/') +
                QString::number(batch.size()),
            LogCoordCache);
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_converted.append(pairs);
    // Pair k belongs to batch position k; the count check is what makes this pairing hold.
    for (qsizetype k = 0; k < batch.size(); ++k) {
        const STCoord &raw = batch.at(k);
        m_cache[CacheKey(raw)] = STStoreCoord{raw.Lng, raw.Lat, pairs.at(k).Lng, pairs.at(k).Lat};
    }
}

STCoord TBDCoord::Lookup(const STCoord &raw) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_cache.find(CacheKey(raw));
    if (it == m_cache.end()) {
        qCDebug(lcCoord, "未查到地址");
        // Sentinel text for a position not converted yet.
        return {QStringLiteral("-1"), QStringLiteral("-1")};
    }
    qCDebug(lcCoord, "查到缓存地址:%s %s", qUtf8Printable(it->second.Lng), qUtf8Printable(it->second.Lat));
    return {it->second.Lng, it->second.Lat};
}

QList<STCoord> TBDCoord::ParseConvertReply(const QByteArray &reply)
{
    QList<STCoord> out;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_ParseWithLength(reply.constData(), reply.size()),
                                                         &cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get()))
        return out;
    bool broken = false;
    CollectPairs(root.get(), out, broken);
    return out;
}

QString TBDCoord::SliceAddress(const QString &t)
{
    const qsizetype a = t.indexOf(QLatin1String("formatted_address"));
    const qsizetype b = t.indexOf(QLatin1String("business"));
    const qsizetype c = t.indexOf(QLatin1String("sematic_description"));
    const qsizetype d = t.indexOf(QLatin1String("cityCode"));
    // Slices between the four key positions with fixed offsets. The result is empty when any key
    // is absent or a span would have negative length.
    if (a < 0 || b < 0 || c < 0 || d < 0 || b - a - 23 < 0 || d - c - 25 < 0)
        return {};
    return t.mid(a + 20, b - a - 23) + QLatin1Char('(') + t.mid(c + 22, d - c - 25) + QLatin1Char(')');
}

QString TBDCoord::LookupAddress(const STCoord &mapPos, const std::function<bool()> &cancelled)
{
    const QString url = ReverseGeocodeUrl(m_host, m_key, mapPos);
    bool ok = false;
    QString error;
    const QByteArray reply =
        m_fetch ? m_fetch(url, &ok) : HttpGet(url, m_timeoutMs, MaxReplyBytes, &ok, &error, cancelled);
    // Checked after the fetch, so a cancelled lookup leaves m_lastAddress untouched.
    if (cancelled && cancelled())
        return {}; // the window that asked is gone
    if (!ok && !error.isEmpty())
        Log(QStringLiteral("地址查询失败:") + error, LogCoordCache);
    const QString address = ok ? SliceAddress(QString::fromUtf8(reply)) : QString();
    QMutexLocker lock(&m_mutex);
    // Stored even when empty, so LastAddress reflects a failed latest lookup too.
    m_lastAddress = address;
    return address;
}

QString TBDCoord::LastAddress() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastAddress;
}

QByteArray TBDCoord::HttpGet(const QString &url, int timeoutMs, qint64 maxBytes, bool *ok, QString *error,
                             const std::function<bool()> &cancelled)
{
    HttpFetchOptions options;
    options.timeoutMs = timeoutMs;
    options.maxBytes = maxBytes;
    options.cancelled = cancelled;
    // One blocking fetch; error is optional and filled only when given.
    HttpFetchResult result = HttpFetch(url, options);
    *ok = result.ok;
    if (error)
        *error = result.error;
    return result.body;
}

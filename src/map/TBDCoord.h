#pragma once
// Raw GPS positions -> map positions through the map service, cached in memory by a coarse key; and
// reverse geocoding of a map position into a postal address.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <functional>
#include <map>

struct STCoord
{
    QString Lng;
    QString Lat;
};

struct STStoreCoord
{
    QString RawLng;
    QString RawLat;
    QString Lng;
    QString Lat;
};

class TBDCoord
{
public:
    // host is the map service's base address ("http://name:port" or "name:port"); key is the
    // deployment's access key.
    TBDCoord(QString host, QString accessKey);

    // Fetches one URL and returns the whole body; ok=false on any failure. Replaceable in tests that
    // count requests; the default blocks on QNetworkAccessManager with a time-out and a size cap.
    using Fetcher = std::function<QByteArray(const QString &url, bool *ok)>;
    void SetFetcher(Fetcher fetcher) { m_fetch = std::move(fetcher); }
    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }

    static QString CacheKey(const STCoord &raw);

    bool IsCached(const STCoord &raw) const;
    void AddPending(const STCoord &raw);
    void ClearLists();
    int PendingCount() const;
    // Sends the pending positions in batches of at most 50 and stores every matched result.
    void ConvertPending();
    // The cached map position, or "-1","-1".
    STCoord Lookup(const STCoord &raw) const;
    // "formatted address(description)"; empty when the service fails or the reply lacks the keys, or
    // when cancelled (polled while waiting) turns true.
    QString LookupAddress(const STCoord &mapPos, const std::function<bool()> &cancelled = {});
    QString LastAddress() const;

    // Pairs of one conversion reply in reply order (empty when it is not JSON).
    static QList<STCoord> ParseConvertReply(const QByteArray &reply);
    static QString SliceAddress(const QString &reply);

    // Blocks the calling thread up to the time-outs; ok=false on any failure, the reason in error.
    static QByteArray HttpGet(const QString &url, int timeoutMs, qint64 maxBytes, bool *ok, QString *error = nullptr,
                              const std::function<bool()> &cancelled = {});

private:
    void SendBatch(const QList<STCoord> &batch);

    QString m_host;
    QString m_key;
    int m_timeoutMs = 10000;
    Fetcher m_fetch;

    mutable QMutex m_mutex; // the cache is read by the GUI thread while a download may be filling it
    std::map<QString, STStoreCoord> m_cache;
    QList<STCoord> m_pending;
    QList<STCoord> m_converted;
    QString m_lastAddress;
};

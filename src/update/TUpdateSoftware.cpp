/*
 * Runs the version check. It builds the handler URL, fetches the body with a blocking, size-capped
 * GET, and parses it with cJSON into a TVersionInfo. It also turns the local and server versions
 * into integers scaled by 1000 so they can be compared. The kept reply and the parsed info sit
 * behind m_mutex, so the request and the parse can run on a worker while the window reads Info.
 * QueryVersions chains request, parse and compare. A failure at either step gives no pair and
 * leaves the earlier reply or info in place.
 */
#include "update/TUpdateSoftware.h"

#include "net/WireText.h"
#include "platform/HttpFetch.h"
#include "platform/Log.h"

#include <QMutexLocker>
#include <QUrl>
#include <cjson/cJSON.h>
#include <cmath>
#include <memory>

#ifndef VELK_VERSION
// Without a version from the build, the local digits are empty and LocalVersionNumber gives 0, so
// IsNewer treats any positive server version as newer.
#define VELK_VERSION ""
#endif

namespace {
using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

std::optional<QString> JsonString(const cJSON *object, const char *key)
{
    // The lookup is case-sensitive. A key that is absent, not a string, or without a value gives
    // nothing, and ParseVersionInfo then fails.
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsString(item) || !item->valuestring)
        return std::nullopt;
    return QString::fromUtf8(item->valuestring);
}
} // namespace

TUpdateSoftware::TUpdateSoftware(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {}

QString TUpdateSoftware::VersionUrl(const QDateTime &now) const
{
    // t1 carries the current local time to the second, so requests made in different seconds never
    // share a URL.
    return QStringLiteral("http://") + m_host + QLatin1Char(':') + QString::number(m_port) +
           QStringLiteral("/Handler/HandlerGetVerInfo.ashx?AppType=client&t1=") +
           now.toString(QStringLiteral("yyyyMMddhhmmss"));
}

bool TUpdateSoftware::RequestVersionInfo()
{
    bool ok = false;
    QString error;
    const QByteArray body =
        UpdateHttpGet(VersionUrl(QDateTime::currentDateTime()), m_timeoutMs, MaxReplyBytes, &ok, &error);
    if (!ok) {
        Log(QStringLiteral("版本信息请求失败:") + error, LogNetTest);
        return false;
    }
    // Only a successful fetch replaces the kept reply.
    SetReply(body);
    return true;
}

bool TUpdateSoftware::ParseVersionInfo()
{
    const QByteArray reply = Reply();
    // The length-bounded parse needs no terminating zero in the body. A top-level array or scalar
    // is rejected like invalid JSON.
    JsonPtr root(cJSON_ParseWithLength(reply.constData(), size_t(reply.size())), &cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get()))
        return false;
    const auto ver = JsonString(root.get(), "AppVer");
    const auto url = JsonString(root.get(), "AppUrl");
    const auto descript = JsonString(root.get(), "AppDescript");
    const auto time = JsonString(root.get(), "UpdateTime");
    // All four keys must be strings. One missing key keeps the whole previous info, never a
    // partial mix.
    if (!ver || !url || !descript || !time)
        return false;
    // The lock covers only the assignment, so readers of Info wait only for that.
    QMutexLocker lock(&m_mutex);
    m_info = {*ver, *url, *descript, FormatUpdateTime(*time)};
    return true;
}

std::optional<std::pair<int, int>> TUpdateSoftware::QueryVersions()
{
    if (!RequestVersionInfo() || !ParseVersionInfo())
        return std::nullopt;
    // Each side is read in its own format: the build version as dot-free digits, the server's
    // AppVer as a decimal number.
    return std::make_pair(LocalVersionNumber(LocalVersionDigits()), ServerVersionNumber(AppVer()));
}

void TUpdateSoftware::SetReply(const QByteArray &reply)
{
    QMutexLocker lock(&m_mutex);
    m_reply = reply;
}

QByteArray TUpdateSoftware::Reply() const
{
    QMutexLocker lock(&m_mutex);
    return m_reply;
}

TVersionInfo TUpdateSoftware::Info() const
{
    QMutexLocker lock(&m_mutex);
    return m_info;
}

QString TUpdateSoftware::LocalVersionDigits()
{
    return VersionDigits(QStringLiteral(VELK_VERSION));
}

QString TUpdateSoftware::VersionDigits(const QString &fileVersion)
{
    QString digits = fileVersion;
    digits.remove(QLatin1Char('.'));
    return digits;
}

int TUpdateSoftware::LocalVersionNumber(const QString &digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

int TUpdateSoftware::ServerVersionNumber(const QString &appVer)
{
    bool ok = false;
    const double value = appVer.trimmed().toDouble(&ok);
    // Non-numbers, infinities, NaN and magnitudes above 2e6 give 0. The bound keeps value × 1e6
    // within qint64 and the final result, at most 2000000000, within int.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 2.0e6)
        return 0;
    // Through millionths, so "1.13" gives 1130 and not the 1129 its binary value would truncate to.
    const qint64 millionths = std::llround(value * 1.0e6);
    // Integer division truncates toward zero: "1.7639" gives 1763900 millionths and then 1763.
    return int(millionths / 1000);
}

QString TUpdateSoftware::NewVersionMessage(int local, int server)
{
    // With server 1760 and local 1750, the text names 1.76 as new and 1.75 as current.
    return QString::asprintf("发现新版本%0.2f,当前版本为%0.2f,建议升级到新版本", server / 1000.0, local / 1000.0);
}

QString TUpdateSoftware::FormatUpdateTime(const QString &text)
{
    QString spaced = text;
    // The ISO separator becomes a blank so the blank-separated formats below can match.
    spaced.replace(QLatin1Char('T'), QLatin1Char(' '), Qt::CaseInsensitive);
    spaced = spaced.trimmed();
    // The first format that gives a valid time wins, and it is rewritten with two-digit fields.
    for (const QString &format :
         {QStringLiteral("yyyy-M-d h:m:s"), QStringLiteral("yyyy-M-d h:m"), QStringLiteral("yyyy-M-d"),
          QStringLiteral("yyyy/M/d h:m:s"), QStringLiteral("yyyy/M/d")}) {
        const QDateTime t = QDateTime::fromString(spaced, format);
        if (t.isValid())
            return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // Fractions of a second or a zone suffix: the leading date and time still count.
    const QDateTime t = QDateTime::fromString(spaced.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Text that no format could read comes back trimmed but otherwise unchanged.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : spaced;
}

QStringList SplitDescription(const QString &description)
{
    const QByteArray gbk = ToGbk(description);
    // A description longer than 1023 GBK bytes is cut to the length GbkCutLength returns and
    // decoded again; shorter text is used unchanged.
    const QString text = gbk.size() > 1023 ? FromGbk(gbk.constData(), GbkCutLength(gbk, 1023)) : description;
    QStringList lines;
    // Text before the first "(" gets a "(" as well, and empty pieces are dropped. "a(b(c" gives
    // "(a", "(b", "(c"; "(x(y" gives "(x", "(y".
    for (const QString &piece : text.split(QLatin1Char('(')))
        if (!piece.isEmpty())
            lines.append(QLatin1Char('(') + piece);
    return lines;
}

QByteArray UpdateHttpGet(const QString &url, int timeoutMs, qint64 maxBytes, bool *ok, QString *error)
{
    HttpFetchOptions options;
    options.timeoutMs = timeoutMs;
    options.maxBytes = maxBytes;
    options.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept-Charset", "utf-8"},
                       {"Content-Encoding", "utf-8"}};
    HttpFetchResult result = HttpFetch(url, options);
    *ok = result.ok;
    if (error)
        *error = result.error;
    return result.body;
}

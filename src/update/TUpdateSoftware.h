#pragma once
// The version check: asks the server's version handler for the newest client, keeps the reply and
// reads its four keys; and the version numbers both sides are compared by (x 1000).
#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

struct TVersionInfo
{
    QString AppVer;
    QString AppUrl;
    QString AppDescript;
    QString UpdateTime; // "yyyy-MM-dd hh:mm:ss"
};

class TUpdateSoftware
{
public:
    static constexpr int DefaultTimeoutMs = 10000;
    static constexpr qint64 MaxReplyBytes = 64 * 1024;

    // host: the configured server address; port: the version handler's (8081 by default).
    TUpdateSoftware(QString host, quint16 port);

    // Blocking GET of the version handler; callable from any thread (the main window runs it on a
    // worker). false leaves the previous reply in place.
    bool RequestVersionInfo();
    // Reads the four keys of the kept reply; false when it is not a JSON object or a key is missing,
    // and then the previous values stay.
    bool ParseVersionInfo();
    // Request, parse and compare: (local, server) x 1000, or nothing when the check failed.
    std::optional<std::pair<int, int>> QueryVersions();

    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }
    void SetReply(const QByteArray &reply); // what a request would have kept
    QByteArray Reply() const;
    TVersionInfo Info() const;
    QString AppVer() const { return Info().AppVer; }
    QString AppUrl() const { return Info().AppUrl; }
    QString AppDescript() const { return Info().AppDescript; }
    QString UpdateTime() const { return Info().UpdateTime; }

    QString VersionUrl(const QDateTime &now) const;

    // The running program's version digits ("1.7.5.0" -> "1750"), from the build.
    static QString LocalVersionDigits();
    static QString VersionDigits(const QString &fileVersion);
    // Digits as a number; 0 when there are none.
    static int LocalVersionNumber(const QString &digits);
    // AppVer x 1000, truncated toward zero ("1.76" -> 1760); 0 when it is no number.
    static int ServerVersionNumber(const QString &appVer);
    static bool IsNewer(int local, int server) { return local < server; }
    // The main window's notice for a newer version: server first, both / 1000 with two decimals.
    static QString NewVersionMessage(int local, int server);
    // Every "T" (any case) becomes a blank; the result is read as local time and formatted.
    static QString FormatUpdateTime(const QString &text);

private:
    QString m_host;
    quint16 m_port;
    int m_timeoutMs = DefaultTimeoutMs;
    mutable QMutex m_mutex; // the check runs on a worker while the window may read the texts
    QByteArray m_reply;
    TVersionInfo m_info;
};

// The update window's description lines: split at every "(", each non-empty piece with "(" in front.
// Only the first 1023 bytes (GBK) of the description are read.
QStringList SplitDescription(const QString &description);

// Blocking GET with the version handler's request headers, a transfer time-out and a body cap;
// ok=false on any failure, with the reason in error. Any thread, but it blocks it.
QByteArray UpdateHttpGet(const QString &url, int timeoutMs, qint64 maxBytes, bool *ok, QString *error = nullptr);

#pragma once
#include <QHash>
#include <QString>
#include <mutex>

// Slows down password guessing per (address, user name): after kFreeFailures failed logins each further
// failure locks the pair for a time that doubles from the first step up to kMaxLockMs. While a pair is
// locked its logins are refused unchecked. A successful login clears the pair. Callers wait out the
// time on their own connection, so no other peer is held up.
class LoginGuard
{
public:
    static constexpr int kFreeFailures = 5;
    static constexpr int kMaxLockMs = 60000;

    explicit LoginGuard(int firstDelayMs) : m_firstDelayMs(firstDelayMs) {}
    // Milliseconds the pair stays locked from now; 0 when a login may be checked.
    qint64 lockedFor(const QString &peer, const QString &user, qint64 nowMs);
    // Records a failure; returns how long to wait before answering it (the lock it started).
    qint64 failed(const QString &peer, const QString &user, qint64 nowMs);
    void succeeded(const QString &peer, const QString &user);

private:
    struct Entry
    {
        int failures = 0;
        qint64 lockedUntil = 0;
        qint64 lastFailure = 0;
    };
    static QString key(const QString &peer, const QString &user) { return peer + QLatin1Char('\n') + user; }
    void prune(qint64 nowMs); // with m_lock held
    const int m_firstDelayMs;
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};

/*
 * Keeps one Entry per address-and-user key in a hash guarded by m_lock. failed raises the count
 * and sets the lock time, lockedFor reads it, and succeeded removes the entry. prune runs from
 * failed when the hash holds kMaxEntries, to keep its size bounded.
 */
#include "LoginGuard.h"

#include <algorithm>

namespace {
constexpr int kMaxEntries = 4096;
constexpr qint64 kForgetAfterMs = 15 * 60 * 1000; // a pair quiet this long starts afresh
} // namespace

qint64 LoginGuard::lockedFor(const QString &peer, const QString &user, qint64 nowMs)
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_entries.constFind(key(peer, user));
    if (it == m_entries.constEnd())
        return 0;
    return std::max<qint64>(0, it->lockedUntil - nowMs);
}

qint64 LoginGuard::failed(const QString &peer, const QString &user, qint64 nowMs)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_entries.size() >= kMaxEntries)
        prune(nowMs);
    Entry &e = m_entries[key(peer, user)];
    // A pair quiet for more than 15 minutes starts again from one failure.
    if (e.failures > 0 && nowMs - e.lastFailure > kForgetAfterMs)
        e = Entry{};
    ++e.failures;
    e.lastFailure = nowMs;
    if (e.failures <= kFreeFailures)
        return 0;
    // With a first delay of 1000 ms, failure 6 gets step 0 (1000 ms), failure 7 gets 2000 ms, and
    // failure 12 gets 1000<<6 = 64000, capped to 60000. Capping the step at 16 keeps the shift
    // small.
    const int step = std::min(e.failures - kFreeFailures - 1, 16);
    const qint64 delay = std::min<qint64>(qint64(m_firstDelayMs) << step, kMaxLockMs);
    e.lockedUntil = nowMs + delay;
    return delay;
}

void LoginGuard::succeeded(const QString &peer, const QString &user)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.remove(key(peer, user));
}

void LoginGuard::prune(qint64 nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // The first pass drops only pairs that are unlocked and quiet past the forget time.
        if (it->lockedUntil <= nowMs && nowMs - it->lastFailure > kForgetAfterMs)
            it = m_entries.erase(it);
        else
            ++it;
    }
    // Still full of fresh entries (many addresses guessing at once): the unlocked ones go.
    if (m_entries.size() >= kMaxEntries) {
        // The second pass drops every unlocked pair, recent or not; locked pairs always stay.
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->lockedUntil <= nowMs ? m_entries.erase(it) : std::next(it);
    }
}

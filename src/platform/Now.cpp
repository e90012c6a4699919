/*
 * Serves the process clock, with a lock-protected test override that is consulted only when an
 * atomic flag says one is set. Each SetNowForTest returns a new counter value, and ResetNowForTest
 * clears the override only for the latest value.
 */
#include "platform/Now.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace {
QMutex g_lock;
std::function<QDateTime()> g_override;
int g_setting = 0;
// Read without the lock on the usual path: no test clock set.
std::atomic<bool> g_overridden{false};
} // namespace

QDateTime Now()
{
    if (g_overridden.load(std::memory_order_acquire)) {
        QMutexLocker lock(&g_lock);
        // The flag can still read true after a reset has emptied the function, so the function is
        // checked again under the lock.
        if (g_override)
            return g_override();
    }
    return QDateTime::currentDateTime();
}

int SetNowForTest(std::function<QDateTime()> now)
{
    QMutexLocker lock(&g_lock);
    g_override = std::move(now);
    g_overridden.store(static_cast<bool>(g_override), std::memory_order_release);
    return ++g_setting;
}

void ResetNowForTest(int setting)
{
    QMutexLocker lock(&g_lock);
    if (setting != g_setting)
        return;
    g_override = {};
    g_overridden.store(false, std::memory_order_release);
}

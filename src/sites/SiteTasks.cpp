/*
 * Lets the site and tank windows write the shared records under DownloadLock without blocking the
 * GUI. Workers wait in slices that watch for cancellation; the GUI thread only tries the lock and
 * retries by timer.
 */
#include "sites/SiteTasks.h"

#include "net/TSocketClientTool.h"
#include "platform/ServerTask.h"
#include "session/Session.h"

#include <QMutex>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int LockSliceMs = 50;
}

bool WriteRecordsLocked(TaskCancel &cancel, const std::function<void()> &write)
{
    QMutex &lock = DownloadLock();
    while (!lock.tryLock(LockSliceMs)) {
        if (cancel.IsCancelled())
            return false;
    }
    // Cancelled while the lock was being won: it is released without writing.
    const bool run = !cancel.IsCancelled();
    if (run)
        write();
    lock.unlock();
    return run;
}

void WhenRecordsFree(QObject *context, std::function<void()> apply)
{
    if (!context)
        return;
    if (DownloadLock().tryLock()) {
        apply();
        DownloadLock().unlock();
        return;
    }
    QPointer<QObject> guard(context);
    // The timer is tied to context and dies with it; guard covers the gap before the retry runs.
    QTimer::singleShot(RecordsRetryMs, context, [guard, apply = std::move(apply)]() mutable {
        if (guard)
            WhenRecordsFree(guard.data(), std::move(apply));
    });
}

void ReconnectOnNextExchange(TSocketClientTool &channel)
{
    if (!channel.IsConnected() && !channel.IsCancelled())
        channel.OpenOnFirstExchange();
}

/*
 * Runs each task on its own QThread, tracked in a process-wide registry of threads and weak cancel
 * tokens. Start parents a Guard to the owner so that destroying the owner cancels the task. When
 * the thread finishes, a handler on the application object's thread unregisters it, schedules its
 * deletion, and either drops the result or disarms and deletes the guard before calling delivered.
 * TaskCancel runs hooks outside its mutex. The ServerTasks functions let shutdown cancel every
 * live token and wait for the registry to empty.
 */
#include "platform/ServerTask.h"

#include "platform/Handover.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>

bool TaskCancel::IsCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// A hook added after Cancel runs at once on the caller's thread, so a late registration still gets
// its hook run.
void TaskCancel::OnCancel(std::function<void()> hook)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled) {
            m_hooks.push_back(std::move(hook));
            return;
        }
    }
    if (hook)
        hook();
}

void TaskCancel::Cancel()
{
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        // Hooks are taken out and run after unlocking, so a hook that calls IsCancelled or
        // OnCancel does not deadlock; the swap also ensures each hook runs once.
        hooks.swap(m_hooks);
    }
    for (auto &hook : hooks) {
        if (hook)
            hook();
    }
}

namespace {

struct Registry
{
    QMutex mutex;
    QSet<QThread *> threads;
    std::vector<std::weak_ptr<TaskCancel>> cancels;
};

Registry &TheRegistry()
{
    static Registry *registry = new Registry; // outlives every static that might still end a worker
    return *registry;
}

void Forget(QThread *thread, const std::shared_ptr<TaskCancel> &cancel)
{
    Registry &r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    r.threads.remove(thread);
    // Expired entries are pruned along with this task's own token, so the list does not grow with
    // finished tasks.
    std::erase_if(r.cancels, [&](const std::weak_ptr<TaskCancel> &weak) {
        const auto held = weak.lock();
        return !held || held == cancel;
    });
}

} // namespace

namespace servertask_detail {

Guard::Guard(QObject *owner, std::shared_ptr<TaskCancel> cancel) : QObject(owner), m_cancel(std::move(cancel)) {}

Guard::~Guard()
{
    if (m_cancel)
        m_cancel->Cancel();
}

void Guard::Disarm()
{
    m_cancel.reset();
}

void Start(QObject *owner, const std::shared_ptr<TaskCancel> &cancel, std::function<void()> work,
           std::function<void()> delivered, const TaskOptions &options)
{
    // The QPointer becomes null when the owner's destruction deletes the Guard, which lets the
    // finished handler tell a closed owner apart from a task that never had one.
    QPointer<Guard> guard = owner ? new Guard(owner, cancel) : nullptr;
    const bool hadOwner = owner != nullptr;
    if (options.busy)
        options.busy(true);
    // The result the work leaves reaches the GUI thread through Qt's queue; the release and acquire
    // mark that edge for the race checker.
    QThread *thread = QThread::create([work = std::move(work), token = cancel.get()] {
        work();
        // Released after work, so the result the work stored is ordered before the acquire in the
        // finished handler; the token's address only names the edge.
        HandoverRelease(token);
    });
    {
        Registry &r = TheRegistry();
        QMutexLocker lock(&r.mutex);
        r.threads.insert(thread);
        // Stored as a weak reference; the handler's capture keeps the token alive until the
        // handler runs.
        r.cancels.push_back(cancel);
    }
    // The thread object lives on the GUI thread, so the hand-over below runs there.
    QObject *context = QCoreApplication::instance();
    QObject::connect(
        thread, &QThread::finished, context,
        [thread, guard, hadOwner, cancel, delivered = std::move(delivered), busy = options.busy, name = options.name] {
            HandoverAcquire(cancel.get());
            Forget(thread, cancel);
            // deleteLater is used instead of delete because the thread object is still emitting
            // finished.
            thread->deleteLater();
            // The owner has closed: the Guard's destruction already cancelled the task, and busy
            // is not called because its target may be gone.
            if (hadOwner && !guard) {
                if (!name.isEmpty())
                    Log(name + QStringLiteral(":窗口已关闭,结果丢弃"), LogServerIo);
                return;
            }
            if (busy)
                busy(false);
            if (guard)
                guard->Disarm();
            // Deleting the disarmed guard detaches it from the owner without cancelling; for a
            // task without an owner the pointer is null and the delete does nothing.
            delete guard.data();
            delivered();
        });
    thread->start();
}

} // namespace servertask_detail

namespace ServerTasks {

int Running()
{
    Registry &r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    return int(r.threads.size());
}

void CancelAll()
{
    std::vector<std::shared_ptr<TaskCancel>> cancels;
    {
        Registry &r = TheRegistry();
        QMutexLocker lock(&r.mutex);
        for (const auto &weak : r.cancels) {
            if (auto held = weak.lock())
                cancels.push_back(std::move(held));
        }
    }
    // Cancelled outside the registry lock, because hooks run arbitrary code.
    for (const auto &cancel : cancels)
        cancel->Cancel();
}

bool WaitAll(int timeoutMs)
{
    // One deadline covers every round, so threads found in later rounds share the same time
    // budget.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QList<QThread *> threads;
        {
            Registry &r = TheRegistry();
            QMutexLocker lock(&r.mutex);
            threads = r.threads.values();
        }
        if (threads.isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        for (QThread *thread : threads) {
            // Each wait blocks at most until the shared deadline; a thread that outlasts it makes
            // the whole call return false.
            if (!thread->wait(deadline))
                return false;
        }
        // Finished threads leave the registry from the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Then the deleteLater calls queued by those handlers run, so joined thread objects are
        // freed before the registry is read again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace ServerTasks

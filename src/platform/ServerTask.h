#pragma once
// The one way a window runs a server exchange: the work runs on a worker thread while the window keeps
// painting, a busy sign shows while it runs, closing the owner cancels it (the work's cancel hooks close
// its connection at once), and the result reaches the GUI thread only while the owner still exists.
// The work must hold (by shared_ptr or value) everything it uses, so it never outlives its data.
// Every worker is known to one registry, so shutdown can cancel and join them all.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// Shared between the owner's side and the worker: a cancel flag and what to do on cancel.
class TaskCancel
{
public:
    bool IsCancelled() const;
    // Runs hook on the cancelling thread when the task is cancelled, at once when it already is.
    void OnCancel(std::function<void()> hook);
    // Idempotent; runs every hook once.
    void Cancel();

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::vector<std::function<void()>> m_hooks;
};

struct TaskOptions
{
    // Called on the GUI thread with true when the task starts and false when it ends (also when it is
    // cancelled while the owner lives, never after the owner is gone).
    std::function<void(bool busy)> busy;
    // Names the task in the log when it is cancelled or dropped.
    QString name;
};

namespace servertask_detail {

// Lives as a child of the owner: its destruction (the owner closing) cancels the task.
class Guard : public QObject
{
public:
    Guard(QObject *owner, std::shared_ptr<TaskCancel> cancel);
    ~Guard() override;
    // The task ended normally: going away no longer cancels anything.
    void Disarm();

private:
    std::shared_ptr<TaskCancel> m_cancel;
};

// Starts work on a registered worker thread; delivered runs on the GUI thread once it has ended,
// only while guard exists.
void Start(QObject *owner, const std::shared_ptr<TaskCancel> &cancel, std::function<void()> work,
           std::function<void()> delivered, const TaskOptions &options);

} // namespace servertask_detail

// A running task's handle for the owner: cancel it early (the result is then not delivered).
class TaskHandle
{
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskCancel> cancel) : m_cancel(std::move(cancel)) {}
    void Cancel() const
    {
        if (m_cancel)
            m_cancel->Cancel();
    }
    bool IsValid() const { return m_cancel != nullptr; }

private:
    std::shared_ptr<TaskCancel> m_cancel;
};

// Runs work(cancel) on a worker, then done(result) on the GUI thread if owner still exists and the task
// was not cancelled. For R = void, done takes no argument.
template <typename R>
TaskHandle RunServerTask(QObject *owner, std::function<R(TaskCancel &)> work, std::function<void(R)> done,
                         TaskOptions options = {})
{
    auto cancel = std::make_shared<TaskCancel>();
    auto result = std::make_shared<R>();
    servertask_detail::Start(
        owner, cancel, [work = std::move(work), cancel, result] { *result = work(*cancel); },
        [done = std::move(done), result, cancel] {
            if (!cancel->IsCancelled() && done)
                done(std::move(*result));
        },
        options);
    return TaskHandle(cancel);
}

inline TaskHandle RunServerTask(QObject *owner, std::function<void(TaskCancel &)> work, std::function<void()> done,
                                TaskOptions options = {})
{
    auto cancel = std::make_shared<TaskCancel>();
    servertask_detail::Start(
        owner, cancel, [work = std::move(work), cancel] { work(*cancel); },
        [done = std::move(done), cancel] {
            if (!cancel->IsCancelled() && done)
                done();
        },
        options);
    return TaskHandle(cancel);
}

// Every worker started by RunServerTask (and any thread registered here).
namespace ServerTasks {
// Workers still running.
int Running();
// Cancels every running task (their hooks close their connections).
void CancelAll();
// Waits until every worker has ended or timeoutMs passed; true when all ended. GUI thread only.
bool WaitAll(int timeoutMs);
} // namespace ServerTasks

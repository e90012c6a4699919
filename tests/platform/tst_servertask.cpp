/*
 * Checks RunServerTask and the process-wide ServerTasks registry. The work function runs off the
 * GUI thread. The result callback and the busy/idle hook come back on the calling thread. A task
 * whose owner is destroyed or that is cancelled delivers no result. Gate blocks a worker the way a
 * connection would. Each task registers an OnCancel hook that opens its gate, which is how
 * cancellation ends the wait. ServerTasks counts the running tasks, and Running, WaitAll and
 * CancelAll act on that count.
 */
#include "platform/ServerTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
// A worker's stand-in for a connection: waits until released or cancelled.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    // open is read and written only under mutex, so an Open that comes before Wait is not lost.
    bool open = false;
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex);
        // The predicate form survives spurious wakeups and returns at once when the gate is
        // already open.
        changed.wait(lock, [this] { return open; });
    }
};
} // namespace

class TestServerTask : public QObject
{
    Q_OBJECT
private slots:
    void deliversOnGuiThread();
    void ownerGoneCancelsAndDropsResult();
    void explicitCancelSkipsResult();
    void shutdownCancelsAndJoinsAll();
};

void TestServerTask::deliversOnGuiThread()
{
    QObject owner;
    QStringList events;
    std::atomic<bool> workerOffGui{false};
    QThread *gui = QThread::currentThread();
    bool delivered = false;
    RunServerTask<int>(
        &owner,
        [&](TaskCancel &) {
            // This is atomic because the worker writes it and the GUI thread reads it.
            workerOffGui = QThread::currentThread() != gui;
            return 42;
        },
        [&](int value) {
            events << QStringLiteral("done %1").arg(value);
            QCOMPARE(QThread::currentThread(), gui);
            delivered = true;
        },
        TaskOptions{[&](bool busy) { events << (busy ? QStringLiteral("busy") : QStringLiteral("idle")); }, {}});
    // "busy" is reported synchronously, before RunServerTask returns, while the result comes later
    // through the event loop.
    QCOMPARE(events, QStringList{QStringLiteral("busy")});
    QTRY_VERIFY(delivered);
    QVERIFY(workerOffGui);
    // "idle" is reported before the result callback runs.
    QCOMPARE(events, (QStringList{QStringLiteral("busy"), QStringLiteral("idle"), QStringLiteral("done 42")}));
    QVERIFY(owner.children().isEmpty()); // the guard went with the result
    QTRY_COMPARE(ServerTasks::Running(), 0);
}

void TestServerTask::ownerGoneCancelsAndDropsResult()
{
    // The worker and the hook each hold a copy, so the gate lives as long as either needs it.
    auto gate = std::make_shared<Gate>();
    auto owner = std::make_unique<QObject>();
    std::atomic<bool> hookRan{false};
    bool delivered = false;
    bool idleAfterClose = false;
    RunServerTask<int>(
        owner.get(),
        [gate, &hookRan](TaskCancel &cancel) {
            cancel.OnCancel([gate, &hookRan] {
                hookRan = true;
                gate->Open(); // as closing the connection ends a wait
            });
            gate->Wait();
            return 1;
        },
        [&](int) { delivered = true; }, TaskOptions{[&](bool busy) { idleAfterClose = !busy; }, {}});
    QElapsedTimer clock;
    clock.start();
    // Destroying the owner cancels the task, and the hook opening the gate lets the worker return.
    owner.reset();
    // At once on the closing thread, or, when the worker had not yet reached its hook, as it does so.
    QTRY_VERIFY(hookRan);
    QVERIFY(ServerTasks::WaitAll(2000));
    // This shows that the cancellation ended the wait, not the 2000 ms timeout.
    QVERIFY(clock.elapsed() < 1000);
    // Runs any queued delivery now, so a result or idle call that was posted would show up below.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
    QVERIFY(!idleAfterClose); // nothing touches a window that is gone
}

void TestServerTask::explicitCancelSkipsResult()
{
    QObject owner;
    auto gate = std::make_shared<Gate>();
    bool delivered = false;
    std::atomic<bool> wasCancelled{false};
    int idle = 0;
    // With no template argument, this is a void work function paired with a result callback that
    // takes no arguments.
    TaskHandle handle = RunServerTask(
        &owner,
        [gate, &wasCancelled](TaskCancel &cancel) {
            cancel.OnCancel([gate] { gate->Open(); });
            gate->Wait();
            wasCancelled = cancel.IsCancelled();
        },
        [&] { delivered = true; }, TaskOptions{[&](bool busy) { idle += busy ? 0 : 1; }, {}});
    // Cancel runs the hook, which opens the gate, so the worker wakes and sees IsCancelled() as
    // true.
    handle.Cancel();
    QTRY_COMPARE(idle, 1); // the busy sign still ends while the owner lives
    QVERIFY(wasCancelled);
    QVERIFY(!delivered);
}

void TestServerTask::shutdownCancelsAndJoinsAll()
{
    QObject owner;
    std::vector<std::shared_ptr<Gate>> gates;
    for (int i = 0; i < 3; ++i) {
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        RunServerTask(
            i == 0 ? nullptr : &owner,
            [gate](TaskCancel &cancel) {
                cancel.OnCancel([gate] { gate->Open(); });
                gate->Wait();
            },
            std::function<void()>{});
    }
    // All three are blocked on their gates at this point.
    QCOMPARE(ServerTasks::Running(), 3);
    QVERIFY(!ServerTasks::WaitAll(100)); // still held
    // Runs every task's cancel hook, opening each gate.
    ServerTasks::CancelAll();
    QVERIFY(ServerTasks::WaitAll(2000));
    QCOMPARE(ServerTasks::Running(), 0);
}

QTEST_GUILESS_MAIN(TestServerTask)
#include "tst_servertask.moc"

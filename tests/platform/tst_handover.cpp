#include <QtTest>

#include "platform/AppMessages.h"
#include "platform/Handover.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {
// Runs fn on a thread of its own and waits for it (a joined std::thread: the race checker sees the join).
void OnWorker(std::function<void()> fn)
{
    std::thread worker(std::move(fn));
    worker.join();
}

class MessageSink : public QObject
{
public:
    QList<qint64> seen;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Type(WM_DOWNLOAD_PROGRESS)) {
            seen << static_cast<AppMessageEvent *>(e)->wParam;
            return true;
        }
        return QObject::event(e);
    }
};
} // namespace

class TestHandover : public QObject
{
    Q_OBJECT
private slots:
    // What a worker writes before it hands a call over is what the call reads, and calls keep their order
    // (under the race checker this also shows the hand-over is seen as one).
    void postedCallsRunInOrderOnTheContextThread()
    {
        QObject context;
        QList<int> ran;
        QList<QThread *> threads;
        OnWorker([&context, &ran, &threads] {
            for (int i = 0; i < 50; ++i) {
                auto value = std::make_shared<int>(0);
                *value = i; // written on the worker, read by the call
                PostCall(&context, [value, &ran, &threads] {
                    ran << *value;
                    threads << QThread::currentThread();
                });
            }
        });
        QTRY_COMPARE(ran.size(), 50);
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(ran[i], i);
            QCOMPARE(threads[i], QThread::currentThread());
        }
    }

    void callForAGoneContextIsDropped()
    {
        auto context = std::make_unique<QObject>();
        bool ran = false;
        OnWorker([&] { PostCall(context.get(), [&ran] { ran = true; }); });
        context.reset();
        QTest::qWait(50);
        QVERIFY(!ran);
    }

    void sendWaitsForTheCall_data()
    {
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("from a worker") << true;
        QTest::newRow("on the context's own thread") << false;
    }
    void sendWaitsForTheCall()
    {
        QFETCH(bool, fromWorker);
        QObject context;
        std::atomic<bool> ran{false};
        bool returned = false;
        bool ranWhenReturned = false;
        std::atomic<bool> finished{false};
        const auto send = [&] {
            returned = SendCall(&context, [&ran] { ran = true; });
            ranWhenReturned = ran;
            finished = true;
        };
        if (fromWorker) {
            // The context's thread must turn its loop while the worker waits.
            std::thread worker(send);
            QTRY_VERIFY(finished.load());
            worker.join();
        } else {
            send();
        }
        QVERIFY(returned);
        QVERIFY(ranWhenReturned);
    }

    // A waiting sender is told when its context's thread ends before the call ran: it does not hang.
    void sendToAThreadThatEndsReturnsFalse()
    {
        QThread target;
        QObject context;
        context.moveToThread(&target);
        target.start();
        // Park the target's loop, queue a call behind it, then end the thread.
        QSemaphore parked;
        QSemaphore release;
        PostCall(&context, [&] {
            parked.release();
            release.acquire();
        });
        QVERIFY(parked.tryAcquire(1, 5000));
        std::atomic<int> result{-1};
        std::thread sender([&] { result = SendCall(&context, [] {}) ? 1 : 0; });
        QTest::qWait(100); // the sender's call is queued behind the parked one
        target.quit();
        release.release();
        QVERIFY(target.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(result.load() >= 0, 5000);
        sender.join();
        QCOMPARE(result.load(), 0);
    }

    // App messages from a worker arrive whole and in order, both kinds interleaved.
    void appMessagesFromAWorkerKeepTheirOrder()
    {
        MessageSink sink;
        std::thread worker([&sink] {
            for (int i = 0; i < 20; ++i) {
                if (i % 2)
                    SendAppMessage(&sink, WM_DOWNLOAD_PROGRESS, i, 0);
                else
                    PostAppMessage(&sink, WM_DOWNLOAD_PROGRESS, i, 0);
            }
        });
        QTRY_COMPARE(sink.seen.size(), 20);
        worker.join();
        for (int i = 0; i < 20; ++i)
            QCOMPARE(sink.seen[i], qint64(i));
    }
};

QTEST_GUILESS_MAIN(TestHandover)
#include "tst_handover.moc"

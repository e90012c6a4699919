#include "platform/Handover.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

// A waiting sender learns here whether its call ran.
struct CallState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool ran = false;

    void Finish(bool didRun)
    {
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            finished = true;
            ran = didRun;
        }
        changed.notify_all();
    }

    bool Wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return finished; });
        return ran;
    }
};

QEvent::Type CallEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// Made on the sending thread with everything the call needs. Between its release there and its
// acquire on the context's thread only Qt's own queue touches it.
class CallEvent : public QEvent
{
public:
    CallEvent(QObject *context, std::function<void()> fn, std::shared_ptr<CallState> state)
        : QEvent(CallEventType()), m_context(context), m_fn(std::move(fn)), m_state(std::move(state))
    {}

    ~CallEvent() override
    {
        HandoverAcquire(this);
        m_fn = nullptr;
        // Dropped unhandled (its thread ended first): a waiting sender must not wait for ever.
        if (m_state)
            m_state->Finish(false);
    }

    void Run()
    {
        HandoverAcquire(this);
        const bool run = !m_context.isNull();
        if (run && m_fn)
            m_fn();
        // The call's captures end here, on this thread, before a waiting sender goes on.
        m_fn = nullptr;
        if (m_state)
            m_state->Finish(run);
        m_state.reset();
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_fn;
    std::shared_ptr<CallState> m_state;
};

// One per thread that receives calls: the calls queue behind that thread's other events, in order.
class CallRelay : public QObject
{
public:
    bool event(QEvent *e) override
    {
        HandoverAcquire(e); // before the first read of the event (no-op for events not ours)
        if (e->type() != CallEventType())
            return QObject::event(e);
        static_cast<CallEvent *>(e)->Run();
        return true;
    }
};

std::mutex g_relayMutex;
// Never destroyed: calls may come until the very end, and the main thread's relay lives that long.
std::map<QThread *, CallRelay *> &g_relays = *new std::map<QThread *, CallRelay *>;

// Caller holds g_relayMutex.
CallRelay *RelayFor(QThread *thread)
{
    auto found = g_relays.find(thread);
    if (found != g_relays.end())
        return found->second;
    auto *relay = new CallRelay;
    relay->moveToThread(thread);
    g_relays.emplace(thread, relay);
    // The relay ends with its thread (calls still queued there are dropped and their senders told);
    // the main thread's lives as long as the program.
    if (thread != QCoreApplication::instance()->thread()) {
        QObject::connect(
            thread, &QThread::finished, relay,
            [thread, relay] {
                {
                    std::lock_guard lock(g_relayMutex);
                    g_relays.erase(thread);
                }
                delete relay;
            },
            Qt::DirectConnection);
    }
    return relay;
}

void Hand(QObject *context, std::function<void()> fn, std::shared_ptr<CallState> state)
{
    auto *event = new CallEvent(context, std::move(fn), std::move(state));
    if (!QCoreApplication::instance() || !context->thread()) {
        delete event; // no event loop will ever run it
        return;
    }
    {
        // Held while posting, so a relay whose thread ends meanwhile is not deleted under the post.
        std::lock_guard lock(g_relayMutex);
        QThread *thread = context->thread();
        if (thread == QCoreApplication::instance()->thread() || thread->isRunning()) {
            CallRelay *relay = RelayFor(thread);
            HandoverRelease(event);
            QCoreApplication::postEvent(relay, event);
            return;
        }
    }
    // Its thread has ended (or is ending): nothing would run the call. Dropped outside the lock, as the
    // call's captures may log on their way out.
    delete event;
}

} // namespace

void PostCall(QObject *context, std::function<void()> fn)
{
    if (!context || !fn)
        return;
    Hand(context, std::move(fn), nullptr);
}

bool SendCall(QObject *context, std::function<void()> fn)
{
    if (!context)
        return false;
    if (context->thread() == QThread::currentThread()) {
        if (fn)
            fn();
        return true;
    }
    auto state = std::make_shared<CallState>();
    Hand(context, std::move(fn), state);
    return state->Wait();
}

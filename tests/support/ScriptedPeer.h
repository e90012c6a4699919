#pragma once
// A loopback TCP peer on its own thread that plays a fixed script on every connection it accepts, one
// connection after the other. It produces what a real server never would: odd counts, wrong markers,
// stalls, closes and resets in the middle of a reply.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <atomic>
#include <thread>

class ScriptedPeer
{
public:
    struct Step
    {
        enum Kind { Expect, Read, Send, SendSlowly, Sleep, Close, Reset, Stall, AwaitClose };
        Kind kind = Sleep;
        QByteArray bytes;
        int count = 0; // bytes to read, or milliseconds
    };

    // Reads bytes.size() bytes; a difference is recorded in Failures() and closes the connection.
    static Step Expect(const QByteArray &bytes) { return {Step::Expect, bytes, int(bytes.size())}; }
    // Reads n bytes, whatever they are.
    static Step Read(int n) { return {Step::Read, {}, n}; }
    static Step Send(const QByteArray &bytes) { return {Step::Send, bytes, 0}; }
    // One byte at a time, pauseMs apart.
    static Step SendSlowly(const QByteArray &bytes, int pauseMs) { return {Step::SendSlowly, bytes, pauseMs}; }
    static Step Sleep(int ms) { return {Step::Sleep, {}, ms}; }
    // Orderly close (the client reads end of stream).
    static Step Close() { return {Step::Close, {}, 0}; }
    // Close with a reset (the client's next write fails).
    static Step Reset() { return {Step::Reset, {}, 0}; }
    // Keeps the connection open and silent until the peer is destroyed.
    static Step Stall() { return {Step::Stall, {}, 0}; }
    // Reads (and records) whatever comes until the client closes or resets, then goes on with the script:
    // what it sends next is a late reply, which a client that really closed can never read.
    static Step AwaitClose() { return {Step::AwaitClose, {}, 0}; }

    explicit ScriptedPeer(QList<Step> script);
    // Connection n plays scripts[n]; connections past the last play the last one.
    struct PerConnection
    {
    };
    ScriptedPeer(PerConnection, QList<QList<Step>> scripts);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // 0 when no listening socket could be made.
    quint16 Port() const { return m_port; }
    // Connections whose script has run to its end (a stall never ends).
    int Finished() const { return m_finished; }
    int Accepted() const { return m_accepted; }
    bool WaitFinished(int connections, int timeoutMs) const;
    // Every byte the peer read, all connections in order.
    QByteArray Received() const;
    QStringList Failures() const;

    // A loopback port on which nothing listens (at the time of the call).
    static quint16 UnusedPort();

private:
    void Run();
    void RunScript(int fd);
    bool ReadExactly(int fd, int n, QByteArray *out);
    bool Pause(int ms);
    void Fail(const QString &text);

    QList<QList<Step>> m_scripts;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_finished{0};
    mutable QMutex m_mutex;
    QByteArray m_received;
    QStringList m_failures;
    std::thread m_thread;
};

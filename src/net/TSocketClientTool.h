#pragma once
// The blocking channel to the station server that every server access class owns. No call throws:
// failures come back as false, 0 or -1, are logged, and a broken channel is reported to the main window.
#include <QMutex>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

// 1 for "工地", 2 for "GPS", 3 for any other name.
int ChannelNumber(const QString &name);

// What SendDetached reports; callers may ignore it.
inline constexpr int DetachedSendDone = 0;
inline constexpr int DetachedSendTimedOut = 258;
inline constexpr int DetachedSendRefused = -1;
inline constexpr int DetachedBufferSize = 256;

class TThreadTestBreakNetwork;

class TSocketClientTool
{
public:
    TSocketClientTool();
    ~TSocketClientTool();
    TSocketClientTool(const TSocketClientTool &) = delete;
    TSocketClientTool &operator=(const TSocketClientTool &) = delete;

    // Receive wait, write and connect time-out; change it before Setup.
    int TimeoutMs = 15000;
    // A whole exchange (ChannelExchange) gets this many per-wait time-outs, and a list more for each
    // record it announces (a round trip, plus its bytes at the slowest link we still serve), so a peer
    // that trickles a byte now and then cannot hold it for ever.
    static constexpr int ExchangeWaitFactor = 2;
    static constexpr int PerRecordBaseMs = 500;
    static constexpr int MinBytesPerSecond = 200;
    // The allowance for count records of recordSize bytes each; count is taken as at most maxCount.
    static qint64 RecordAllowanceMs(qint64 count, qint64 recordSize, qint64 maxCount = 1 << 20)
    {
        return qBound<qint64>(0, count, maxCount) * (PerRecordBaseMs + recordSize * 1000 / MinBytesPerSecond);
    }
    // Result of the last reconnection test.
    std::atomic<bool> ReconnectOk{false};

    void Setup(const QString &host, quint16 port);
    bool Open();
    // With its own connect time-out (the per-wait time-out when negative).
    bool Open(int connectTimeoutMs);
    // The connection is made by the first exchange, on whatever thread runs it (a window's worker),
    // instead of now.
    void OpenOnFirstExchange();
    void Close();
    bool IsConnected() const;
    void SetName(const QString &name);
    QString Name() const;
    QString Host() const;
    quint16 Port() const;

    // One write of n bytes; true when at least one byte went out.
    bool Send(const void *buffer, qsizetype n);
    // Waits (at most TimeoutMs per wait) until all n bytes have arrived: n, or 0 on time-out or a
    // closed connection, -1 on a read error. Nothing is kept of a record that did not arrive whole.
    int Receive(void *buffer, qsizetype n);
    void StartReconnectTest();
    // Closes the connection from any thread and keeps it closed: a wait under way ends at once, quietly
    // (no broken-channel notice), and Open() refuses until ClearCancel().
    void Cancel();
    void ClearCancel();
    bool IsCancelled() const { return m_cancelled; }
    // The whole-exchange deadline, armed by the outermost ChannelExchange: budgetMs, or the default of
    // ExchangeWaitFactor waits when 0.
    void BeginExchange(int budgetMs = 0);
    void EndExchange();
    // A list adds its per-record allowance once its count is known.
    void ExtendExchangeDeadline(qint64 ms);
    // Sends a copy of at most 256 bytes from a short-lived thread that then pauses one second; returns
    // when that thread ends, at most 10 s later.
    int SendDetached(const void *buffer, qsizetype n);

    // Held for one whole exchange (request and complete reply), so exchanges from several threads never
    // interleave on the connection. Use ChannelExchange.
    QRecursiveMutex &ExchangeMutex() { return m_exchangeMutex; }

    struct ReconnectGuard;

private:
    struct SocketHandle;
    std::shared_ptr<SocketHandle> CurrentSocket() const;
    void DropSocket(const std::shared_ptr<SocketHandle> &socket);
    void BrokenNotice() const;
    void ReconnectHandler(qintptr fd);
    // Takes over a connected descriptor to the command port; false (and fd closed) when the channel
    // is cancelled, already connected or set up for another address.
    bool Adopt(qintptr fd);

    friend class TThreadTestBreakNetwork;

    mutable QMutex m_stateMutex;
    std::shared_ptr<SocketHandle> m_socket;
    std::atomic<bool> m_connected{false};
    bool m_setup = false;
    QString m_host;
    quint16 m_port = 0;
    QString m_name;
    int m_timeoutMs = 15000;
    std::shared_ptr<ReconnectGuard> m_guard;
    QPointer<TThreadTestBreakNetwork> m_reconnectThread;
    char m_detachedBuffer[DetachedBufferSize] = {};
    qsizetype m_detachedLength = 0;
    std::thread m_detachedThread;
    QRecursiveMutex m_exchangeMutex;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_openPending{false};
    // Steady-clock milliseconds; 0 while no exchange runs. Written by the exchange's own thread.
    std::atomic<qint64> m_exchangeDeadline{0};
    int m_exchangeDepth = 0;
    // Milliseconds the next wait may take: the per-wait time-out, or less near the exchange deadline;
    // 0 when the deadline has passed.
    int WaitBudget() const;
    bool DeadlinePassed() const;
    void TimedOut(const std::shared_ptr<SocketHandle> &socket, int code);
};

// Locks a channel for one exchange and arms its whole-exchange deadline.
class ChannelExchange
{
public:
    // budgetMs > 0 replaces the default whole-exchange deadline (a logout at exit waits less).
    explicit ChannelExchange(TSocketClientTool &channel, int budgetMs = 0)
        : m_lock(&channel.ExchangeMutex()), m_channel(channel)
    {
        m_channel.BeginExchange(budgetMs);
    }
    ~ChannelExchange() { m_channel.EndExchange(); }
    ChannelExchange(const ChannelExchange &) = delete;
    ChannelExchange &operator=(const ChannelExchange &) = delete;

private:
    QMutexLocker<QRecursiveMutex> m_lock;
    TSocketClientTool &m_channel;
};

// Tests whether the server port accepts connections, then lets the channel's reconnect handler run on
// the GUI thread. Frees itself.
class TThreadTestBreakNetwork : public QThread
{
public:
    TThreadTestBreakNetwork(std::shared_ptr<TSocketClientTool::ReconnectGuard> guard, QString name, int timeoutMs);

protected:
    void run() override;

private:
    std::shared_ptr<TSocketClientTool::ReconnectGuard> m_guard;
    QString m_name;
    int m_timeoutMs;
    std::atomic<qintptr> m_fd{-1}; // written by the worker, read once it has finished
};

// Tells the login window by WM_CONNECT_TEST whether the server port can be reached (wParam 0) or not
// (wParam 1). Frees itself.
class TTestConnectServer : public QThread
{
public:
    explicit TTestConnectServer(QObject *target, int timeoutMs = 15000);

protected:
    void run() override;

private:
    QPointer<QObject> m_target;
    int m_timeoutMs;
};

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
    // Result of the last reconnection test.
    std::atomic<bool> ReconnectOk{false};

    void Setup(const QString &host, quint16 port);
    bool Open();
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
    void ReconnectHandler();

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
};

// Locks a channel for one exchange.
class ChannelExchange
{
public:
    explicit ChannelExchange(TSocketClientTool &channel) : m_lock(&channel.ExchangeMutex()) {}

private:
    QMutexLocker<QRecursiveMutex> m_lock;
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

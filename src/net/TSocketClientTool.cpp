/*
 * Runs blocking TCP exchanges for one named channel over a non-blocking socket, with every wait
 * done by poll. Setup stores host and port, Open connects (or OpenOnFirstExchange defers that to
 * the first BeginExchange), and Send and Receive loop until the whole buffer has moved, bounded by
 * a per-wait timeout and an exchange deadline. On failure the socket is dropped and the main
 * window is sent a channel-state message; StartReconnectTest runs a thread that connects to the
 * command port and hands its socket to ReconnectHandler on the GUI thread. The socket handle is
 * shared, so Close on one thread can wake a wait on another without pulling the descriptor from
 * under it.
 */
#include "net/TSocketClientTool.h"

#include "net/ServerAddress.h"
#include "platform/AppMessages.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketFd = SOCKET;
constexpr SocketFd NoSocket = INVALID_SOCKET;
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketFd = int;
constexpr SocketFd NoSocket = -1;
#endif

namespace {

#ifdef _WIN32
int LastSocketError()
{
    return WSAGetLastError();
}
bool WouldBlock(int err)
{
    return err == WSAEWOULDBLOCK || err == WSAEINPROGRESS;
}
bool Interrupted(int err)
{
    return err == WSAEINTR;
}
// Returns what poll returns: above 0 when an event is ready, 0 on time-out, below 0 on error; the
// reported events are copied to revents.
int PollOne(SocketFd fd, short events, int timeoutMs, short *revents)
{
    WSAPOLLFD p{fd, events, 0};
    const int r = WSAPoll(&p, 1, timeoutMs);
    *revents = p.revents;
    return r;
}
void CloseFd(SocketFd fd)
{
    closesocket(fd);
}
void ShutdownFd(SocketFd fd)
{
    shutdown(fd, SD_BOTH);
}
bool SetNonBlocking(SocketFd fd)
{
    u_long on = 1;
    return ioctlsocket(fd, FIONBIO, &on) == 0;
}
// Windows needs WSAStartup before any socket call and a matching WSACleanup; the POSIX build needs
// neither, so its init always succeeds.
bool SocketLayerInit()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
void SocketLayerRelease()
{
    WSACleanup();
}
constexpr int SendFlags = 0;
constexpr int TimedOutCode = WSAETIMEDOUT;
#else
int LastSocketError()
{
    return errno;
}
bool WouldBlock(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS;
}
bool Interrupted(int err)
{
    return err == EINTR;
}
int PollOne(SocketFd fd, short events, int timeoutMs, short *revents)
{
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    *revents = p.revents;
    return r;
}
void CloseFd(SocketFd fd)
{
    ::close(fd);
}
void ShutdownFd(SocketFd fd)
{
    ::shutdown(fd, SHUT_RDWR);
}
bool SetNonBlocking(SocketFd fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
bool SocketLayerInit()
{
    return true;
}
void SocketLayerRelease() {}
// MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
constexpr int SendFlags = MSG_NOSIGNAL;
// Logged when a wait runs out and the socket reports no error of its own.
constexpr int TimedOutCode = ETIMEDOUT;
#endif

QString ErrorText(int err)
{
    return qt_error_string(err);
}

// Reads the socket's deferred error; after a non-blocking connect reports writable, 0 here means
// it succeeded. If the query itself fails, that call's error is returned instead.
int PendingSocketError(SocketFd fd)
{
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &len) != 0)
        return LastSocketError();
    return err;
}

// SocketFailed is reported only when socket() failed on the last address tried.
enum class ConnectStep { Done, SocketFailed, ConnectFailed };

// Connects within timeoutMs; the socket is left non-blocking, every later wait goes through poll.
// cancelled (when given) is looked at every 100 ms, so a closing window need not wait for a slow connect.
ConnectStep ConnectTo(const QString &host, quint16 port, int timeoutMs, SocketFd *out,
                      const std::atomic<bool> *cancelled = nullptr)
{
    *out = NoSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray node = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    // An empty host fails at once without a resolver call; AF_UNSPEC lets both IPv4 and IPv6
    // addresses come back, tried in the order returned.
    if (host.isEmpty() || ::getaddrinfo(node.constData(), service.constData(), &hints, &list) != 0 || !list)
        return ConnectStep::ConnectFailed;
    ConnectStep result = ConnectStep::ConnectFailed;
    // One deadline covers every address, so a host resolving to three addresses still waits at
    // most timeoutMs in total; later addresses poll with 0 once it has passed.
    const QDeadlineTimer deadline(timeoutMs);
    for (addrinfo *a = list; a; a = a->ai_next) {
        const SocketFd fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == NoSocket) {
            result = ConnectStep::SocketFailed;
            continue;
        }
        bool connected = false;
        if (SetNonBlocking(fd)) {
            if (::connect(fd, a->ai_addr, socklen_t(a->ai_addrlen)) == 0) {
                connected = true;
            } else if (WouldBlock(LastSocketError())) {
                short revents = 0;
                int r;
                for (;;) {
                    const qint64 left = qMax<qint64>(0, deadline.remainingTime());
                    // With a cancel flag the wait is cut into slices of at most 100 ms, so a 3000
                    // ms connect is up to 30 polls, each followed by a look at the flag.
                    r = PollOne(fd, POLLOUT, int(cancelled ? qMin<qint64>(left, 100) : left), &revents);
                    if (r < 0 && Interrupted(LastSocketError()))
                        continue;
                    if (r == 0 && cancelled && !*cancelled && deadline.remainingTime() > 0)
                        continue; // one slice over, not the time-out
                    break;
                }
                // Writable alone is not success: a refused connect also wakes poll, so the pending
                // error must be 0 as well.
                connected = r > 0 && PendingSocketError(fd) == 0;
            }
        }
        if (connected) {
            // TCP_NODELAY turns off Nagle batching, so each small field is sent at once rather
            // than held back to merge with the next.
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof(on));
            *out = fd;
            result = ConnectStep::Done;
            break;
        }
        CloseFd(fd);
        // The result always reflects the last address tried, so a socket failure followed by a
        // refused connect reports ConnectFailed.
        result = ConnectStep::ConnectFailed;
    }
    ::freeaddrinfo(list);
    return result;
}

// Steady clock, so exchange deadlines are not moved by changes to the wall clock.
qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Number posted with WM_CHANNEL_STATE: "工地" gives 1, "GPS" gives 2, any other name 3.
int ChannelNumber(const QString &name)
{
    if (name == QStringLiteral("工地"))
        return 1;
    if (name == QStringLiteral("GPS"))
        return 2;
    return 3;
}

// The descriptor closes only when the last shared owner goes, so a Send or Receive holding a copy
// keeps a valid, shut-down descriptor after Close resets the channel's pointer.
struct TSocketClientTool::SocketHandle
{
    explicit SocketHandle(SocketFd f) : fd(f) {}
    ~SocketHandle() { CloseFd(fd); }
    SocketFd fd;
};

// Lets a reconnection test reach its channel only while the channel exists.
struct TSocketClientTool::ReconnectGuard
{
    // Serialises clearing the channel pointer in the destructor against the test thread's result
    // and the finished handler.
    QMutex mutex;
    TSocketClientTool *channel = nullptr;
};

// The guard is shared with test threads, which can outlive this channel.
TSocketClientTool::TSocketClientTool() : m_guard(std::make_shared<ReconnectGuard>())
{
    m_guard->channel = this;
}

// Clearing the guard first makes a test that finishes later close its own socket instead of
// calling into this object; joining the detached sender keeps its lambda from touching members
// after destruction.
TSocketClientTool::~TSocketClientTool()
{
    {
        QMutexLocker lock(&m_guard->mutex);
        m_guard->channel = nullptr;
    }
    if (m_detachedThread.joinable())
        m_detachedThread.join();
    // The channel owns its socket, so it is released here (quietly, without a notification).
    QMutexLocker lock(&m_stateMutex);
    m_socket.reset();
}

// Required before Open; until then Open fails and CurrentSocket returns null. The wait timeout is
// reset to TimeoutMs.
void TSocketClientTool::Setup(const QString &host, quint16 port)
{
    QMutexLocker lock(&m_stateMutex);
    m_host = host;
    m_port = port;
    m_timeoutMs = TimeoutMs;
    m_setup = true;
}

bool TSocketClientTool::Open()
{
    return Open(-1);
}

// The next outermost BeginExchange calls Open with the exchange budget as the connect timeout.
void TSocketClientTool::OpenOnFirstExchange()
{
    m_openPending = true;
}

// A negative timeout means m_timeoutMs. The connect runs outside the state mutex so Close and the
// getters on other threads are not blocked for its length, and the state is checked again
// afterwards.
bool TSocketClientTool::Open(int connectTimeoutMs)
{
    m_openPending = false;
    QString host;
    quint16 port = 0;
    int timeoutMs = 0;
    {
        QMutexLocker lock(&m_stateMutex);
        if (!m_setup || m_cancelled) {
            m_connected = false;
            return false;
        }
        if (m_socket) {
            m_connected = true;
            return true;
        }
        host = m_host;
        port = m_port;
        timeoutMs = connectTimeoutMs >= 0 ? connectTimeoutMs : m_timeoutMs;
    }
    SocketFd fd = NoSocket;
    const bool ok = ConnectTo(host, port, timeoutMs, &fd, &m_cancelled) == ConnectStep::Done;
    QMutexLocker lock(&m_stateMutex);
    // A Cancel during the connect wins: a freshly connected descriptor is closed rather than
    // installed.
    if (!ok || m_cancelled) {
        if (ok)
            CloseFd(fd);
        m_connected = false;
        return false;
    }
    // Another thread may have opened meanwhile; its socket is shut down and replaced.
    if (m_socket)
        ShutdownFd(m_socket->fd);
    m_socket = std::make_shared<SocketHandle>(fd);
    m_connected = true;
    return true;
}

void TSocketClientTool::Close()
{
    QMutexLocker lock(&m_stateMutex);
    if (m_socket) {
        // Wakes a wait on another thread; the descriptor goes when its last user lets go.
        ShutdownFd(m_socket->fd);
        m_socket.reset();
    }
    m_connected = false;
}

// The flag is set before Close, so the wait woken by the shutdown sees it and fails without a log
// or notice.
void TSocketClientTool::Cancel()
{
    m_cancelled = true;
    Close();
}

// Until this is called, Open and Adopt refuse.
void TSocketClientTool::ClearCancel()
{
    m_cancelled = false;
}

// Exchanges nest and only the outermost sets the deadline: budgetMs above 0 is the whole budget,
// otherwise m_timeoutMs times ExchangeWaitFactor. The deadline is taken after the deferred Open,
// so connect time does not use up the budget.
void TSocketClientTool::BeginExchange(int budgetMs)
{
    if (m_exchangeDepth++ != 0)
        return;
    if (m_openPending)
        Open(budgetMs > 0 ? budgetMs : -1);
    m_exchangeDeadline = SteadyMs() + (budgetMs > 0 ? budgetMs : qint64(m_timeoutMs) * ExchangeWaitFactor);
}

// Surplus calls at depth 0 do nothing; a deadline of 0 means none is in force.
void TSocketClientTool::EndExchange()
{
    if (m_exchangeDepth > 0 && --m_exchangeDepth == 0)
        m_exchangeDeadline = 0;
}

// Ignored outside an exchange and for values of 0 or less.
void TSocketClientTool::ExtendExchangeDeadline(qint64 ms)
{
    if (m_exchangeDepth > 0 && ms > 0)
        m_exchangeDeadline += ms;
}

// Outside an exchange each wait gets m_timeoutMs; inside, the time left to the deadline, kept
// between 0 and m_timeoutMs. With a 3000 ms timeout, 1200 ms left gives 1200, 9000 left gives
// 3000, a passed deadline 0.
int TSocketClientTool::WaitBudget() const
{
    const qint64 deadline = m_exchangeDeadline;
    if (deadline == 0)
        return m_timeoutMs;
    return int(std::clamp<qint64>(deadline - SteadyMs(), 0, m_timeoutMs));
}

bool TSocketClientTool::DeadlinePassed() const
{
    const qint64 deadline = m_exchangeDeadline;
    return deadline != 0 && SteadyMs() >= deadline;
}

// Drops only the given connection; while cancelled it stays silent.
void TSocketClientTool::TimedOut(const std::shared_ptr<SocketHandle> &socket, int code)
{
    DropSocket(socket);
    m_connected = false;
    if (m_cancelled)
        return;
    Log(Name() + QStringLiteral("通道>>读取服务器数据出错--超时:") + QString::number(code), LogServerIoError);
    BrokenNotice();
}

bool TSocketClientTool::IsConnected() const
{
    return m_connected;
}

void TSocketClientTool::SetName(const QString &name)
{
    QMutexLocker lock(&m_stateMutex);
    m_name = name;
}

QString TSocketClientTool::Name() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_name;
}

QString TSocketClientTool::Host() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_host;
}

quint16 TSocketClientTool::Port() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_port;
}

std::shared_ptr<TSocketClientTool::SocketHandle> TSocketClientTool::CurrentSocket() const
{
    QMutexLocker lock(&m_stateMutex);
    // Returns a copy, so the caller keeps the handle alive for the whole call even if Close runs
    // meanwhile.
    return m_setup ? m_socket : nullptr;
}

void TSocketClientTool::DropSocket(const std::shared_ptr<SocketHandle> &socket)
{
    QMutexLocker lock(&m_stateMutex);
    // Only the connection that failed; a reopened one stays.
    if (m_socket == socket) {
        ShutdownFd(m_socket->fd);
        m_socket.reset();
    }
}

// State 2 reports the channel broken; ReconnectHandler sends 3 once it is restored.
void TSocketClientTool::BrokenNotice() const
{
    PostAppMessage(MainWindowHandle(), WM_CHANNEL_STATE, ChannelNumber(Name()), 2);
}

// Returns false with no socket, a null buffer or n of 0 or less. Interrupted calls retry, and a
// full socket buffer is waited on with one deadline of WaitBudget for the whole buffer.
bool TSocketClientTool::Send(const void *buffer, qsizetype n)
{
    const std::shared_ptr<SocketHandle> socket = CurrentSocket();
    if (!socket || !buffer || n <= 0)
        return false;
    const char *p = static_cast<const char *>(buffer);
    const QDeadlineTimer deadline(WaitBudget());
    qsizetype written = 0;
    int error = 0;
    // Write first and wait only when the socket buffer is full: one system call per field on a
    // healthy connection, which matters for the thousand acknowledgements of a download.
    while (written < n) {
        const auto sent = ::send(socket->fd, p + written, size_t(n - written), SendFlags);
        if (sent > 0) {
            written += sent;
            continue;
        }
        const int err = LastSocketError();
        if (sent < 0 && Interrupted(err))
            continue;
        if (sent < 0 && WouldBlock(err)) {
            short revents = 0;
            const int r = PollOne(socket->fd, POLLOUT, int(qMax<qint64>(0, deadline.remainingTime())), &revents);
            if (r == 0)
                break; // timed out: fails without closing
            if (r < 0 && !Interrupted(LastSocketError())) {
                error = LastSocketError();
                break;
            }
            continue;
        }
        // A zero return ends the loop with no error recorded, leaving it to the deadline check
        // below.
        error = sent < 0 ? err : 0;
        break;
    }
    // A hard error drops this connection and marks the channel disconnected; when cancelled it
    // returns without notice or log.
    if (error != 0) {
        m_connected = false;
        DropSocket(socket);
        if (m_cancelled)
            return false;
        BrokenNotice();
        Log(Name() + QStringLiteral("通道>>向服务器发送数据出错:") + ErrorText(error), LogServerIoError);
        return false;
    }
    // A short write counts as a time-out that drops the socket and notifies only once the exchange
    // deadline has passed; otherwise the socket is kept.
    if (written < n && DeadlinePassed()) {
        TimedOut(socket, TimedOutCode);
        return false;
    }
    return written > 0;
}

// Returns n when the buffer is filled, 0 on bad arguments, no connection, peer close or time-out,
// and -1 on a socket error.
int TSocketClientTool::Receive(void *buffer, qsizetype n)
{
    if (!buffer || n <= 0 || !m_connected)
        return 0;
    const std::shared_ptr<SocketHandle> socket = CurrentSocket();
    if (!socket)
        return 0;
    char *p = static_cast<char *>(buffer);
    qsizetype got = 0;
    // Read first and wait only when nothing is there yet; the time-out applies to each wait, the
    // exchange deadline to all of them together (a trickle ends there too).
    while (got < n) {
        // Checked only after partial data; with nothing read yet, a passed deadline gives a zero
        // budget below, which ends the read the same way.
        if (got > 0 && DeadlinePassed()) {
            TimedOut(socket, TimedOutCode);
            return 0;
        }
        const auto read = ::recv(socket->fd, p + got, size_t(n - got), 0);
        if (read > 0) {
            got += read;
            continue;
        }
        // recv returning 0 means the peer closed the connection.
        if (read == 0) {
            DropSocket(socket);
            m_connected = false;
            if (m_cancelled)
                return 0;
            Log(Name() + QStringLiteral("通道>>读取服务器数据出错:网络断开"), LogServerIoError);
            BrokenNotice();
            return 0;
        }
        int error = LastSocketError();
        if (Interrupted(error))
            continue;
        if (WouldBlock(error)) {
            short revents = 0;
            const int budget = WaitBudget();
            // A zero budget skips poll and counts as a time-out at once.
            const int r = budget > 0 ? PollOne(socket->fd, POLLIN, budget, &revents) : 0;
            if (r > 0)
                continue;
            if (r == 0) {
                // A pending socket error, when there is one, is logged in place of the generic
                // time-out code.
                int code = PendingSocketError(socket->fd);
                if (code == 0)
                    code = TimedOutCode;
                TimedOut(socket, code);
                return 0;
            }
            error = LastSocketError();
            if (Interrupted(error))
                continue;
        }
        m_connected = false;
        DropSocket(socket);
        if (m_cancelled)
            return -1;
        BrokenNotice();
        Log(Name() + QStringLiteral("通道>>读取服务器数据异常") + ErrorText(error), LogServerIoError);
        return -1;
    }
    return int(got);
}

// The thread gets the guard, name and timeout rather than this pointer, so it never calls into a
// destroyed channel; it deletes itself after finishing.
void TSocketClientTool::StartReconnectTest()
{
    const QString name = Name();
    Log(name + QStringLiteral(">>开始网络重连测试..."), LogNetTest);
    auto *thread = new TThreadTestBreakNetwork(m_guard, name, m_timeoutMs);
    m_reconnectThread = thread;
    thread->start();
}

// Takes ownership of fd on every path: installed only when the channel is set up, not cancelled,
// has no socket and still targets the current command address, closed otherwise.
bool TSocketClientTool::Adopt(qintptr fd)
{
    if (fd == qintptr(NoSocket))
        return false;
    QMutexLocker lock(&m_stateMutex);
    if (m_cancelled || !m_setup || m_socket || m_host != ServerHost() || m_port != ServerPort()) {
        if (fd != qintptr(NoSocket))
            CloseFd(SocketFd(fd));
        return false;
    }
    m_socket = std::make_shared<SocketHandle>(SocketFd(fd));
    m_connected = true;
    return true;
}

// Runs on the GUI thread after the test finishes, with the guard mutex held; every path either
// closes fd or hands it to Adopt.
void TSocketClientTool::ReconnectHandler(qintptr fd)
{
    const QString name = Name();
    // Set by the test thread under the guard mutex before it finished.
    const bool ok = ReconnectOk;
    Log(name + QStringLiteral("通道>>重连测试,通道状态:") + (ok ? QStringLiteral("true") : QStringLiteral("false")),
        LogNetTest);
    if (!ok) {
        if (fd != qintptr(NoSocket))
            CloseFd(SocketFd(fd));
        return;
    }
    // The test's own connection becomes the channel's: no connect waits on the GUI thread here.
    bool connected = IsConnected();
    if (connected && fd != qintptr(NoSocket))
        CloseFd(SocketFd(fd));
    else if (!connected && (Host() != ServerHost() || Port() != ServerPort())) {
        // Tested the command port, set up elsewhere: connect as before.
        if (fd != qintptr(NoSocket))
            CloseFd(SocketFd(fd));
        connected = Open();
    } else if (!connected) {
        connected = Adopt(fd);
    }
    if (connected) {
        Log(name + QStringLiteral("通道>>恢复通信"), LogNetTest);
        SendAppMessage(MainWindowHandle(), WM_CHANNEL_STATE, ChannelNumber(name), 3);
    }
}

// Copies up to DetachedBufferSize bytes into the channel's own buffer, sends them on a separate
// thread followed by a 1 s pause, and waits up to 10 s for both. A timed-out thread keeps running
// and is joined on the next call or in the destructor.
int TSocketClientTool::SendDetached(const void *buffer, qsizetype n)
{
    if (!buffer || n < 0 || n > DetachedBufferSize)
        return DetachedSendRefused;
    // The previous sender may still be pausing; its buffer must not change under it.
    if (m_detachedThread.joinable())
        m_detachedThread.join();
    std::memcpy(m_detachedBuffer, buffer, size_t(n));
    m_detachedLength = n;
    // The promise is shared so the thread can still signal after this call has returned.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    m_detachedThread = std::thread([this, finished]() {
        Send(m_detachedBuffer, m_detachedLength);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        finished->set_value();
    });
    return done.wait_for(std::chrono::milliseconds(10000)) == std::future_status::ready ? DetachedSendDone
                                                                                        : DetachedSendTimedOut;
}

TThreadTestBreakNetwork::TThreadTestBreakNetwork(std::shared_ptr<TSocketClientTool::ReconnectGuard> guard, QString name,
                                                 int timeoutMs)
    : m_guard(std::move(guard)), m_name(std::move(name)), m_timeoutMs(timeoutMs)
{
    // The handler and the clean-up run on the GUI thread, whichever thread started the test.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    // Under the guard mutex the descriptor goes to the channel's handler, or is closed when the
    // channel is gone; resetting m_fd hands it over once only.
    QObject::connect(this, &QThread::finished, this, [this]() {
        {
            QMutexLocker lock(&m_guard->mutex);
            if (m_guard->channel)
                m_guard->channel->ReconnectHandler(m_fd.load());
            else if (m_fd != qintptr(NoSocket))
                CloseFd(SocketFd(m_fd.load()));
            m_fd = qintptr(NoSocket);
        }
        deleteLater();
    });
}

// Connects without a cancel flag, so it always waits the full timeout; a good descriptor is kept
// in m_fd for the finished handler.
void TThreadTestBreakNetwork::run()
{
    QThread::msleep(30);
    auto setResult = [this](bool ok) {
        QMutexLocker lock(&m_guard->mutex);
        if (m_guard->channel)
            m_guard->channel->ReconnectOk = ok;
    };
    if (!SocketLayerInit()) {
        Log(m_name + QStringLiteral(">>Socket初始化失败!"), LogNetTest);
        setResult(false);
        return;
    }
    SocketFd fd = NoSocket;
    // Always the command port, whatever port the channel uses.
    const ConnectStep step = ConnectTo(ServerHost(), ServerPort(), m_timeoutMs, &fd);
    if (step == ConnectStep::SocketFailed) {
        Log(m_name + QStringLiteral(">>Socket客户端创建失败!"), LogNetTest);
        setResult(false);
    } else if (step == ConnectStep::Done) {
        Log(m_name + QStringLiteral(">>通道连接成功!"), LogNetTest);
        setResult(true);
    } else {
        Log(m_name + QStringLiteral(">>通道连接失败!"), LogNetTest);
        setResult(false);
    }
    // A good connection is kept for the channel to take over on the GUI thread.
    if (fd != NoSocket && step == ConnectStep::Done)
        m_fd = qintptr(fd);
    else if (fd != NoSocket)
        CloseFd(fd);
    SocketLayerRelease();
}

// A one-shot connect check that reports the outcome to target and then deletes itself.
TTestConnectServer::TTestConnectServer(QObject *target, int timeoutMs) : m_target(target), m_timeoutMs(timeoutMs)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    QObject::connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TTestConnectServer::run()
{
    QThread::msleep(30);
    if (!SocketLayerInit()) {
        SendAppMessage(m_target.data(), WM_CONNECT_TEST, 1, 0);
        return;
    }
    SocketFd fd = NoSocket;
    const ConnectStep step = ConnectTo(ServerHost(), ServerPort(), m_timeoutMs, &fd);
    // 0 means connected, 1 failed; the socket is closed right after, as only reachability is
    // tested.
    SendAppMessage(m_target.data(), WM_CONNECT_TEST, step == ConnectStep::Done ? 0 : 1, 0);
    if (fd != NoSocket)
        CloseFd(fd);
    SocketLayerRelease();
}

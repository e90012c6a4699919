/*
 * A single proxy thread accepts loopback clients and opens an upstream connection for each. It
 * moves bytes both ways through per-connection queues of timed pieces and applies the current
 * fault set as it sends. Public setters run on other threads and touch shared state only under the
 * mutex, then write a byte to a wake pipe so the thread's poll returns at once. Each round of Run
 * handles a pending reset-all, pumps every connection, polls all sockets, then reads what arrived
 * into the queues stamped with the latency. A new fault set bumps a generation that makes each
 * connection restart its reply byte count.
 */
#include "support/FaultProxy.h"

#include <QDeadlineTimer>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
// Longest poll wait of a round, so timed pieces and the stop flag are looked at this often even
// without a wake byte.
constexpr int IdleSliceMs = 50;
constexpr qsizetype QueueLimit = 64 * 1024; // read no more from a side while this much waits for the other

// Monotonic milliseconds, so piece due times and bandwidth refills do not jump with the wall
// clock.
qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void NonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

void NoDelay(int fd)
{
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Binds to loopback on *port, where 0 picks a free port, and writes back the port actually bound.
// Returns -1 after closing the socket when any step fails.
int ListenOn(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(*port);
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    // Nonblocking, so accept4 in AcceptOne returns an error instead of stalling the proxy thread
    // when the pending client already went away.
    NonBlocking(fd);
    *port = ntohs(addr.sin_port);
    return fd;
}

// Resolves IPv4 only and tries only the first address. The connect is blocking, so the proxy
// thread waits on it; returns -1 on failure.
int ConnectUpstream(const QString &host, quint16 port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list) != 0 || !list)
        return -1;
    int fd = ::socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    if (fd >= 0 && ::connect(fd, list->ai_addr, list->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(list);
    return fd;
}

// True only for a nonempty chunk made wholly of two-byte "ok"/"OK" pairs: "okOK" passes, "oK" and
// the three bytes "ok\n" do not. It judges one received chunk as recv returned it.
bool OnlyAcks(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const QByteArray pair = bytes.mid(i, 2);
        if (pair != "ok" && pair != "OK")
            return false;
    }
    return true;
}
} // namespace

// Per-connection state, touched only by the proxy thread.
struct FaultProxy::Connection
{
    // Bytes that may be sent once NowMs reaches due; a partial send trims them from the front.
    struct Piece
    {
        qint64 due;
        QByteArray bytes;
    };
    // Accept order from 0, matched against Faults::connection.
    int index = 0;
    int client = -1;
    int server = -1;
    std::deque<Piece> toClient;
    std::deque<Piece> toServer;
    // Bytes waiting in each queue; Run stops reading the source side while they reach QueueLimit.
    qsizetype queuedToClient = 0;
    qsizetype queuedToServer = 0;
    bool clientEof = false;
    bool serverEof = false;
    // Set when stallAfter is reached and kept until a new generation arrives.
    bool stalled = false;
    // Set by Close; Run erases dead connections and lowers m_live.
    bool dead = false;
    // The last send on that side returned EAGAIN. Pump skips the side until poll reports POLLOUT.
    bool clientBlocked = false;
    bool serverBlocked = false;
    // Starts at -1, so the first Pump always adopts the current generation and zeroes replied.
    // Limits therefore count from accept when the faults were set earlier.
    int generation = -1;
    qint64 replied = 0; // reply bytes since the faults were set
    // Earliest time the next 1-byte piece may go when onePieces is on.
    qint64 nextPieceAt = 0;
    // Token bucket in bytes for the bandwidth limit.
    double credit = 0;
    qint64 lastRefill = 0;

    // With reset, a zero SO_LINGER makes close send a reset to the client; otherwise shutdown ends
    // it in order first. Setting the fds to -1 makes a second call harmless.
    void Close(bool reset)
    {
        if (client >= 0) {
            if (reset) {
                linger l{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
            } else {
                ::shutdown(client, SHUT_RDWR);
            }
            ::close(client);
        }
        if (server >= 0)
            ::close(server);
        client = server = -1;
        dead = true;
    }
};

FaultProxy::FaultProxy(const QString &upstreamHost, quint16 upstreamPort)
    : m_host(upstreamHost), m_upstreamPort(upstreamPort)
{
    // Without the wake pipe nothing starts: Port() stays 0 and no thread runs.
    if (::pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_listenFd = ListenOn(&m_port);
    if (m_listenFd < 0) {
        m_port = 0;
        return;
    }
    // The thread starts last, once the listening socket exists.
    m_thread = std::thread([this]() { Run(); });
}

FaultProxy::~FaultProxy()
{
    // Stop flag first, then a wake byte, so the poll returns now instead of after up to
    // IdleSliceMs. Connections are closed only after the join, when the thread no longer touches
    // them.
    m_stop = true;
    if (m_wakeFds[1] >= 0)
        (void)!::write(m_wakeFds[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    for (auto &c : m_connections)
        c->Close(false);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (int fd : m_wakeFds)
        if (fd >= 0)
            ::close(fd);
}

void FaultProxy::SetFaults(const Faults &faults)
{
    {
        QMutexLocker lock(&m_mutex);
        m_faults = faults;
        // On its next Pump each connection sees the new generation, restarts its reply count and
        // leaves a stall.
        ++m_generation;
    }
    (void)!::write(m_wakeFds[1], "x", 1);
}

void FaultProxy::SetUpstream(const QString &host, quint16 port)
{
    QMutexLocker lock(&m_mutex);
    m_host = host;
    m_upstreamPort = port;
}

void FaultProxy::StopListening()
{
    QMutexLocker lock(&m_mutex);
    if (m_listenFd >= 0) {
        // The proxy thread polls it only while holding no lock, so it is woken first and the socket
        // goes while the thread waits for the lock.
        (void)!::write(m_wakeFds[1], "x", 1);
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

bool FaultProxy::Listen()
{
    QMutexLocker lock(&m_mutex);
    if (m_listenFd >= 0)
        return true;
    // Reuses m_port, so after a stop the same Port() serves again; on failure m_listenFd stays -1
    // and false is returned.
    quint16 port = m_port;
    m_listenFd = ListenOn(&port);
    (void)!::write(m_wakeFds[1], "x", 1);
    return m_listenFd >= 0;
}

void FaultProxy::ResetAll()
{
    {
        QMutexLocker lock(&m_mutex);
        // Handled at the top of the next Run round; the closed connections are erased in that
        // round's pump loop.
        m_resetAll = true;
    }
    (void)!::write(m_wakeFds[1], "x", 1);
}

QByteArray FaultProxy::Forwarded() const
{
    QMutexLocker lock(&m_mutex);
    return m_forwarded;
}

bool FaultProxy::WaitIdle(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Polls every 5 ms; m_live drops only when Run erases a dead connection.
    while (m_live > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

void FaultProxy::AcceptOne()
{
    int listenFd;
    QString host;
    quint16 port;
    {
        QMutexLocker lock(&m_mutex);
        listenFd = m_listenFd;
        host = m_host;
        port = m_upstreamPort;
    }
    // Listening was stopped between the poll and here.
    if (listenFd < 0)
        return;
    const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    auto c = std::make_unique<Connection>();
    // The value before the increment, so the first connection gets index 0.
    c->index = m_accepted++;
    c->client = client;
    c->server = ConnectUpstream(host, port);
    if (c->server < 0) {
        ::close(client); // nobody behind us: the client reads end of stream
        return;
    }
    NonBlocking(c->client);
    NonBlocking(c->server);
    NoDelay(c->client);
    NoDelay(c->server);
    // Credit refills from accept time and starts at zero.
    c->lastRefill = NowMs();
    // Only connections that got an upstream are counted as live.
    ++m_live;
    m_connections.push_back(std::move(c));
}

// Sends what is due in both directions; waitMs becomes the time until the next piece is due.
bool FaultProxy::Pump(Connection &c, qint64 now, int *waitMs)
{
    // Stays the default, with no faults, when the set targets another connection.
    Faults f;
    int generation;
    {
        QMutexLocker lock(&m_mutex);
        generation = m_generation;
        if (m_faults.connection < 0 || m_faults.connection == c.index)
            f = m_faults;
    }
    if (c.generation != generation) {
        c.generation = generation;
        c.replied = 0;
        c.stalled = false;
    }
    // Shrinks *waitMs to ms, clamped to [0, IdleSliceMs]. With *waitMs 50, a piece due in 12 ms
    // gives 12; one due in 200 ms leaves 50.
    auto wait = [waitMs](qint64 ms) {
        *waitMs = int(qBound<qint64>(0, qMin<qint64>(*waitMs, ms), qint64(IdleSliceMs)));
    };

    // Client-to-server bytes get only the latency; they go out as fast as the server takes them.
    while (!c.toServer.empty() && !c.serverBlocked) {
        auto &head = c.toServer.front();
        if (head.due > now) {
            wait(head.due - now);
            break;
        }
        // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE that ends
        // the test process.
        const auto sent = ::send(c.server, head.bytes.constData(), size_t(head.bytes.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                c.serverBlocked = true;
                break;
            }
            c.Close(true);
            return false;
        }
        {
            QMutexLocker lock(&m_mutex);
            // Only bytes actually sent are recorded, so Forwarded() matches what the server got
            // even on partial sends.
            m_forwarded.append(head.bytes.constData(), sent);
        }
        c.queuedToServer -= sent;
        head.bytes.remove(0, sent);
        if (head.bytes.isEmpty())
            c.toServer.pop_front();
    }

    if (f.bytesPerSecond > 0) {
        // Refills bytesPerSecond per elapsed second, capped at max(1, bytesPerSecond/20), about 50
        // ms worth. At 1000 B/s, 30 ms adds 30 bytes under a cap of 50; at 10 B/s the cap is 1
        // byte.
        c.credit =
            qMin(c.credit + double(now - c.lastRefill) * f.bytesPerSecond / 1000.0, qMax(1.0, f.bytesPerSecond / 20.0));
    }
    // Updated even without a limit, so a limit set later does not credit the whole idle time.
    c.lastRefill = now;
    while (!c.toClient.empty() && !c.clientBlocked && !c.stalled) {
        auto &head = c.toClient.front();
        if (head.due > now) {
            wait(head.due - now);
            break;
        }
        qint64 n = head.bytes.size();
        // Bytes left before a limit; -1 when the limit is unset.
        const auto toLimit = [&c](qint64 limit) { return limit < 0 ? -1 : qMax<qint64>(0, limit - c.replied); };
        // n becomes the smallest room under the three limits. With closeAfter 100, replied 90 and
        // a 40-byte head, 10 bytes go; the next round finds 0.
        for (qint64 limit : {toLimit(f.closeAfter), toLimit(f.resetAfter), toLimit(f.stallAfter)})
            if (limit >= 0)
                n = qMin(n, limit);
        if (n == 0) {
            // Stall wins when its limit is reached too. With stallAfter and closeAfter both 50,
            // the connection stalls instead of closing.
            if (toLimit(f.stallAfter) == 0) {
                c.stalled = true;
                break;
            }
            // A reset when resetAfter is reached, else an orderly close for closeAfter.
            c.Close(toLimit(f.resetAfter) == 0);
            return false;
        }
        if (f.onePieces) {
            if (c.nextPieceAt > now) {
                wait(c.nextPieceAt - now);
                break;
            }
            n = 1;
        }
        if (f.bytesPerSecond > 0) {
            // Credit is truncated; below one whole byte, the loop waits about one byte's time (5
            // ms at 200 B/s).
            n = qMin<qint64>(n, qint64(c.credit));
            if (n <= 0) {
                wait(qMax<qint64>(1, qint64(1000.0 / f.bytesPerSecond)));
                break;
            }
        }
        const auto sent = ::send(c.client, head.bytes.constData(), size_t(n), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                c.clientBlocked = true;
                break;
            }
            c.Close(true);
            return false;
        }
        // Counts toward this connection's limits; m_toClient sums all connections.
        c.replied += sent;
        m_toClient += sent;
        c.queuedToClient -= sent;
        c.credit -= double(sent);
        head.bytes.remove(0, sent);
        if (head.bytes.isEmpty())
            c.toClient.pop_front();
        if (f.onePieces) {
            c.nextPieceAt = now + f.pieceGapMs;
            // With a gap, the next byte waits for a later round; with gap 0 the loop keeps sending
            // one byte per send.
            if (f.pieceGapMs > 0) {
                wait(f.pieceGapMs);
                break;
            }
        }
    }
    // A side that ended is passed on once everything for the other side went out.
    if ((c.serverEof && c.toClient.empty()) || (c.clientEof && c.toServer.empty())) {
        c.Close(false);
        return false;
    }
    return true;
}

void FaultProxy::Run()
{
    // Reused each round to avoid reallocating.
    std::vector<pollfd> fds;
    while (!m_stop) {
        {
            QMutexLocker lock(&m_mutex);
            // Checked under the mutex, so a ResetAll racing with this round is not lost.
            if (m_resetAll) {
                m_resetAll = false;
                for (auto &c : m_connections)
                    c->Close(true);
            }
        }
        int waitMs = IdleSliceMs;
        const qint64 now = NowMs();
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // Pump can mark a connection dead, and so can the reset above, so dead is checked
            // again after it.
            if (!(*it)->dead)
                Pump(**it, now, &waitMs);
            if ((*it)->dead) {
                it = m_connections.erase(it);
                --m_live;
            } else {
                ++it;
            }
        }

        fds.clear();
        // fds[0] is the wake pipe and fds[1] the listener, then a client/server pair per
        // connection in list order. The read loop below walks them in the same order.
        fds.push_back({m_wakeFds[0], POLLIN, 0});
        {
            QMutexLocker lock(&m_mutex);
            // While not listening the entry has no events, so poll ignores it.
            fds.push_back({m_listenFd, short(m_listenFd >= 0 ? POLLIN : 0), 0});
        }
        for (auto &c : m_connections) {
            // POLLOUT only while blocked. POLLIN only while the other side's queue is under
            // QueueLimit, so a slow reader pushes back on its source.
            short clientEvents = c->clientBlocked ? POLLOUT : 0;
            if (!c->clientEof && c->queuedToServer < QueueLimit)
                clientEvents |= POLLIN;
            short serverEvents = c->serverBlocked ? POLLOUT : 0;
            if (!c->serverEof && c->queuedToClient < QueueLimit)
                serverEvents |= POLLIN;
            fds.push_back({c->client, clientEvents, 0});
            fds.push_back({c->server, serverEvents, 0});
        }
        // On timeout the loop simply starts over, which pumps timed pieces.
        if (::poll(fds.data(), nfds_t(fds.size()), waitMs) <= 0)
            continue;
        if (fds[0].revents) {
            char drain[64];
            // Drains every wake byte so the pipe does not stay readable and spin the loop.
            while (::read(m_wakeFds[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            // Another thread may just have closed it; accept then fails harmlessly.
            QMutexLocker lock(&m_mutex);
            const bool same = m_listenFd == fds[1].fd;
            lock.unlock();
            if (same)
                AcceptOne();
        }
        // Arrival time, the base for each piece's latency.
        const qint64 arrived = NowMs();
        std::size_t k = 2;
        for (auto &c : m_connections) {
            if (k + 1 >= fds.size())
                break; // accepted during this round: no poll entry yet
            const pollfd &pc = fds[k++];
            const pollfd &ps = fds[k++];
            // Faults are read per connection so they apply only to the targeted index.
            Faults f;
            {
                QMutexLocker lock(&m_mutex);
                if (m_faults.connection < 0 || m_faults.connection == c->index)
                    f = m_faults;
            }
            if (pc.revents & POLLOUT)
                c->clientBlocked = false;
            if (ps.revents & POLLOUT)
                c->serverBlocked = false;
            // One recv of at most 16 KiB per socket per round.
            char buf[16384];
            if (pc.revents & (POLLIN | POLLHUP | POLLERR)) {
                const auto r = ::recv(c->client, buf, sizeof buf, 0);
                if (r > 0) {
                    QByteArray bytes(buf, r);
                    if (f.dropAcks && OnlyAcks(bytes)) {
                        // Counts acknowledgements, two bytes each.
                        m_droppedAcks += int(r / 2);
                    } else {
                        c->toServer.push_back({arrived + f.latencyMs, bytes});
                        c->queuedToServer += r;
                    }
                } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    c->clientEof = true;
                }
            }
            if (ps.revents & (POLLIN | POLLHUP | POLLERR)) {
                const auto r = ::recv(c->server, buf, sizeof buf, 0);
                if (r > 0) {
                    c->toClient.push_back({arrived + f.latencyMs, QByteArray(buf, r)});
                    c->queuedToClient += r;
                } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    c->serverEof = true;
                }
            }
        }
    }
}

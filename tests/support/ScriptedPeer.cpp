/*
 * Runs a fake server on one thread that accepts loopback connections one at a time and plays a
 * list of steps on each. Steps expect or read bytes, send them whole or one byte at a time, sleep,
 * close, reset, stall, or wait for the client to close. The n-th connection plays script n-1, and
 * later connections repeat the last script. Received bytes and failure texts are kept under the
 * mutex for the test thread. A stop flag checked every PollSliceMs ends every wait, so the
 * destructor can join.
 */
#include "support/ScriptedPeer.h"

#include <QDeadlineTimer>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int PollSliceMs = 20;

// Port 0 lets the system pick a free port. The socket stays blocking because accept runs only
// after poll reports a client.
int ListenLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}
} // namespace

ScriptedPeer::ScriptedPeer(QList<Step> script) : ScriptedPeer(PerConnection{}, {std::move(script)}) {}

ScriptedPeer::ScriptedPeer(PerConnection, QList<QList<Step>> scripts) : m_scripts(std::move(scripts))
{
    m_listenFd = ListenLoopback(&m_port);
    if (m_listenFd >= 0)
        m_thread = std::thread([this]() { Run(); });
}

ScriptedPeer::~ScriptedPeer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

// A port that was free a moment ago; once closed, nothing listens on it.
quint16 ScriptedPeer::UnusedPort()
{
    quint16 port = 0;
    const int fd = ListenLoopback(&port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Polls every 5 ms. Connections ended by a stall or by the destructor never count.
bool ScriptedPeer::WaitFinished(int connections, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_finished < connections) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

QByteArray ScriptedPeer::Received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QStringList ScriptedPeer::Failures() const
{
    QMutexLocker lock(&m_mutex);
    return m_failures;
}

void ScriptedPeer::Fail(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_failures << text;
}

// Sleeps in slices of at most PollSliceMs and returns false once stop is set.
bool ScriptedPeer::Pause(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (m_stop)
            return false;
        QThread::msleep(quint64(qMin<qint64>(PollSliceMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return !m_stop;
}

void ScriptedPeer::Run()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, PollSliceMs) <= 0)
            continue;
        // One connection at a time: the next waits in the backlog until this script ends.
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_accepted;
        RunScript(fd);
    }
}

bool ScriptedPeer::ReadExactly(int fd, int n, QByteArray *out)
{
    out->clear();
    while (out->size() < n) {
        if (m_stop)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, PollSliceMs) <= 0)
            continue;
        char buf[4096];
        // Never reads past n, so the next step's bytes stay in the socket.
        const auto r = ::recv(fd, buf, size_t(qMin<qsizetype>(qsizetype(sizeof(buf)), n - out->size())), 0);
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            Fail(QStringLiteral("client closed after %1 of %2 bytes").arg(out->size()).arg(n));
            return false;
        }
        out->append(buf, r);
        QMutexLocker lock(&m_mutex);
        m_received.append(buf, r);
    }
    return true;
}

void ScriptedPeer::RunScript(int fd)
{
    bool open = true;
    bool ended = true;
    // m_accepted is already incremented, so the first connection gets script 0. With two scripts,
    // the third connection gets index min(2, 1) = 1.
    const QList<Step> &script = m_scripts.at(qMin<qsizetype>(m_accepted - 1, m_scripts.size() - 1));
    for (const Step &step : script) {
        if (!open || m_stop) {
            // Stopping is the only way an early end is not counted as finished.
            ended = !m_stop;
            break;
        }
        switch (step.kind) {
        case Step::Expect: {
            QByteArray got;
            if (!ReadExactly(fd, step.count, &got)) {
                open = false;
                break;
            }
            if (got != step.bytes) {
                // The rest of the script answers a request the client did not make: end the connection, so
                // the client's call fails even where a test never reads Failures().
                Fail(QStringLiteral("expected %1, got %2")
                         .arg(QString::fromLatin1(step.bytes.toHex()), QString::fromLatin1(got.toHex())));
                open = false;
            }
            break;
        }
        case Step::Read: {
            QByteArray got;
            open = ReadExactly(fd, step.count, &got);
            break;
        }
        case Step::Send:
            // A partial send is also reported as a failure.
            if (::send(fd, step.bytes.constData(), size_t(step.bytes.size()), MSG_NOSIGNAL) != step.bytes.size())
                Fail(QStringLiteral("send failed"));
            break;
        case Step::SendSlowly:
            for (char c : step.bytes) {
                // Pauses after every byte, the last one included.
                if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1 || !Pause(step.count)) {
                    open = false;
                    break;
                }
            }
            break;
        case Step::Sleep:
            Pause(step.count);
            break;
        case Step::Close:
            ::shutdown(fd, SHUT_RDWR);
            open = false;
            break;
        case Step::Reset: {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
            ::close(fd);
            // -1 so the close after the loop is skipped.
            fd = -1;
            open = false;
            break;
        }
        case Step::Stall:
            while (!m_stop)
                QThread::msleep(PollSliceMs);
            // A stall never counts as finished.
            ended = false;
            break;
        case Step::AwaitClose:
            while (!m_stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, PollSliceMs) <= 0)
                    continue;
                char buf[4096];
                const auto r = ::recv(fd, buf, sizeof(buf), 0);
                if (r < 0 && errno == EINTR)
                    continue;
                // Ends on the client's close or on an error.
                if (r <= 0)
                    break;
                QMutexLocker lock(&m_mutex);
                m_received.append(buf, r);
            }
            break;
        }
    }
    if (fd >= 0)
        ::close(fd);
    // Counted when the script ran out or the connection ended early, but not when stop cut it
    // short.
    if (ended && !m_stop)
        ++m_finished;
}

/*
 * Blocking socket I/O built from poll() waits that wake at least every kSliceMs, so a set stop
 * flag ends any wait early; each failure leaves a short reason in m_error. readExact and writeAll
 * loop over partial transfers under one deadline for the whole call, while readUntilQuiet reads a
 * message of unknown length by waiting for the peer to fall silent.
 */
#include "SocketIo.h"

#include <QElapsedTimer>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

static constexpr int kSliceMs = 200; // how often a waiting thread looks at the stop flag

bool SocketIo::waitFor(short events, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass re-checks the stop flag and the deadline, so a 1000 ms wait is at most five 200 ms
    // polls; a poll returning 0 or failing with EINTR just loops.
    for (;;) {
        if (m_stopping.load()) {
            m_error = "stopping";
            return false;
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0) {
            m_error = "time-out";
            return false;
        }
        pollfd p{m_fd, events, 0};
        const int rc = ::poll(&p, 1, int(qMin<qint64>(left, kSliceMs)));
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR) {
            m_error = "error";
            return false;
        }
    }
}

bool SocketIo::pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_stopping.load()) {
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(qMin<qint64>(left, kSliceMs)));
    }
    return false;
}

bool SocketIo::readExact(char *out, int n, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    int got = 0;
    while (got < n) {
        // The deadline covers the whole read, not each chunk; once it has passed, the wait still
        // gets at least 1 ms so waitFor is the one that reports the time-out.
        if (!waitFor(POLLIN, int(qMax<qint64>(1, timeoutMs - timer.elapsed()))))
            return false;
        // Non-blocking, so a wake-up that yields nothing (EAGAIN) loops back to the wait instead
        // of hanging; a result of 0 means the peer closed.
        const ssize_t r = ::recv(m_fd, out + got, size_t(n - got), MSG_DONTWAIT);
        if (r == 0) {
            m_error = "closed";
            return false;
        }
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_error = "error";
            return false;
        }
        got += int(r);
    }
    return true;
}

bool SocketIo::readUntilQuiet(QByteArray &out, int max, int timeoutMs, int quietMs)
{
    out.clear();
    char c = 0;
    // Only the first byte waits up to timeoutMs; after it, quietMs with no data, max bytes or the
    // stop flag ends the message, and a failing poll or recv there keeps what was read and still
    // returns true.
    if (!readExact(&c, 1, timeoutMs))
        return false;
    out.append(c);
    while (out.size() < max && !m_stopping.load()) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            break;
        const ssize_t r = ::recv(m_fd, &c, 1, MSG_DONTWAIT);
        if (r <= 0)
            break;
        out.append(c);
    }
    return true;
}

bool SocketIo::writeAll(const char *data, int n, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    int sent = 0;
    while (sent < n) {
        if (!waitFor(POLLOUT, int(qMax<qint64>(1, timeoutMs - timer.elapsed()))))
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a
        // partial send moves sent forward and waits again.
        const ssize_t w = ::send(m_fd, data + sent, size_t(n - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_error = "error";
            return false;
        }
        sent += int(w);
    }
    return true;
}

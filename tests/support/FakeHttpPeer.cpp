/*
 * Serves scripted HTTP replies on a loopback port the system picks. A thread polls the listening
 * socket and starts one thread per connection; each reads up to the end of the request head, then
 * writes the reply bytes, optional filler, an optional endless trickle and an optional hold until
 * the client goes. The reply is copied under the mutex when a connection starts, so SetReply
 * affects only later connections. The destructor sets the stop flag, which the loops check about
 * every 50 ms, and joins all threads.
 */
#include "support/FakeHttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Waits up to ms for the client to send something or go; false when it went (or the socket failed).
bool ClientStillThere(int fd, int ms)
{
    // A poll time-out or error counts as still there; readable with data means there, and a read
    // of 0 bytes or an error means gone.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return true;
    char b[512];
    // The read also discards what the client sent, so the next poll waits for new data.
    return ::recv(fd, b, sizeof b, MSG_DONTWAIT) > 0;
}

bool WriteAll(int fd, const char *p, qint64 n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
        const ssize_t w = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= w;
    }
    return true;
}
} // namespace

FakeHttpPeer::FakeHttpPeer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The zeroed port lets the system pick a free one, which getsockname reads back; on any
    // failure m_listen is -1 and no thread starts.
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

FakeHttpPeer::~FakeHttpPeer()
{
    // shutdown wakes the accept loop; all threads are joined before close so none uses a closed
    // descriptor.
    m_stop = true;
    if (m_listen >= 0)
        ::shutdown(m_listen, SHUT_RDWR);
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread &t : m_connections)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void FakeHttpPeer::SetReply(const Reply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_reply = reply;
}

QByteArray FakeHttpPeer::Head(int status, const QByteArray &contentType, qint64 length)
{
    // A negative length leaves out Content-Length, so the body runs until the connection closes.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType + "\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

void FakeHttpPeer::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // Polls in 50 ms slices so m_stop is seen soon after it is set.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_live;
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void FakeHttpPeer::Serve(int fd)
{
    Reply reply;
    {
        QMutexLocker lock(&m_mutex);
        reply = m_reply;
    }
    // The request head, then the reply as scripted.
    QByteArray request;
    // Reads until the blank line that ends the head; a closed or failed socket, or stop, ends the
    // read with no reply sent.
    while (!m_stop && !request.contains("\r\n\r\n")) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char b[1024];
        const ssize_t r = ::recv(fd, b, sizeof b, 0);
        if (r <= 0)
            break;
        request.append(b, r);
    }
    if (request.contains("\r\n\r\n")) {
        ++m_requests;
        bool there = WriteAll(fd, reply.bytes.constData(), reply.bytes.size());
        const QByteArray chunk(64 * 1024, 'x');
        // Filler goes in 64 KiB chunks, the last one cut to what is left; e.g. 100 KiB is 64 then
        // 36.
        for (qint64 left = reply.fillBytes; there && left > 0 && !m_stop; left -= chunk.size())
            there = WriteAll(fd, chunk.constData(), qMin<qint64>(left, chunk.size()));
        // One byte goes out every trickleMs for as long as the client stays.
        while (there && reply.trickleMs > 0 && !m_stop)
            there = WriteAll(fd, "x", 1) && ClientStillThere(fd, reply.trickleMs);
        while (there && reply.hold && !m_stop)
            there = ClientStillThere(fd, 50);
    }
    ::close(fd);
    --m_live;
}

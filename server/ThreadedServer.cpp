/*
 * Accepts connections on a Qt listening socket and hands each one to a detached thread that runs
 * the subclass's serve(). Every live connection sits in one list guarded by m_lock. Before a new
 * connection is admitted, makeRoom counts the live entries and may shut down an older untrusted
 * one. When serve() returns, the connection's thread removes its own entry and signals
 * m_countChanged. requestStop sets the stop flag and shuts every socket down, and stopAll then
 * waits on m_countChanged until the list is empty or the time runs out.
 */
#include "ThreadedServer.h"

#include "PeerAddress.h"
#include "platform/Log.h"

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

ThreadedServer::ThreadedServer(const ServerOptions &options, QString portName, QObject *parent)
    : QTcpServer(parent), m_options(options), m_portName(std::move(portName))
{}

ThreadedServer::~ThreadedServer()
{
    stopAll();
}

bool ThreadedServer::makeRoom(const QString &peer)
{
    // Entries already shed are skipped, so a connection that is shut down but not yet removed by
    // its thread counts against no cap and is not picked twice. The list is oldest first, so the
    // first untrusted match found is the oldest.
    int total = 0, fromPeer = 0;
    Connection *oldestUntrusted = nullptr, *oldestUntrustedOfPeer = nullptr;
    for (Connection &c : m_connections) {
        if (c.shed.load())
            continue; // already ending
        ++total;
        const bool samePeer = c.peer == peer;
        fromPeer += samePeer ? 1 : 0;
        if (!c.trusted.load()) {
            if (!oldestUntrusted)
                oldestUntrusted = &c;
            if (samePeer && !oldestUntrustedOfPeer)
                oldestUntrustedOfPeer = &c;
        }
    }
    Connection *victim = nullptr;
    // The per-address cap is checked before the total one. With maxPerAddress 2 and two live
    // connections from this peer, the older untrusted one of the two is shed. If both are trusted,
    // the new connection is refused even when total room is left.
    if (fromPeer >= m_options.maxPerAddress) {
        if (!oldestUntrustedOfPeer)
            return false;
        victim = oldestUntrustedOfPeer;
    } else if (total >= m_options.maxConnections) {
        if (!oldestUntrusted)
            return false;
        victim = oldestUntrusted;
    }
    if (victim) {
        // Its thread sees the end of the stream at once and leaves.
        victim->shed = true;
        ::shutdown(victim->fd, SHUT_RDWR);
    }
    // True also when no cap is reached and nothing is shed; a shed entry may stay in the list for
    // a moment after the new one joins it.
    return true;
}

void ThreadedServer::incomingConnection(qintptr fd)
{
    const PeerAddress peer = PeerOf(int(fd));
    Connection *c = nullptr;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stopping.load() || !makeRoom(peer.address)) {
            m_refusals.log(QStringLiteral("%1: connection from %2 refused, %3 connections open")
                               .arg(m_portName, peer.address)
                               .arg(m_connections.size()),
                           LogServerIoError);
            ::close(int(fd));
            return;
        }
        m_connections.emplace_back();
        c = &m_connections.back();
        c->fd = int(fd);
        c->peer = peer.address;
        c->peerPort = peer.port;
    }
    // The pointer stays valid because a std::list never moves its elements, and only this thread
    // erases the entry.
    std::thread([this, c] {
        serve(*c);
        std::lock_guard<std::mutex> g(m_lock);
        // Closed only once it left the list: a shed or a stop must never reach a reused descriptor.
        ::close(c->fd);
        m_connections.remove_if([c](const Connection &e) { return &e == c; });
        m_countChanged.notify_all();
    }).detach();
}

void ThreadedServer::requestStop()
{
    close();
    m_stopping = true;
    std::lock_guard<std::mutex> g(m_lock);
    // Waiting reads and writes look at the stop flag several times a second; ending the streams as well
    // wakes them at once.
    for (Connection &c : m_connections)
        ::shutdown(c.fd, SHUT_RDWR);
}

bool ThreadedServer::stopAll(int waitMs)
{
    requestStop();
    std::unique_lock<std::mutex> g(m_lock);
    const bool done =
        m_countChanged.wait_for(g, std::chrono::milliseconds(waitMs), [this] { return m_connections.empty(); });
    if (!done)
        Log(QStringLiteral("%1: %2 connections still ending").arg(m_portName).arg(m_connections.size()),
            LogServerIoError);
    return done;
}

#pragma once
#include "LogThrottle.h"
#include "ServerOptions.h"

#include <QString>
#include <QTcpServer>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

// One accepted connection as its port sees it.
struct Connection
{
    int fd = -1;
    QString peer; // the peer's address, without port
    int peerPort = 0;
    std::atomic_bool trusted; // a valid login or an authorised request came on it
    std::atomic_bool shed;    // ended by the port to make room
    Connection() : trusted(false), shed(false) {}
};

// A listening port that serves each connection on a thread of its own, so a slow or hostile peer only
// ever holds up itself. Each port has a total and a per-address cap; when one is reached, the oldest
// connection that has not yet proven itself is shed to make room, and only if there is none is the new
// connection refused.
// A subclass's destructor calls stopAll() first: its serve() may still be running on other threads.
class ThreadedServer : public QTcpServer
{
    Q_OBJECT
public:
    ThreadedServer(const ServerOptions &options, QString portName, QObject *parent = nullptr);
    ~ThreadedServer() override;
    // Stops accepting and asks every connection to end.
    void requestStop();
    // The same, then waits for them at most waitMs; false when some are still running then.
    bool stopAll(int waitMs = 2500);

protected:
    // Serves one accepted socket until its end, on the connection's thread; the port closes the socket
    // afterwards. Must return soon once stopping() is set.
    virtual void serve(Connection &connection) = 0;
    std::atomic_bool &stopping() { return m_stopping; }
    void incomingConnection(qintptr fd) override;
    // Idle time allowed between exchanges on this connection.
    int idleTimeoutMs(const Connection &c) const
    {
        return c.trusted.load() ? m_options.idleTimeoutMs : m_options.authTimeoutMs;
    }

    const ServerOptions &m_options;

private:
    bool makeRoom(const QString &peer); // with m_lock held
    const QString m_portName;
    std::atomic_bool m_stopping{false};
    std::mutex m_lock;
    std::condition_variable m_countChanged;
    std::list<Connection> m_connections; // oldest first; entries are stable while their thread runs
    LogThrottle m_refusals;
};

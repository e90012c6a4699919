#pragma once
#include "ServerOptions.h"

#include <QString>
#include <QTcpServer>
#include <atomic>
#include <condition_variable>
#include <mutex>

// A listening port that serves each connection on a thread of its own, so a slow or hostile peer only
// ever holds up itself; connections beyond the configured maximum are refused.
// A subclass's destructor calls stopAll() first: its serve() may still be running on other threads.
class ThreadedServer : public QTcpServer
{
    Q_OBJECT
public:
    ThreadedServer(const ServerOptions &options, QString portName, QObject *parent = nullptr);
    ~ThreadedServer() override;
    void stopAll(); // stops accepting, asks every connection to end and waits for them

protected:
    // Serves one accepted socket until its end, on the connection's thread; the socket is closed by the
    // callee. Must return soon once stopping() is set.
    virtual void serve(int fd) = 0;
    std::atomic_bool &stopping() { return m_stopping; }
    void incomingConnection(qintptr fd) override;

    const ServerOptions &m_options;

private:
    const QString m_portName;
    std::atomic_bool m_stopping{false};
    std::mutex m_countLock;
    std::condition_variable m_countChanged;
    int m_active = 0;
};

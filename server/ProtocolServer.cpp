#include "ProtocolServer.h"

#include "ProtocolSession.h"
#include "platform/Log.h"

#include <thread>
#include <unistd.h>

ProtocolServer::ProtocolServer(StationStore &store, const ServerOptions &options, QObject *parent)
    : QTcpServer(parent), m_store(store), m_options(options)
{}

ProtocolServer::~ProtocolServer()
{
    stopAll();
}

void ProtocolServer::incomingConnection(qintptr fd)
{
    {
        std::lock_guard<std::mutex> g(m_countLock);
        if (m_stopping.load() || m_active >= m_options.maxConnections) {
            Log(QStringLiteral("connection refused: %1 connections open").arg(m_active), LogServerIoError);
            ::close(int(fd));
            return;
        }
        ++m_active;
    }
    std::thread([this, fd] {
        {
            ProtocolSession session(int(fd), m_store, m_options, m_stopping);
            session.run();
        }
        std::lock_guard<std::mutex> g(m_countLock);
        --m_active;
        m_countChanged.notify_all();
    }).detach();
}

void ProtocolServer::stopAll()
{
    close();
    m_stopping = true;
    std::unique_lock<std::mutex> g(m_countLock);
    m_countChanged.wait(g, [this] { return m_active == 0; });
}

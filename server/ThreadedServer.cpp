#include "ThreadedServer.h"

#include "platform/Log.h"

#include <thread>
#include <unistd.h>

ThreadedServer::ThreadedServer(const ServerOptions &options, QString portName, QObject *parent)
    : QTcpServer(parent), m_options(options), m_portName(std::move(portName))
{}

ThreadedServer::~ThreadedServer()
{
    stopAll();
}

void ThreadedServer::incomingConnection(qintptr fd)
{
    {
        std::lock_guard<std::mutex> g(m_countLock);
        if (m_stopping.load() || m_active >= m_options.maxConnections) {
            Log(QStringLiteral("%1: connection refused, %2 connections open").arg(m_portName).arg(m_active),
                LogServerIoError);
            ::close(int(fd));
            return;
        }
        ++m_active;
    }
    std::thread([this, fd] {
        serve(int(fd));
        std::lock_guard<std::mutex> g(m_countLock);
        --m_active;
        m_countChanged.notify_all();
    }).detach();
}

void ThreadedServer::stopAll()
{
    close();
    m_stopping = true;
    std::unique_lock<std::mutex> g(m_countLock);
    m_countChanged.wait(g, [this] { return m_active == 0; });
}

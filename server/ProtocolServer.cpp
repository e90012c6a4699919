#include "ProtocolServer.h"

#include "ProtocolSession.h"

ProtocolServer::ProtocolServer(StationStore &store, const ServerOptions &options, QObject *parent)
    : ThreadedServer(options, QStringLiteral("command port"), parent), m_store(store)
{}

ProtocolServer::~ProtocolServer()
{
    stopAll();
}

void ProtocolServer::serve(int fd)
{
    ProtocolSession session(fd, m_store, m_options, stopping());
    session.run();
}

/*
 * Runs one ProtocolSession per connection, all sharing the store, the options and one LoginGuard,
 * so failed-login back-off counts across connections.
 */
#include "ProtocolServer.h"

#include "ProtocolSession.h"

ProtocolServer::ProtocolServer(StationStore &store, const ServerOptions &options, QObject *parent)
    : ThreadedServer(options, QStringLiteral("command port"), parent), m_store(store), m_guard(options.loginDelayMs)
{}

ProtocolServer::~ProtocolServer()
{
    // Sessions use m_store and m_guard, so connections are stopped before those members go.
    stopAll();
}

void ProtocolServer::serve(Connection &connection)
{
    ProtocolSession session(connection, m_store, m_options, m_guard, stopping());
    session.run();
}

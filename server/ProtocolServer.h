#pragma once
#include "LoginGuard.h"
#include "ThreadedServer.h"

class StationStore;

// The command port: each connection is one protocol session on a thread of its own.
class ProtocolServer : public ThreadedServer
{
    Q_OBJECT
public:
    ProtocolServer(StationStore &store, const ServerOptions &options, QObject *parent = nullptr);
    ~ProtocolServer() override;

protected:
    void serve(Connection &connection) override;

private:
    StationStore &m_store;
    LoginGuard m_guard;
};

#pragma once
#include "ServerOptions.h"

#include <QTcpServer>
#include <atomic>
#include <condition_variable>
#include <mutex>

class StationStore;

// Accepts client connections on the command port; each connection is served on a thread of its own,
// so a slow or hostile peer only ever holds up itself.
class ProtocolServer : public QTcpServer
{
    Q_OBJECT
public:
    ProtocolServer(StationStore &store, const ServerOptions &options, QObject *parent = nullptr);
    ~ProtocolServer() override;
    void stopAll(); // asks every connection to end and waits for them

protected:
    void incomingConnection(qintptr fd) override;

private:
    StationStore &m_store;
    const ServerOptions &m_options;
    std::atomic_bool m_stopping{false};
    std::mutex m_countLock;
    std::condition_variable m_countChanged;
    int m_active = 0;
};

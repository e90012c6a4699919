#pragma once
#include "ServerOptions.h"

#include <QByteArray>
#include <QTcpServer>
#include <atomic>
#include <condition_variable>
#include <mutex>

class StationStore;

// The instrument command port: 15-byte packets, recorded and applied to the simulated instrument.
// Only the keyboard-state query is answered (8 bytes, the third "1" locked or "2" unlocked).
class InstrumentServer : public QTcpServer
{
    Q_OBJECT
public:
    InstrumentServer(StationStore &store, const ServerOptions &options, QObject *parent = nullptr);
    ~InstrumentServer() override;
    void stopAll();

    // Applies one packet; returns the reply to send (empty for none). Public for the simulation's sake.
    static QByteArray Apply(StationStore &store, const QByteArray &packet);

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

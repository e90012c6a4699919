#pragma once
#include "LogThrottle.h"
#include "ThreadedServer.h"

#include <QByteArray>

class StationStore;

// The instrument command port: 15-byte packets, recorded and applied to the simulated instrument when a
// live login at the sender's address holds the command's permission for the unit's station.
// Only the keyboard-state query is answered (8 bytes, the third "1" locked or "2" unlocked).
class InstrumentServer : public ThreadedServer
{
    Q_OBJECT
public:
    InstrumentServer(StationStore &store, const ServerOptions &options, QObject *parent = nullptr);
    ~InstrumentServer() override;

    // Applies one packet; returns the reply to send (empty for none). Public for the simulation's sake.
    static QByteArray Apply(StationStore &store, const QByteArray &packet);

protected:
    void serve(Connection &connection) override;

private:
    StationStore &m_store;
    LogThrottle m_refusals;
};

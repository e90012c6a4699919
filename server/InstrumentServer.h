#pragma once
#include "ThreadedServer.h"

#include <QByteArray>

class StationStore;

// The instrument command port: 15-byte packets, recorded and applied to the simulated instrument.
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
    void serve(int fd) override;

private:
    StationStore &m_store;
};

#pragma once
// A loopback TCP forwarder on its own thread that stands between the client and a server and spoils the
// connection on purpose: latency, a bandwidth limit, replies cut into 1-byte pieces, a close or a reset
// after so many reply bytes, a reply that stops for good, the client's acknowledgements swallowed.
//     FaultProxy proxy(QStringLiteral("127.0.0.1"), server.protocolPort());
//     FaultProxy::Faults f;
//     f.stallAfter = 4 + 176 + 88; // half of the second record, then silence
//     proxy.SetFaults(f);
//     ... connect the client to 127.0.0.1:proxy.Port() ...
// Byte limits count the reply bytes (server to client) of each connection from the moment the faults
// were set (or from its accept, when it came later).
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>
#include <list>
#include <memory>
#include <thread>

class FaultProxy
{
public:
    struct Faults
    {
        int latencyMs = 0;      // every piece, both directions, arrives this much later
        int bytesPerSecond = 0; // replies no faster than this; 0: unlimited
        bool onePieces = false; // replies go out one byte per write
        int pieceGapMs = 0;     // pause between two 1-byte pieces
        qint64 closeAfter = -1; // after so many reply bytes both sides are closed in order
        qint64 resetAfter = -1; // ... the client's side is reset
        qint64 stallAfter = -1; // ... no more reply bytes; the connection stays open
        bool dropAcks = false;  // a client write that is only "ok"/"OK" acknowledgements is not forwarded
        int connection = -1;    // -1: every connection; else only the n-th accepted (from 0)
    };

    FaultProxy(const QString &upstreamHost, quint16 upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // 0 when no listening socket could be made.
    quint16 Port() const { return m_port; }
    void SetFaults(const Faults &faults);
    void ClearFaults() { SetFaults(Faults{}); }
    // Connections accepted from now on go there (a restarted server has new ports).
    void SetUpstream(const QString &host, quint16 port);
    // Stops accepting: connecting to Port() is refused until Listen() takes the same port again.
    void StopListening();
    bool Listen();
    // Resets every live connection at once.
    void ResetAll();

    int Accepted() const { return m_accepted; }
    int Live() const { return m_live; }
    int DroppedAcks() const { return m_droppedAcks; }
    qint64 RepliedBytes() const { return m_toClient; }
    // Every byte the client sent that reached the server, all connections in order.
    QByteArray Forwarded() const;
    // Waits until every connection is gone.
    bool WaitIdle(int timeoutMs) const;

private:
    struct Connection;
    void Run();
    void AcceptOne();
    bool Pump(Connection &c, qint64 nowMs, int *waitMs);

    QString m_host;
    quint16 m_upstreamPort;
    quint16 m_port = 0;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    mutable QMutex m_mutex; // faults, upstream, listening socket, forwarded bytes
    Faults m_faults;
    int m_generation = 0;
    bool m_resetAll = false;
    QByteArray m_forwarded;
    std::list<std::unique_ptr<Connection>> m_connections; // proxy thread only
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_live{0};
    std::atomic<int> m_droppedAcks{0};
    std::atomic<qint64> m_toClient{0};
    std::thread m_thread;
};

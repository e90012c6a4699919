#pragma once
#include "ServerOptions.h"
#include "SocketIo.h"
#include "net/CommandTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>

class StationStore;

// The fields of one request, in the order the command table gives them.
struct RequestFields
{
    QList<QByteArray> raw;
    QByteArray bytes(int i) const { return i < raw.size() ? raw[i] : QByteArray(); }
    qint32 int32(int i) const;
    double float64(int i) const;
    QString text(int i) const; // GBK text up to its first zero byte, trimmed
};

// One client connection: reads a command, answers it, until the peer leaves or misbehaves.
class ProtocolSession
{
public:
    ProtocolSession(int fd, StationStore &store, const ServerOptions &options, const std::atomic_bool &stopping);
    void run();

private:
    bool readRequest(const CommandInfo &info, RequestFields &fields);
    bool handle(const CommandInfo &info, const RequestFields &f);
    bool sendDefault(const CommandInfo &info);
    bool send(const QByteArray &bytes);
    bool sendInt(qint32 value);
    bool sendMarker(const char *two);
    // count, then each record; waits for the acknowledgement the command asks for after each record.
    bool sendList(const CommandInfo &info, const QList<QByteArray> &records);
    bool allowed(const QString &stationId);
    void drop(const QString &why);

    bool login(const RequestFields &f);
    bool stationData(const CommandInfo &info, const RequestFields &f);

    SocketIo m_io;
    StationStore &m_store;
    const ServerOptions &m_options;
    QString m_peer;
    int m_peerPort = 0;
    QString m_dropReason;
};

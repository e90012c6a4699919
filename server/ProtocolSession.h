#pragma once
#include "RequestReader.h"
#include "ServerOptions.h"
#include "SocketIo.h"
#include "ThreadedServer.h"
#include "net/CommandTable.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <atomic>

class StationStore;
class LoginGuard;

// What the live logins at one address may do for one station. The protocol carries no token, so this is
// all the server knows about a request: its source address and the station it names.
struct PeerAccess
{
    bool loggedIn = false;
    bool manager = false; // a live login of the station manager (role 0)
    QSet<int> codes;      // union of the permission codes of the live logins' roles
    QString users;        // their names, for the log
};

// The permission code a command needs beyond a live login of its station (0: none).
int PermissionFor(qint16 command);
// The same for a 15-byte instrument packet.
int InstrumentPermissionFor(const QByteArray &packet);
// Parses a role's permission list: pieces between commas, each read by its leading integer.
QSet<int> PermissionCodes(const QString &list);

// One client connection: reads a command, answers it, until the peer leaves or misbehaves. The command
// handlers (CommandHandlers.cpp) answer through the public calls below.
class ProtocolSession
{
public:
    ProtocolSession(Connection &connection, StationStore &store, const ServerOptions &options, LoginGuard &guard,
                    const std::atomic_bool &stopping);
    void run();

    bool send(const QByteArray &bytes);
    bool sendInt(qint32 value);
    bool sendMarker(const char *two);
    // The reply shape's empty answer: zero, "no", a zero-filled record, an empty list.
    bool sendDefault(const CommandInfo &info);
    // count, then each record; waits for the acknowledgement the command asks for after each record.
    bool sendList(const CommandInfo &info, const QList<QByteArray> &records);
    // Ends the connection after this request; the first reason given is the one logged.
    void drop(const QString &why);
    // Waits on this connection alone; false when the server stops meanwhile.
    bool pause(int ms);
    // The peer has shown a valid login: it gets the long idle time from now on.
    void trust();
    StationStore &store() { return m_store; }
    LoginGuard &loginGuard() { return m_guard; }
    const ServerOptions &options() const { return m_options; }
    const QString &peer() const { return m_peer; }

private:
    bool handle(const CommandInfo &info, const RequestFields &f);
    PeerAccess access(const QString &stationId);
    // A live login of the station at this address holding the permission (0: any live login). Refusals
    // are logged with the command and the users.
    bool allowed(const QString &stationId, qint16 command, int permission, PeerAccess &granted);

    Connection &m_connection;
    SocketIo m_io;
    StationStore &m_store;
    const ServerOptions &m_options;
    LoginGuard &m_guard;
    QString m_peer;
    int m_peerPort = 0;
    QString m_dropReason;
};

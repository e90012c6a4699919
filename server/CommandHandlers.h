#pragma once
// What the server does for each command: one small handler per command (or family), and in the same
// table who may ask for it and how a refusal is answered.
#include "ProtocolSession.h"
#include "RequestReader.h"
#include "StationStore.h"
#include "net/CommandTable.h"

#include <QString>
#include <optional>

// One request on its way through the table: the request, then what the guard found (the station it
// concerns, what the peer may do there, the rows looked up on the way), which the handler uses as they are.
struct Call
{
    Call(ProtocolSession &s, StationStore &st, const CommandInfo &i, const RequestFields &fields, double day)
        : session(s), store(st), info(i), f(fields), now(day)
    {}

    ProtocolSession &session;
    StationStore &store;
    const CommandInfo &info;
    const RequestFields &f;
    double now; // day number of the request
    QString stationId;
    PeerAccess granted;
    std::optional<UserRow> user;
    std::optional<SiteRow> site;
    std::optional<TankRow> tank;
    std::optional<TankRow> oldTank;
    std::optional<GpsRow> gps;
};

// How a refused request is answered.
enum class Refusal : quint8 {
    Empty,    // the reply shape's empty answer (ProtocolSession::sendDefault)
    MinusOne, // an int32 -1
    Drop,     // no reply can say "refused": the connection ends
};

struct CommandHandler
{
    qint16 code;
    // Finds the station a request concerns, looking up the rows it names; false when one does not exist
    // (refused without a guard check). nullptr: the command is open to anyone.
    bool (*station)(Call &);
    int permission; // beyond a live login of that station (0: none)
    Refusal refusal;
    const char *dropReason; // logged with Refusal::Drop, else empty
    bool (*run)(Call &);
};

// nullptr for a code outside the command table.
const CommandHandler *FindHandler(qint16 code);

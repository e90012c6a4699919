#pragma once
// The station's own record (9813 read, 9814 write). The connection opens with the first exchange; the
// field at offset 64, which no window shows, is kept from the last read and sent back unchanged.
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <QString>

class TStationInfoServer
{
public:
    TStationInfoServer();
    ~TStationInfoServer();
    TStationInfoServer(const TStationInfoServer &) = delete;
    TStationInfoServer &operator=(const TStationInfoServer &) = delete;

    enum ReadResult { ReadOk, NoConnection, NoReply, Refused };
    // All zeros when nothing arrived; *ok tells whether the whole record of the station did, *result
    // why not. A record without a station ID is the server's refusal (its reply when it does not serve
    // the request), not the station's data.
    STStationInfo QueryStationInfo(const QString &stationId, bool *ok = nullptr, ReadResult *result = nullptr);
    // True when the server answered "ok".
    bool UpdateStationInfo(const QString &stationId, const STStationInfo &record);

    TSocketClientTool &Channel() { return m_channel; }

private:
    TSocketClientTool m_channel;
    char m_hiddenField[10] = {};
};

// The station's name and city, trimmed, as the start-up sequence needs them; empty when unread.
struct TStationNameCity
{
    QString Name;
    QString City;
};
TStationNameCity ReadStationNameCity(const QString &stationId);

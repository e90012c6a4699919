/*
 * Reads and writes the station's record over a channel that opens on its first exchange, and
 * carries the 10-byte hidden field from the last good read into every write.
 */
#include "users/TStationInfoServer.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"

#include <cstring>

TStationInfoServer::TStationInfoServer()
{
    m_channel.SetName(QStringLiteral("砂浆站"));
    m_channel.Setup(ServerHost(), ServerPort());
    m_channel.OpenOnFirstExchange();
}

TStationInfoServer::~TStationInfoServer()
{
    m_channel.Close();
}

STStationInfo TStationInfoServer::QueryStationInfo(const QString &stationId, bool *ok, ReadResult *result)
{
    STStationInfo record{};
    ChannelExchange exchange(m_channel);
    ReadResult outcome = ReadOk;
    if (!SendCode(m_channel, CmdQueryStationInfo) || !SendId10(m_channel, stationId))
        outcome = NoConnection;
    else if (!ReceiveValue(m_channel, record))
        outcome = NoReply;
    else if (GetTrimmed(record.stationId).isEmpty())
        outcome = Refused;
    // Any failure zeroes the returned record but keeps the hidden field from the last good read.
    if (outcome == ReadOk)
        std::memcpy(m_hiddenField, record.hiddenField, sizeof(m_hiddenField));
    else
        record = STStationInfo{};
    if (ok)
        *ok = outcome == ReadOk;
    if (result)
        *result = outcome;
    return record;
}

bool TStationInfoServer::UpdateStationInfo(const QString &stationId, const STStationInfo &record)
{
    STStationInfo outgoing = record;
    // Whatever the caller's record holds there is replaced; before any good read this sends zeros.
    std::memcpy(outgoing.hiddenField, m_hiddenField, sizeof(m_hiddenField));
    ChannelExchange exchange(m_channel);
    if (!SendCode(m_channel, CmdUpdateStationInfo) || !SendId10(m_channel, stationId) ||
        !SendRecord(m_channel, outgoing))
        return false;
    return ReceiveMarker(m_channel, AckKind::LowerOk);
}

TStationNameCity ReadStationNameCity(const QString &stationId)
{
    // A server of its own for one query; its destructor closes the connection on return.
    TStationInfoServer server;
    const STStationInfo record = server.QueryStationInfo(stationId);
    return {GetTrimmed(record.stationName), GetTrimmed(record.city)};
}

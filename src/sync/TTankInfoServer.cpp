/*
 * Sends single tank requests over one channel, which is set up in the constructor, opens on its
 * first exchange and is closed by the destructor. Each call holds a ChannelExchange on the channel
 * for its whole exchange, then sends the command code, then its arguments, then reads an int32
 * reply where one is expected. The move query also keeps its records and a completeness flag in
 * the object until the next query.
 */
#include "sync/TTankInfoServer.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"

TTankInfoServer::TTankInfoServer() : TTankInfoServer(ServerHost(), ServerPort()) {}

TTankInfoServer::TTankInfoServer(const QString &host, quint16 port)
{
    m_channel.Setup(host, port);
    m_channel.OpenOnFirstExchange();
}

TTankInfoServer::~TTankInfoServer()
{
    m_channel.Close();
}

bool TTankInfoServer::UpdateTankInfo(const STTankInfoUpdate &record)
{
    ChannelExchange exchange(m_channel);
    SendCode(m_channel, CmdUpdateTank);
    SendRecord(m_channel, record);
    // Only a reply of exactly 1 counts as success; 2 or 0 fail.
    return ReceiveInt32(m_channel, 0) == 1;
}

bool TTankInfoServer::MoveTank(qint32 tankDataId, qint32 siteId)
{
    ChannelExchange exchange(m_channel);
    SendCode(m_channel, CmdMoveTank);
    SendInt32(m_channel, tankDataId);
    SendInt32(m_channel, siteId);
    // Any positive reply succeeds, so 1 and 5 both return true.
    return ReceiveInt32(m_channel, 0) > 0;
}

bool TTankInfoServer::ReplaceInstrument(qint32 newTankDataId, qint32 oldTankDataId)
{
    ChannelExchange exchange(m_channel);
    SendCode(m_channel, CmdReplaceInstrument);
    SendInt32(m_channel, newTankDataId);
    SendInt32(m_channel, oldTankDataId);
    return ReceiveInt32(m_channel, 0) == 1;
}

bool TTankInfoServer::LogTankMove(const STTankMoveLog &record)
{
    ChannelExchange exchange(m_channel);
    SendCode(m_channel, CmdLogTankMove);
    SendRecord(m_channel, record);
    // Nothing is read back, so a send that went nowhere still returns true.
    return true;
}

const QList<STGetTankMoveData> &TTankInfoServer::QueryTankMoves(const STTankMoveQuery &query)
{
    ChannelExchange exchange(m_channel);
    // Cleared before sending, so a failed or cut-off query leaves only the records that did
    // arrive.
    m_moves.clear();
    SendCode(m_channel, CmdQueryTankMoves);
    SendRecord(m_channel, query);
    ListOptions options;
    options.ack = AckKind::UpperOk;
    const ListOutcome outcome = ReceiveList<STGetTankMoveData>(
        m_channel, options, [this](const STGetTankMoveData &record) { m_moves.append(record); });
    // A count that never arrived reads as 0; the channel is closed then.
    m_movesComplete = !outcome.outOfRange && outcome.delivered == outcome.count && m_channel.IsConnected();
    // The reference stays valid until the next query or the object's destruction.
    return m_moves;
}

/*
 * Runs the statistics queries (site, year, tank, day and month) over a socket channel, each under
 * a ChannelExchange for its whole request and reply. The list queries send the command and the
 * station id, then their range. They then read a count followed by that many fixed-size records
 * through ReceiveList, which also sets m_lastListComplete. Lists are kept in member vectors and
 * returned by value.
 */
#include "stats/TStatisticsSocketServer.h"

#include "net/CommandTable.h"
#include "net/ServerAddress.h"
#include "session/Session.h"

TStatisticsSocketServer::TStatisticsSocketServer(std::shared_ptr<TSocketClientTool> socket)
    : m_channel(socket ? std::move(socket) : std::make_shared<TSocketClientTool>())
{
    ChannelExchange lock(*m_channel);
    // Only a channel not yet set up (port 0) gets the statistics time-out and the server address;
    // a channel passed in already set up keeps its own time-out.
    if (m_channel->Port() == 0) {
        m_channel->TimeoutMs = StatisticsTimeoutMs;
        m_channel->Setup(ServerHost(), ServerPort());
        m_channel->OpenOnFirstExchange();
    }
}

TStatisticsSocketServer::~TStatisticsSocketServer()
{
    if (m_channel->IsConnected())
        m_channel->Close();
}

bool TStatisticsSocketServer::SendHeader(qint16 command)
{
    if (!m_channel->Send(&command, sizeof command))
        return false;
    // The station id from the login follows the command as GBK bytes.
    const QByteArray id = ToGbk(LoginInfo().StationId);
    return m_channel->Send(id.constData(), id.size());
}

template <typename T> std::vector<T> TStatisticsSocketServer::ReceiveList(std::vector<T> &into, bool acknowledge)
{
    into.clear();
    // The flag is cleared first, so a failed count read leaves an empty list marked incomplete.
    m_lastListComplete = false;
    qint32 count = 0;
    if (m_channel->Receive(&count, sizeof count) <= 0)
        return into;
    // For the tank list the announced count is also kept in m_tankCount.
    if (acknowledge)
        m_tankCount = count;
    // No design limit on these lists: the allowance stops growing at MaxAllowedRecords.
    m_channel->ExtendExchangeDeadline(
        TSocketClientTool::RecordAllowanceMs(count, qint64(sizeof(T)), MaxAllowedRecords));
    for (qint32 i = 0; i < count; ++i) {
        T record{};
        const bool received = m_channel->Receive(&record, sizeof record) > 0;
        // After each tank record the two bytes "OK" are sent, whether or not the record arrived.
        if (acknowledge)
            m_channel->Send("OK", 2);
        if (received)
            into.push_back(record);
        else if (!m_channel->IsConnected())
            break; // a closed channel yields nothing more; the rest of the loop would only spin
    }
    // Example: a count of 10 with 9 records read leaves 9 in the list and the flag false.
    m_lastListComplete = qint64(into.size()) == qint64(count);
    return into;
}

std::vector<STStatisticsOfConstruction> TStatisticsSocketServer::QuerySiteStatistics(double start, double end)
{
    ChannelExchange lock(*m_channel);
    m_sites.clear();
    if (!SendHeader(CmdSiteStatistics))
        return m_sites;
    m_channel->Send(&start, sizeof start);
    m_channel->Send(&end, sizeof end);
    return ReceiveList(m_sites, false);
}

std::vector<STStatisticsOfYear> TStatisticsSocketServer::QueryYearStatistics(qint32 firstYear, qint32 lastYear)
{
    ChannelExchange lock(*m_channel);
    m_years.clear();
    if (!SendHeader(CmdYearStatistics))
        return m_years;
    m_channel->Send(&firstYear, sizeof firstYear);
    m_channel->Send(&lastYear, sizeof lastYear);
    return ReceiveList(m_years, false);
}

std::vector<STStatisticsOfTank> TStatisticsSocketServer::QueryTankStatistics(double start, double end)
{
    ChannelExchange lock(*m_channel);
    m_tanks.clear();
    // Cleared here so that a failed header leaves the tank count at 0.
    m_tankCount = 0;
    if (!SendHeader(CmdTankStatistics))
        return m_tanks;
    m_channel->Send(&start, sizeof start);
    m_channel->Send(&end, sizeof end);
    return ReceiveList(m_tanks, true);
}

STStatisticsOfDay TStatisticsSocketServer::QueryDayStatistics(double day)
{
    ChannelExchange lock(*m_channel);
    STStatisticsOfDay record{};
    const qint16 command = CmdDayProduction;
    // The day query sends the station id as a fixed 10-byte field filled by SetText, while the
    // month query sends its GBK bytes at their own length.
    char stationId[10];
    SetText(stationId, LoginInfo().StationId);
    if (!m_channel->Send(&command, sizeof command) || !m_channel->Send(&day, sizeof day) ||
        !m_channel->Send(stationId, sizeof stationId))
        return record;
    // A failed read replaces whatever arrived with an all-zero record.
    if (m_channel->Receive(&record, sizeof record) <= 0)
        record = STStatisticsOfDay{};
    return record;
}

STStatisticsOfMonth TStatisticsSocketServer::QueryMonthStatistics(double day)
{
    ChannelExchange lock(*m_channel);
    STStatisticsOfMonth record{};
    const qint16 command = CmdMonthProduction;
    const QByteArray id = ToGbk(LoginInfo().StationId);
    if (!m_channel->Send(&command, sizeof command) || !m_channel->Send(&day, sizeof day) ||
        !m_channel->Send(id.constData(), id.size()))
        return record;
    // As for the day query, a failed read yields an all-zero record.
    if (m_channel->Receive(&record, sizeof record) <= 0)
        record = STStatisticsOfMonth{};
    return record;
}

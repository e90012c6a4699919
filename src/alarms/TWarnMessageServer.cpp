/*
 * Client for the alarm commands of the server, each method one request and reply over the object's
 * single socket channel. Every method holds a ChannelExchange on the channel for the whole
 * exchange. It sends the command code and its arguments and stops at the first failed send, then
 * reads the reply. QueryHistory also acknowledges each record it receives and limits how many it
 * takes.
 */
#include "alarms/TWarnMessageServer.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "net/TSocketClientTool.h"
#include "platform/Log.h"

#include <algorithm>

TWarnMessageServer::TWarnMessageServer() : TWarnMessageServer(ServerHost(), ServerPort()) {}

TWarnMessageServer::TWarnMessageServer(const QString &host, quint16 port)
    : m_channel(std::make_unique<TSocketClientTool>())
{
    m_channel->SetName(QStringLiteral("告警"));
    m_channel->Setup(host, port);
    m_channel->OpenOnFirstExchange();
}

TWarnMessageServer::~TWarnMessageServer()
{
    // Only an open connection is closed; an object that never exchanged anything has none.
    if (m_channel->IsConnected())
        m_channel->Close();
}

bool TWarnMessageServer::IsConnected() const
{
    return m_channel->IsConnected();
}

bool TWarnMessageServer::ReportHandled(const STWarnMessageServer &record)
{
    ChannelExchange exchange(*m_channel);
    // The record is sent only if the code went out. Any failed send returns false without waiting
    // for an answer.
    if (!SendCode(*m_channel, CmdReportWarning) || !SendRecord(*m_channel, record))
        return false;
    return ReceiveMarker(*m_channel, AckKind::LowerOk);
}

QList<STWarnMessageServer> TWarnMessageServer::QueryHistory(double begin, double end, const QString &stationId,
                                                            TWarnHistoryOutcome *outcome)
{
    QList<STWarnMessageServer> list;
    TWarnHistoryOutcome result;
    ChannelExchange exchange(*m_channel);
    qint32 count = 0;
    if (SendCode(*m_channel, CmdQueryWarnings) && SendId10(*m_channel, stationId) && SendFloat64(*m_channel, begin) &&
        SendFloat64(*m_channel, end) && ReceiveValue(*m_channel, count)) {
        // Whether the request was sent and the count received or not, the outcome starts out
        // incomplete, with 0 announced.
        result.announced = count;
        // For example, an announced 12000 reads 10000 records, and a negative count reads none.
        const qint32 wanted = std::clamp<qint32>(count, 0, HistoryRowCap);
        if (wanted > 0)
            m_channel->ExtendExchangeDeadline(
                TSocketClientTool::RecordAllowanceMs(wanted, qint64(sizeof(STWarnMessageServer))));
        // The list grows only with records that really arrive.
        for (qint32 i = 0; i < wanted; ++i) {
            STWarnMessageServer record{};
            if (!ReceiveValue(*m_channel, record))
                break;
            list.append(record);
            // Each record is acknowledged before the next is read. The first failed receive ends
            // the list with what has arrived.
            SendAck(*m_channel, AckKind::LowerOk);
        }
        result.capped = count > HistoryRowCap && list.size() == HistoryRowCap;
        // For example, count 0 with an empty list is complete, and count 5 with 3 received is not.
        // A negative count is never complete.
        result.complete = count >= 0 && !result.capped && list.size() == count;
        if (result.capped) {
            Log(QStringLiteral("历史告警:服务器报%1条记录,超过上限%2条,只显示前%2条").arg(count).arg(HistoryRowCap),
                LogServerIo);
            // The unread remainder would still be on the connection, so it is closed rather than
            // reused.
            m_channel->Close();
        }
    }
    if (outcome)
        *outcome = result;
    return list;
}

qint32 TWarnMessageServer::DeleteHistory(double begin, double end, const QString &stationId)
{
    ChannelExchange exchange(*m_channel);
    if (!SendCode(*m_channel, CmdCountWarnings) || !SendId10(*m_channel, stationId) ||
        !SendFloat64(*m_channel, begin) || !SendFloat64(*m_channel, end))
        return 0;
    return ReceiveInt32(*m_channel, 0);
}

STWarnMessageServer MakeWarnReport(const QString &gpsId, const QString &tankName, int kind, const QString &kindText,
                                   double time, qint32 state, const QString &stationId)
{
    // Value-initialised, so the unused bytes of the text fields stay zero. The record ID is 0
    // because the server has not assigned one.
    STWarnMessageServer r{};
    r.recordId = 0;
    SetText(r.gpsId, gpsId);
    SetText(r.tankName, tankName);
    r.kind = kind;
    SetText(r.kindText, kindText);
    r.raisedAt = time;
    r.state = state;
    SetText(r.stationId, stationId);
    return r;
}

#include "alarms/TWarnMessageServer.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "net/TSocketClientTool.h"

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
    if (!SendCode(*m_channel, CmdReportWarning) || !SendRecord(*m_channel, record))
        return false;
    return ReceiveMarker(*m_channel, AckKind::LowerOk);
}

QList<STWarnMessageServer> TWarnMessageServer::QueryHistory(double begin, double end, const QString &stationId)
{
    QList<STWarnMessageServer> list;
    ChannelExchange exchange(*m_channel);
    if (!SendCode(*m_channel, CmdQueryWarnings) || !SendId10(*m_channel, stationId) ||
        !SendFloat64(*m_channel, begin) || !SendFloat64(*m_channel, end))
        return list;
    // The count is taken as it comes; the list grows only with records that really arrive.
    ReceiveList<STWarnMessageServer>(*m_channel, ListOptionsFor(*FindCommand(CmdQueryWarnings)),
                                     [&](const STWarnMessageServer &r) { list.append(r); });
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

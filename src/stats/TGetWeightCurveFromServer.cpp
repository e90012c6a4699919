/*
 * Sends a weight-curve query over a socket channel and receives its samples into a fixed buffer of
 * SampleCapacity records. Both public queries pass their command to Query, which holds a
 * ChannelExchange on the channel for the whole request and reply. The request goes out as command,
 * point capacity, start, end, station id and GPS number, and the reply is a count followed by that
 * many samples.
 */
#include "stats/TGetWeightCurveFromServer.h"

#include "net/CommandTable.h"
#include "net/ServerAddress.h"
#include "platform/Log.h"

TGetWeightCurveFromServer::TGetWeightCurveFromServer(std::shared_ptr<TSocketClientTool> socket)
    : m_channel(socket ? std::move(socket) : std::make_shared<TSocketClientTool>()),
      m_samples(new STWeightSample[SampleCapacity]{})
{
    ChannelExchange lock(*m_channel);
    // Port 0 marks a channel not yet set up, so only such a channel is pointed at the server and
    // set to open on its first exchange; a channel passed in already set up keeps its settings.
    if (m_channel->Port() == 0) {
        m_channel->Setup(ServerHost(), ServerPort());
        m_channel->OpenOnFirstExchange();
    }
}

TGetWeightCurveFromServer::~TGetWeightCurveFromServer()
{
    // The channel is closed even when it was passed in and is shared.
    m_channel->Close();
}

qint32 TGetWeightCurveFromServer::QueryChangeCurve(qint32 pointCapacity, double start, double end,
                                                   const QString &stationId, const QString &gpsNumber)
{
    return Query(CmdWeightChanges, pointCapacity, start, end, stationId, gpsNumber);
}

qint32 TGetWeightCurveFromServer::QueryRealtimeCurve(qint32 pointCapacity, double start, double end,
                                                     const QString &stationId, const QString &gpsNumber)
{
    return Query(CmdWeightRealtime, pointCapacity, start, end, stationId, gpsNumber);
}

qint32 TGetWeightCurveFromServer::Query(qint16 command, qint32 pointCapacity, double start, double end,
                                        const QString &stationId, const QString &gpsNumber)
{
    ChannelExchange lock(*m_channel);
    const QByteArray id = ToGbk(stationId);
    const QByteArray gps = ToGbk(gpsNumber);
    if (!m_channel->Send(&command, sizeof command) || !m_channel->Send(&pointCapacity, sizeof pointCapacity) ||
        !m_channel->Send(&start, sizeof start) || !m_channel->Send(&end, sizeof end) ||
        !m_channel->Send(id.constData(), id.size()) || !m_channel->Send(gps.constData(), gps.size()))
        return 0;
    qint32 count = 0;
    if (m_channel->Receive(&count, sizeof count) < int(sizeof count))
        return 0;
    // A zero or negative count is returned as it is, and nothing more is read.
    if (count <= 0)
        return count;
    if (count > SampleCapacity) {
        Log(m_channel->Name() + QStringLiteral("重量曲线数据个数超出范围:") + QString::number(count), LogServerIoError);
        m_channel->Close();
        return 0;
    }
    // Before the long read, the deadline is extended by an allowance for count records of this
    // size.
    m_channel->ExtendExchangeDeadline(TSocketClientTool::RecordAllowanceMs(count, qint64(sizeof(STWeightSample))));
    if (m_channel->Receive(m_samples.get(), qsizetype(count) * qsizetype(sizeof(STWeightSample))) <= 0)
        return 0;
    return count;
}

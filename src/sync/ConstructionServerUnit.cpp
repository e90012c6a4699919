/*
 * Talks to the server over one channel to download the station's sites and to create, update or
 * delete single sites. DownloadSites sends the download code and the station ID, reads a count,
 * then reads that many fixed-size SiteRecords, merging each into the site list through MergeSite
 * and acknowledging each one. LastCount and SitesComplete report how far the last run got. The
 * single-site requests each hold the channel for one exchange and return the server's 32-bit
 * reply, or the default passed to ReceiveInt32 when nothing came back.
 */
#include "sync/ConstructionServerUnit.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "platform/Log.h"
#include "sync/SyncChannel.h"

#include <cstring>

namespace {
// A count below 0 or above 300 is not read as records; the connection is reopened instead.
constexpr qint32 MaxSites = 300;
}

TConstructionServer::TConstructionServer() : TConstructionServer(ServerHost(), ServerPort()) {}

TConstructionServer::TConstructionServer(const QString &host, quint16 port)
{
    m_channel.Setup(host, port);
    m_channel.OpenOnFirstExchange();
}

TConstructionServer::~TConstructionServer()
{
    m_channel.Close();
}

SingleNode *TConstructionServer::MergeSite(std::unique_ptr<SiteRecord> record)
{
    // Lookup is by data ID only, so a record whose other fields changed still refreshes the held
    // site.
    SingleNode *held = m_sites.Find(record->dataId);
    if (!held)
        return record->dataId != 0 ? m_sites.Append(std::move(record)) : nullptr;
    // A held site is refreshed field by field, so the node and its Site pointer stay valid for
    // anything already holding them; the incoming record is freed on return.
    SiteRecord *site = held->Site;
    site->dataId = record->dataId;
    std::memcpy(site->siteName, record->siteName, sizeof site->siteName);
    std::memcpy(site->manager, record->manager, sizeof site->manager);
    std::memcpy(site->phone, record->phone, sizeof site->phone);
    std::memcpy(site->remark, record->remark, sizeof site->remark);
    site->createDate = record->createDate;
    return held;
}

void TConstructionServer::DownloadSites(const QString &stationId)
{
    ChannelExchange exchange(m_channel);
    // Reset before any early return, so a failed or unconnected run reports -1 and incomplete.
    m_lastCount = -1;
    m_sitesComplete = false;
    m_channel.SetName(QStringLiteral("工地1号"));
    Log(QStringLiteral("1.进入读取工地数据步骤"), LogNetTest);
    // When not connected, only a reconnect test is started; no data is read and LastCount stays
    // -1.
    if (!m_channel.IsConnected()) {
        Log(QStringLiteral("进入读取工地数据步骤==>网络重连"), LogNetTest);
        m_channel.StartReconnectTest();
        return;
    }
    Log(QStringLiteral("开始读工地数据..."), LogNetTest);
    bool ok = SendCode(m_channel, CmdDownloadSites);
    Log(QStringLiteral("读工地指令发出:") + BoolText(ok), LogNetTest);
    if (!ok)
        return;
    ok = SendId10(m_channel, stationId);
    Log(QStringLiteral("发送砂浆站点ID:") + BoolText(ok), LogNetTest);
    if (!ok)
        return;
    qint32 count = 0;
    if (!ReceiveValue(m_channel, count))
        return;
    Log(QStringLiteral("服务器返回工地个数:") + QString::number(count), LogNetTest);
    // Stored before the range check, so an out-of-range count is still visible through LastCount.
    m_lastCount = count;
    if (count < 0 || count > MaxSites) {
        ReopenAfterBadCount(m_channel, count);
        return;
    }
    m_channel.ExtendExchangeDeadline(TSocketClientTool::RecordAllowanceMs(count, sizeof(SiteRecord)));
    PostDownloadProgress(0, 0);
    qint32 received = 0;
    for (qint32 i = 0; i < count; ++i) {
        auto record = std::make_unique<SiteRecord>();
        // A failed read ends the loop; sites merged so far stay in the list, and received falls
        // short of count.
        if (m_channel.Receive(record.get(), sizeof(SiteRecord)) <= 0)
            break;
        ++received;
        // Progress packs the total above 16 bits and the 1-based index below: count 12, i 4 gives
        // 12*65536+5 = 786437. A dropped record (data ID 0) posts none but is still acknowledged.
        if (MergeSite(std::move(record)))
            PostDownloadProgress(qint64(count) * 65536 + i + 1, 0);
        SendAck(m_channel, AckKind::LowerOk);
    }
    // True for a count of 0, since nothing was expected.
    m_sitesComplete = received == count;
}

qint32 TConstructionServer::CreateSite(const SiteRecord &record)
{
    ChannelExchange exchange(m_channel);
    // Send results are not checked; a failed send still waits for the reply and yields the
    // default.
    SendCode(m_channel, CmdCreateSite);
    SendRecord(m_channel, record);
    return ReceiveInt32(m_channel, -1);
}

bool TConstructionServer::UpdateSite(const SiteRecord &record)
{
    ChannelExchange exchange(m_channel);
    SendCode(m_channel, CmdUpdateSite);
    SendRecord(m_channel, record);
    // Any reply of 0 or below, or no reply, reads as failure.
    return ReceiveInt32(m_channel, 0) > 0;
}

qint32 TConstructionServer::DeleteSiteOnServer(qint32 dataId)
{
    ChannelExchange exchange(m_channel);
    SendCode(m_channel, CmdDeleteSite);
    SendInt32(m_channel, dataId);
    return ReceiveInt32(m_channel, 0);
}

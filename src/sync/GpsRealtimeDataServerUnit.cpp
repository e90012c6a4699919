/*
 * Downloads the station's GPS units and then its tanks over one channel into two maps keyed by
 * trimmed GPS ID bytes, and answers single queries for the station size and one unit's realtime
 * record. DownloadGps runs its exchange in an inner scope and calls DownloadTanks only after the
 * whole GPS list arrived. Merging keeps an existing record in place, so raw pointers handed out by
 * CopyMaps or FindGps and FindTank stay valid across downloads until ClearData. ConvertPositions
 * feeds uncached GPS positions to the coordinate converter.
 */
#include "sync/GpsRealtimeDataServerUnit.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "sync/SyncChannel.h"

#include <cstring>

namespace {
// Upper bound for both the GPS and the tank count; beyond it, or below 0, the connection is
// reopened.
constexpr qint32 MaxUnits = 400;

QString StationIdNote(bool ok)
{
    return BoolText(ok) + QStringLiteral("(ID=") + LoginInfo().StationId + QLatin1Char(')');
}
} // namespace

// Keys stop at the first NUL or at size, then drop leading and trailing bytes of value 32 or less:
// a field " AB12 " followed by a NUL and more bytes gives "AB12". An all-blank field gives an
// empty key.
QByteArray GpsMapKey(const char *field, qsizetype size)
{
    qsizetype end = 0;
    while (end < size && field[end] != 0)
        ++end;
    qsizetype begin = 0;
    // The quint8 cast keeps bytes of 0x80 and above, which are negative as plain char, from being
    // trimmed.
    while (begin < end && quint8(field[begin]) <= 32)
        ++begin;
    while (end > begin && quint8(field[end - 1]) <= 32)
        --end;
    return QByteArray(field + begin, end - begin);
}

QByteArray GpsMapKey(const QString &gpsId)
{
    // Converted with ToGbk to the same byte form as the received record fields, so lookups by
    // QString match keys built from records.
    const QByteArray bytes = ToGbk(gpsId);
    return GpsMapKey(bytes.constData(), bytes.size());
}

TGpsRealtimeDataServer::TGpsRealtimeDataServer(const QString &mapServiceHost, const QString &mapServiceKey)
    : TGpsRealtimeDataServer(ServerHost(), ServerPort(), mapServiceHost, mapServiceKey)
{}

TGpsRealtimeDataServer::TGpsRealtimeDataServer(const QString &host, quint16 port, const QString &mapServiceHost,
                                               const QString &mapServiceKey)
    : m_coord(mapServiceHost, mapServiceKey)
{
    m_channel.Setup(host, port);
    m_channel.OpenOnFirstExchange();
}

TGpsRealtimeDataServer::~TGpsRealtimeDataServer()
{
    m_channel.Close();
}

STGpsRealtimeData *TGpsRealtimeDataServer::MergeGps(std::unique_ptr<STGpsRealtimeData> record)
{
    const QByteArray key = GpsMapKey(record->gpsId, sizeof record->gpsId);
    auto it = m_gps.find(key);
    if (it == m_gps.end())
        return m_gps.emplace(key, std::move(record)).first->second.get();
    // Every field of the report, the ID included.
    *it->second = *record;
    return it->second.get();
}

STTankInfo *TGpsRealtimeDataServer::MergeTank(std::unique_ptr<STTankInfo> record)
{
    const QByteArray key = GpsMapKey(record->gpsId, sizeof record->gpsId);
    auto it = m_tanks.find(key);
    if (it == m_tanks.end())
        return m_tanks.emplace(key, std::move(record)).first->second.get();
    // All fields but the key.
    STTankInfo *held = it->second.get();
    // The struct is copied whole and the held ID bytes are then put back, keeping the ID as first
    // received.
    char gpsId[sizeof held->gpsId];
    std::memcpy(gpsId, held->gpsId, sizeof gpsId);
    *held = *record;
    std::memcpy(held->gpsId, gpsId, sizeof gpsId);
    return held;
}

bool TGpsRealtimeDataServer::DownloadGps()
{
    {
        ChannelExchange exchange(m_channel);
        // All four are reset up front, so a failed GPS step leaves the tank state reading as
        // nothing received, since the tank step is then skipped.
        m_lastGpsCount = -1;
        m_lastTankCount = -1;
        m_gpsComplete = false;
        m_tanksComplete = false;
        m_channel.SetName(QStringLiteral("GPS2号"));
        Log(QStringLiteral("2.进入读取GPS数据步骤"), LogNetTest);
        // Not connected: a reconnect test starts and false is returned, so the tank step does not
        // run.
        if (!m_channel.IsConnected()) {
            Log(QStringLiteral("进入读取GPS数据步骤==>网络重连"), LogNetTest);
            m_channel.StartReconnectTest();
            return false;
        }
        Log(QStringLiteral("开始读GPS数据..."), LogNetTest);
        bool ok = SendCode(m_channel, CmdDownloadGps);
        Log(QStringLiteral("读GPS数据命令发出:") + BoolText(ok), LogNetTest);
        if (!ok)
            return false;
        ok = SendId10(m_channel, LoginInfo().StationId);
        Log(QStringLiteral("发送砂浆站点ID:") + StationIdNote(ok), LogNetTest);
        if (!ok)
            return false;
        qint32 count = 0;
        if (!ReceiveValue(m_channel, count))
            return false;
        Log(QStringLiteral("服务器返回GPS个数:") + QString::number(count), LogNetTest);
        // Stored before the range check, so an out-of-range count still shows through
        // LastGpsCount.
        m_lastGpsCount = count;
        if (count < 0 || count > MaxUnits) {
            ReopenAfterBadCount(m_channel, count);
            return false;
        }
        m_channel.ExtendExchangeDeadline(TSocketClientTool::RecordAllowanceMs(count, sizeof(STGpsRealtimeData)));
        PostDownloadProgress(0, 0);
        for (qint32 i = 0; i < count; ++i) {
            // Posted before each read, with lParam 1: a count of 3 posts 196609, 196610 and
            // 196611.
            PostDownloadProgress(qint64(count) * 65536 + i + 1, 1);
            auto record = std::make_unique<STGpsRealtimeData>();
            // A failed read returns false; units merged so far stay in the map, GpsComplete stays
            // false and no tank download follows.
            if (m_channel.Receive(record.get(), sizeof(STGpsRealtimeData)) <= 0)
                return false;
            MergeGps(std::move(record));
            SendAck(m_channel, AckKind::LowerOk);
        }
        m_gpsComplete = true;
        Log(QStringLiteral("Gps设备内存总数:") + QString::number(m_gps.size()), LogMemory);
    }
    // Runs only after a whole GPS list; true is returned whatever the tank step yields.
    DownloadTanks();
    return true;
}

void TGpsRealtimeDataServer::DownloadTanks()
{
    ChannelExchange exchange(m_channel);
    // Only DownloadGps resets LastTankCount to -1, so a direct call keeps the previous count until
    // a new one arrives.
    m_tanksComplete = false;
    Log(QStringLiteral("3.进入读取砂浆罐数据步骤"), LogNetTest);
    m_channel.SetName(QStringLiteral("砂浆罐"));
    bool ok = SendCode(m_channel, CmdDownloadTanks);
    Log(QStringLiteral("读砂浆罐数据命令:") + BoolText(ok), LogNetTest);
    if (!ok)
        return;
    ok = SendId10(m_channel, LoginInfo().StationId);
    Log(QStringLiteral("发送砂浆站点ID:") + StationIdNote(ok), LogNetTest);
    if (!ok)
        return;
    qint32 count = 0;
    if (!ReceiveValue(m_channel, count))
        return;
    PostDownloadProgress(0, 0);
    Log(QStringLiteral("服务器返回砂浆罐个数:") + QString::number(count), LogNetTest);
    m_lastTankCount = count;
    if (count < 0 || count > MaxUnits) {
        ReopenAfterBadCount(m_channel, count);
        return;
    }
    m_channel.ExtendExchangeDeadline(TSocketClientTool::RecordAllowanceMs(count, sizeof(STTankInfo)));
    for (qint32 i = 0; i < count; ++i) {
        // lParam 2 marks tank progress, packed like the GPS progress.
        PostDownloadProgress(qint64(count) * 65536 + i + 1, 2);
        auto record = std::make_unique<STTankInfo>();
        // On a failed read, tanks merged so far stay and TanksComplete stays false.
        if (m_channel.Receive(record.get(), sizeof(STTankInfo)) <= 0)
            return;
        MergeTank(std::move(record));
        SendAck(m_channel, AckKind::LowerOk);
    }
    m_tanksComplete = true;
    Log(QStringLiteral("砂浆罐内存数据总数:") + QString::number(m_tanks.size()), LogMemory);
}

qint32 TGpsRealtimeDataServer::QueryStationSize()
{
    ChannelExchange exchange(m_channel);
    // Send results are not checked; the reply is read anyway, 0 when nothing came back.
    SendCode(m_channel, CmdStationSize);
    SendId10(m_channel, LoginInfo().StationId);
    return ReceiveInt32(m_channel, 0);
}

STGpsRealtimeData TGpsRealtimeDataServer::ReadRealtime(const QString &gpsId)
{
    ChannelExchange exchange(m_channel);
    // Zeroed first, and the ReceiveValue result is ignored, so a missing reply returns zeros.
    STGpsRealtimeData record{};
    SendCode(m_channel, CmdQueryGps);
    SendId10(m_channel, gpsId);
    ReceiveValue(m_channel, record);
    return record;
}

STGpsRealtimeData *TGpsRealtimeDataServer::FindGps(const QString &gpsId) const
{
    // Same trimming as the stored keys, so " AB12 " finds "AB12".
    const auto it = m_gps.find(GpsMapKey(gpsId));
    return it == m_gps.end() ? nullptr : it->second.get();
}

STTankInfo *TGpsRealtimeDataServer::FindTank(const QString &gpsId) const
{
    const auto it = m_tanks.find(GpsMapKey(gpsId));
    return it == m_tanks.end() ? nullptr : it->second.get();
}

void TGpsRealtimeDataServer::ClearData()
{
    // Frees every record; pointers taken earlier by CopyMaps, FindGps or FindTank point into them
    // and must not be used afterwards.
    m_gps.clear();
    m_tanks.clear();
}

void TGpsRealtimeDataServer::CopyMaps(TGpsMapCopy &gpsCopy, TTankMapCopy &tankCopy, bool convert)
{
    gpsCopy.clear();
    tankCopy.clear();
    for (const auto &[key, record] : m_gps)
        gpsCopy.emplace_hint(gpsCopy.end(), key, record.get());
    for (const auto &[key, record] : m_tanks)
        tankCopy.emplace_hint(tankCopy.end(), key, record.get());
    if (convert)
        ConvertPositions();
}

void TGpsRealtimeDataServer::ConvertPositions()
{
    // Cleared first, so the pending list holds only this pass's positions.
    m_coord.ClearLists();
    for (const auto &[key, record] : m_gps) {
        const STCoord raw{GetTrimmed(record->longitude), GetTrimmed(record->latitude)};
        // Cached positions are skipped, so repeated passes convert only positions not seen before.
        if (!m_coord.IsCached(raw))
            m_coord.AddPending(raw);
    }
    m_coord.ConvertPending();
}

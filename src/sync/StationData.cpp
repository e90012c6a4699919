/*
 * Owns the site and device access objects and drives one full download under DownloadLock: sites,
 * then GPS units and tanks, then the station size, then position conversion. It also passes cancel
 * and clear on to both, and reports whether every list came back empty.
 */
#include "sync/StationData.h"

#include "net/ServerAddress.h"
#include "platform/Log.h"
#include "session/Session.h"

#include <QMutexLocker>

TStationData::TStationData()
    : TStationData(ServerHost(), ServerPort(), ServerConfig().MapServiceHost, ServerConfig().MapServiceKey)
{}

TStationData::TStationData(const QString &host, quint16 port, const QString &mapServiceHost,
                           const QString &mapServiceKey)
    : TStationData(std::make_unique<TConstructionServer>(host, port),
                   std::make_unique<TGpsRealtimeDataServer>(host, port, mapServiceHost, mapServiceKey))
{}

TStationData::TStationData(std::unique_ptr<TConstructionServer> siteServer,
                           std::unique_ptr<TGpsRealtimeDataServer> gpsServer)
    : m_siteServer(std::move(siteServer)), m_gpsServer(std::move(gpsServer))
{}

TStationData::~TStationData() = default;

void TStationData::Download(const QString &stationId)
{
    // Logged before the lock, so it appears even while another download holds it.
    Log(QStringLiteral("开始下载数据..."), LogNetTest);
    QMutexLocker lock(&DownloadLock());
    // Checked after taking the lock, so a download waiting on the lock sees the setting as it
    // stands when its turn comes.
    if (!Session().AutoUpdate)
        return;
    m_siteServer->DownloadSites(stationId);
    m_gpsServer->DownloadGps();
    // Stored even when the earlier steps failed; 0 when nothing came back.
    m_stationSize = m_gpsServer->QueryStationSize();
    // Converted here, off the GUI thread, so the tree passes only read the cache.
    m_gpsServer->ConvertPositions();
}

void TStationData::CancelExchanges()
{
    m_siteServer->Channel().Cancel();
    m_gpsServer->Channel().Cancel();
}

void TStationData::Clear()
{
    m_siteServer->ClearSites();
    m_gpsServer->ClearData();
}

bool TStationData::ListsCameBackEmpty() const
{
    // Only counts of exactly 0 qualify; -1, meaning no count arrived, does not, so a dropped
    // connection is not read as empty lists.
    return m_siteServer->LastCount() == 0 && m_gpsServer->LastGpsCount() == 0 && m_gpsServer->LastTankCount() == 0;
}

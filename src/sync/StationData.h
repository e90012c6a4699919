#pragma once
// The station's downloaded data and the two channels that bring it: the site list, the GPS and tank maps
// and the station size. The data cycle downloads into it on a worker; the tree reads it on the GUI thread.
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"

#include <QString>
#include <atomic>
#include <memory>

class TStationData
{
public:
    // Both channels connect to ServerHost():ServerPort(); the map service comes from ServerConfig().
    TStationData();
    TStationData(const QString &host, quint16 port, const QString &mapServiceHost, const QString &mapServiceKey);
    // Takes the two access objects (tests give them channels of their own).
    TStationData(std::unique_ptr<TConstructionServer> siteServer, std::unique_ptr<TGpsRealtimeDataServer> gpsServer);
    ~TStationData();
    TStationData(const TStationData &) = delete;
    TStationData &operator=(const TStationData &) = delete;

    // Sites, GPS units, tanks and the station size, merged into the containers; takes DownloadLock.
    // Skipped while automatic updates are off. Any thread.
    void Download(const QString &stationId);

    TConstructionServer &SiteServer() { return *m_siteServer; }
    TGpsRealtimeDataServer &GpsServer() { return *m_gpsServer; }
    TSiteList &Sites() { return m_siteServer->Sites(); }
    int StationSize() const { return m_stationSize; }
    bool ChannelsConnected() { return m_siteServer->Channel().IsConnected() && m_gpsServer->Channel().IsConnected(); }
    // Ends a running exchange on either channel at once.
    void CancelExchanges();
    // Forgets every site, GPS unit and tank (the records go with them).
    void Clear();
    // Every list of the last download came back empty.
    bool ListsCameBackEmpty() const;

private:
    std::unique_ptr<TConstructionServer> m_siteServer;
    std::unique_ptr<TGpsRealtimeDataServer> m_gpsServer;
    std::atomic<int> m_stationSize{0};
};

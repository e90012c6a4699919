#pragma once
#include <atomic>
// The site channel: the site download and the single site requests, and the site list they fill.
#include "net/Records.h"
#include "net/TSocketClientTool.h"
#include "sync/SiteList.h"

#include <QString>

class TConstructionServer
{
public:
    // Connects to ServerHost():ServerPort().
    TConstructionServer();
    TConstructionServer(const QString &host, quint16 port);
    ~TConstructionServer();

    TSocketClientTool &Channel() { return m_channel; }
    TSiteList &Sites() { return m_sites; }

    // 9840: merges every received site into the site list.
    void DownloadSites(const QString &stationId);
    // The site count the last download received; -1 when none arrived.
    qint32 LastCount() const { return m_lastCount; }
    // Whether the last site download received its count and every record it announced.
    bool SitesComplete() const { return m_sitesComplete; }
    // Inserts a new data ID, refreshes a held one in place (its address stays), drops data ID 0.
    // Returns the site node record, or nullptr when the record was dropped.
    SingleNode *MergeSite(std::unique_ptr<SiteRecord> record);

    qint32 CreateSite(const SiteRecord &record); // 9841: the new site ID, -1 when nothing came back
    bool UpdateSite(const SiteRecord &record);   // 9842: reply > 0
    qint32 DeleteSiteOnServer(qint32 dataId);    // 9822: the reply, 0 when nothing came back
    void ClearSites() { m_sites.Clear(); }

private:
    TSocketClientTool m_channel;
    std::atomic<qint32> m_lastCount{-1};
    TSiteList m_sites;
    bool m_sitesComplete = false;
};

#pragma once
// The station tree: root, one node per site, the catch-all "未分配工地", one node per tank. Decides
// every tank's state, icon and map marker, offers alarms and keeps the online/offline counts.
// Runs on the GUI thread, except DownloadStationData (download worker).
#include "map/MapBridge.h"
#include "map/TBDCoord.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "tree/SingleNode.h"
#include "tree/TankAlarmSink.h"
#include "tree/TreeNodeOperatorUnit.h"

#include <QIcon>
#include <QObject>
#include <QStandardItem>
#include <QStandardItemModel>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TTreeManage : public QObject
{
    Q_OBJECT
public:
    enum NodeRole : int {
        ImageIndexRole = Qt::UserRole + 1, // int: tree image 0..23
        NodeDataRole,                      // quintptr: SingleNode *, none on the root and "未分配工地"
    };
    static constexpr int StationImage = 0;
    static constexpr int SiteImage = 7;
    static constexpr int UnassignedImage = 8;

    // Both channels connect to ServerHost():ServerPort(); the map service comes from the settings.
    // The model is not owned.
    explicit TTreeManage(QStandardItemModel *model, QObject *parent = nullptr);
    TTreeManage(QStandardItemModel *model, const QString &host, quint16 port, const QString &mapServiceHost,
                const QString &mapServiceKey, QObject *parent = nullptr);
    // Takes the two access objects (tests give them channels of their own).
    TTreeManage(QStandardItemModel *model, std::unique_ptr<TConstructionServer> siteServer,
                std::unique_ptr<TGpsRealtimeDataServer> gpsServer, QObject *parent = nullptr);
    ~TTreeManage() override;

    QStandardItem *AddRootNode(const QString &stationName);
    QStandardItem *AddChildNode(const QString &text, QStandardItem *parent, int imageIndex, SingleNode *data);

    void DownloadStationData(const QString &stationId); // worker thread, takes DownloadLock
    void BuildTree();                                   // no lock; after the first download
    void UpdateTree();                                  // takes DownloadLock
    void UpdateSites();
    void UpdateTanks();
    void RecountTree();
    // Evaluates one tank, sends its marker and alarm offer; returns the tree image.
    int PublishTank(SingleNode *n);
    void RemoveMarker(const QString &label);
    // Deletes the site on the server and moves its tanks under "未分配工地".
    bool DeleteSite(QStandardItem *siteNode);
    // After the server deleted the site: its tanks move under "未分配工地" with their markers sent again.
    void ReleaseSiteTanks(QStandardItem *siteNode);
    // Removes the site node from the tree, SiteNodes and the site list (freeing its records).
    void ForgetSite(QStandardItem *siteNode);
    // Empties the tree model and every collection; AddRootNode and BuildTree start again.
    void ResetData();
    STCoord ConvertPosition(const QString &lng, const QString &lat) const;
    STGpsRealtimeData FetchRealtime(const QString &gpsId);

    QStandardItemModel *Model() const { return m_model; }
    QStandardItem *RootNode() const { return m_root; }
    QStandardItem *UnassignedNode() const { return m_unassigned; }
    TConstructionServer &SiteServer() { return *m_siteServer; }
    TGpsRealtimeDataServer &GpsServer() { return *m_gpsServer; }
    TSiteList &SiteCollection() { return m_siteServer->Sites(); }
    TTreeNodeOperator &NodeOperator() { return m_nodeOperator; }
    const std::map<qint32, QStandardItem *> &SiteNodes() const { return m_siteNodes; }
    const std::map<QByteArray, QStandardItem *> &TankNodes() const { return m_tankNodes; }
    QStandardItem *FindTankNode(const QString &gpsId) const;
    int OnlineCount() const { return m_onlineCount; }
    int OfflineCount() const { return m_offlineCount; }
    int StationSize() const { return m_stationSize; }
    QString InfoText() const { return m_infoText; }

    void SetMap(IMapBridge *map) { m_map = map; }
    IMapBridge *Map() const { return m_map; }
    void SetWarnManager(ITankAlarmSink *sink) { m_warn = sink; }
    // Day number of "now"; replaceable for tests.
    void SetClock(std::function<double()> now) { m_now = std::move(now); }
    double Now() const { return m_now(); }
    // Gives the nodes a decoration for their image index as well.
    void SetIconProvider(std::function<QIcon(int)> provider) { m_iconProvider = std::move(provider); }

    static SingleNode *NodeData(const QStandardItem *item);
    static int ImageIndex(const QStandardItem *item);
    void SetImage(QStandardItem *item, int imageIndex) const;
    // Trimmed tank name, or the trimmed GPS ID when the name is empty.
    static QString DisplayName(const SingleNode &n);
    // display name + "(" + weight + "kg)", or display name + "(欠费停机)" for state 5.
    static QString TankText(const SingleNode &n);
    // Trimmed site name, or "未分配工地".
    static QString SitePart(const SingleNode &n);
    qint64 SecondsSinceData(const SingleNode &n) const;

signals:
    void InfoTextChanged(const QString &text);
    // New nodes were added; the view expands everything.
    void ExpandRequested();

private:
    SingleNode *NewTankNode(SiteRecord *site, STGpsRealtimeData *gps, STTankInfo *tank);
    void SetUnassignedText();
    void SetInfoText();
    void MaybeProcessEvents();
    void MoveToUnassigned(QStandardItem *siteNode, bool removeMarkers);

    QStandardItemModel *m_model;
    std::unique_ptr<TConstructionServer> m_siteServer;
    std::unique_ptr<TGpsRealtimeDataServer> m_gpsServer;
    TTreeNodeOperator m_nodeOperator;
    QStandardItem *m_root = nullptr;
    QStandardItem *m_unassigned = nullptr;
    IMapBridge *m_map = nullptr;
    ITankAlarmSink *m_warn = nullptr;
    std::map<qint32, QStandardItem *> m_siteNodes;
    std::map<QByteArray, QStandardItem *> m_tankNodes;
    std::vector<std::unique_ptr<SingleNode>> m_tankData;
    int m_onlineCount = 0;
    int m_offlineCount = 0;
    std::atomic<int> m_stationSize{0};
    QString m_infoText;
    std::function<double()> m_now;
    std::function<QIcon(int)> m_iconProvider;
    bool m_busy = false;
    qint64 m_lastEvents = 0;
};

#pragma once
// The station tree: root, one node per site, the catch-all "未分配工地", one node per tank. Decides
// every tank's state, icon and map marker, offers alarms and keeps the online/offline counts. Shows the
// station data it is given; the downloads and every other exchange belong to the station data's owner.
// GUI thread only.
#include "map/MapBridge.h"
#include "map/TBDCoord.h"
#include "station/StationModel.h"
#include "sync/StationData.h"
#include "tree/SingleNode.h"
#include "tree/TankAlarmSink.h"
#include "tree/TreeNodeOperatorUnit.h"

#include <QIcon>
#include <QObject>
#include <QStandardItem>
#include <QStandardItemModel>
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
        GpsIdRole,                         // QString: the tank's GPS ID, on tank nodes
    };
    static constexpr int StationImage = 0;
    static constexpr int SiteImage = 7;
    static constexpr int UnassignedImage = 8;

    // Neither the item model, the data nor the station model is owned; all outlive the tree. The tree
    // applies each download to the station model and shows what it holds.
    TTreeManage(QStandardItemModel *model, TStationData &data, TStationModel &station, QObject *parent = nullptr);
    ~TTreeManage() override;

    QStandardItem *AddRootNode(const QString &stationName);
    QStandardItem *AddChildNode(const QString &text, QStandardItem *parent, int imageIndex, SingleNode *data);

    // After the first download, while no download runs: no lock.
    void BuildTree();
    // After a periodic download; takes DownloadLock (site tasks write the same records on workers).
    void UpdateTree();
    void UpdateSites();
    void UpdateTanks();
    void RecountTree();
    // Takes the node's records into the station model (a flow may have just changed them), sends the
    // tank's marker and alarm offer; returns the tree image.
    int PublishTank(SingleNode *n);
    void RemoveMarker(const QString &label);
    // Removes the marker under the label the page last got for this tank; nothing when none was sent.
    void RemoveTankMarker(const QString &gpsId);
    // The label the page last got for this tank, empty when none.
    QString SentLabel(const QString &gpsId) const;
    // Re-evaluates an existing tank node when it came online, went offline or its label (name, weight,
    // service state) changed since the node last showed it.
    void RefreshTankNode(SingleNode *n, QStandardItem *node);
    // After the server deleted the site: its tanks move under "未分配工地" with their markers sent again.
    void ReleaseSiteTanks(QStandardItem *siteNode);
    // Removes the site node from the tree, SiteNodes and the site list (freeing its records).
    void ForgetSite(QStandardItem *siteNode);
    // Empties the tree model and every collection; AddRootNode and BuildTree start again.
    void ResetData();
    STCoord ConvertPosition(const QString &lng, const QString &lat) const;

    QStandardItemModel *Model() const { return m_model; }
    QStandardItem *RootNode() const { return m_root; }
    QStandardItem *UnassignedNode() const { return m_unassigned; }
    TStationData &Data() const { return m_data; }
    TStationModel &Station() const { return m_station; }
    TSiteList &SiteCollection() { return m_data.Sites(); }
    const std::map<qint32, QStandardItem *> &SiteNodes() const { return m_siteNodes; }
    const std::map<QByteArray, QStandardItem *> &TankNodes() const { return m_tankNodes; }
    QStandardItem *FindTankNode(const QString &gpsId) const;
    int OnlineCount() const { return m_onlineCount; }
    int OfflineCount() const { return m_offlineCount; }
    QString InfoText() const { return m_infoText; }

    void SetMap(IMapBridge *map) { m_map = map; }
    IMapBridge *Map() const { return m_map; }
    void SetWarnManager(ITankAlarmSink *sink) { m_warn = sink; }
    // Whether the device channel is up, which the icons show; the channel's own state unless set.
    void SetDeviceChannelState(std::function<bool()> up) { m_deviceChannelUp = std::move(up); }
    // Gives the nodes a decoration for their image index as well.
    void SetIconProvider(std::function<QIcon(int)> provider) { m_iconProvider = std::move(provider); }

    static SingleNode *NodeData(const QStandardItem *item);
    static int ImageIndex(const QStandardItem *item);
    void SetImage(QStandardItem *item, int imageIndex) const;
    // Trimmed tank name, or the trimmed GPS ID when the name is empty.
    static QString DisplayName(const SingleNode &n);
    // The tank's label (TStationTank::Label) from the node's records.
    static QString TankText(const SingleNode &n);
    // The GPS ID of a tank node, empty for any other node.
    static QString GpsIdOf(const QStandardItem *item);
    // Trimmed site name, or "未分配工地".
    static QString SitePart(const SingleNode &n);
    qint64 SecondsSinceData(const SingleNode &n) const;

signals:
    void InfoTextChanged(const QString &text);
    // Tank i (1-based) of total was placed by BuildTree or visited by UpdateTree.
    void BuildProgress(qint64 i, qint64 total);
    void UpdateProgress(qint64 i, qint64 total);
    // New nodes were added; the view expands everything.
    void ExpandRequested();

private:
    SingleNode *NewTankNode(SiteRecord *site, STGpsRealtimeData *gps, STTankInfo *tank);
    int PublishModelTank(const TStationTank &tank, const SiteRecord *site);
    std::vector<TTankRecords> RecordsOf(const TGpsMapCopy &gps, const TTankMapCopy &tanks) const;
    std::vector<const SiteRecord *> SiteRecords();
    QStandardItem *AddTankNode(SingleNode *n, QStandardItem *parent, int imageIndex);
    void SetUnassignedText();
    void SetInfoText();
    bool DeviceChannelUp() const;
    void MoveToUnassigned(QStandardItem *siteNode, bool removeMarkers);

    QStandardItemModel *m_model;
    TStationData &m_data;
    TStationModel &m_station;
    std::map<QString, QString> m_sentLabels; // GPS ID -> the label the page has its marker under
    QStandardItem *m_root = nullptr;
    QStandardItem *m_unassigned = nullptr;
    IMapBridge *m_map = nullptr;
    ITankAlarmSink *m_warn = nullptr;
    std::map<qint32, QStandardItem *> m_siteNodes;
    std::map<QByteArray, QStandardItem *> m_tankNodes;
    std::vector<std::unique_ptr<SingleNode>> m_tankData;
    int m_onlineCount = 0;
    int m_offlineCount = 0;
    QString m_infoText;
    std::function<bool()> m_deviceChannelUp;
    std::function<QIcon(int)> m_iconProvider;
};

/*
 * Builds and keeps up the station tree in a QStandardItemModel: one root, a node per site, an
 * unassigned group last, and tank nodes under them, each item pointing at its SingleNode through
 * NodeDataRole. BuildTree makes the whole tree once; UpdateTree later merges fresh downloads into
 * the existing nodes and adds new units to the unassigned group. The station model is fed the
 * downloaded records before any node is labelled, so labels, icons and map markers come from its
 * tanks. m_tankNodes, m_siteNodes, m_tankData (which owns the tank nodes) and m_sentLabels are
 * shared by all these paths and are emptied together by ResetData.
 */
#include "tree/TTreeViewManageUnit.h"

#include "net/DayNumber.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "tree/MarkerLabel.h"
#include "station/ServiceState.h"
#include "station/TankState.h"

#include <QMutexLocker>
#include <cstring>
#include <unordered_map>

namespace {
// One static text, so BuildTree's last loop can find the unassigned node by comparing its text
// before the count is appended.
const QString &UnassignedText()
{
    static const QString text = QStringLiteral("未分配工地");
    return text;
}

// WithCount("A", 3) gives "A[3]".
QString WithCount(const QString &text, int count)
{
    return text + QLatin1Char('[') + QString::number(count) + QLatin1Char(']');
}

// Takes the char array by reference so GetTrimmed sees the field with its size; a name of blanks
// only counts as empty.
template <size_t N> bool TrimmedEmpty(const char (&field)[N])
{
    return GetTrimmed(field).isEmpty();
}

} // namespace

TTreeManage::TTreeManage(QStandardItemModel *model, TStationData &data, TStationModel &station, QObject *parent)
    : QObject(parent), m_model(model), m_data(data), m_station(station)
{
    // The lambdas capture this, which is why the destructor hands the station model empty
    // functions.
    m_station.SetPositionLookup([this](const QString &lng, const QString &lat) {
        const STCoord at = ConvertPosition(lng, lat);
        return std::make_pair(at.Lng, at.Lat);
    });
    m_station.SetDeviceChannelState([this] { return DeviceChannelUp(); });
}

TTreeManage::~TTreeManage()
{
    // The station model outlives the tree; what it asks the tree goes with it.
    m_station.SetPositionLookup({});
    m_station.SetDeviceChannelState({});
}

// The pointer is stored as a plain integer, not owned by the item; items with no NodeDataRole
// (root, unassigned group) give 0 and so null.
SingleNode *TTreeManage::NodeData(const QStandardItem *item)
{
    return item ? reinterpret_cast<SingleNode *>(item->data(NodeDataRole).value<quintptr>()) : nullptr;
}

int TTreeManage::ImageIndex(const QStandardItem *item)
{
    return item ? item->data(ImageIndexRole).toInt() : 0;
}

void TTreeManage::SetImage(QStandardItem *item, int imageIndex) const
{
    // The number is kept even without an icon provider, because RefreshTankNode and IsOfflineIcon
    // read it back from the item.
    item->setData(imageIndex, ImageIndexRole);
    if (m_iconProvider)
        item->setData(m_iconProvider(imageIndex), Qt::DecorationRole);
}

QString TTreeManage::DisplayName(const SingleNode &n)
{
    const QString name = n.Tank ? GetTrimmed(n.Tank->tankName) : QString();
    if (!name.isEmpty())
        return name;
    // A blank tank name falls back to the tank record's GPS ID, then to the realtime record's.
    return n.Tank ? GetTrimmed(n.Tank->gpsId) : n.Realtime ? GetTrimmed(n.Realtime->gpsId) : QString();
}

QString TTreeManage::TankText(const SingleNode &n)
{
    TStationTank tank;
    tank.DecodeRecords(n.Realtime, n.Tank);
    return tank.Label();
}

QString TTreeManage::GpsIdOf(const QStandardItem *item)
{
    return item ? item->data(GpsIdRole).toString() : QString();
}

QString TTreeManage::SitePart(const SingleNode &n)
{
    return n.Site ? GetTrimmed(n.Site->siteName) : UnassignedText();
}

qint64 TTreeManage::SecondsSinceData(const SingleNode &n) const
{
    const double now = NowDayNumber();
    // A node without a realtime record is measured from day number 0.
    return n.Realtime ? SecondsBetween(now, n.Realtime->dataTime) : SecondsBetween(now, 0);
}

bool TTreeManage::DeviceChannelUp() const
{
    // An injected check takes precedence; otherwise the GPS server channel's own state is used.
    return m_deviceChannelUp ? m_deviceChannelUp() : m_data.GpsServer().Channel().IsConnected();
}

QStandardItem *TTreeManage::FindTankNode(const QString &gpsId) const
{
    // m_tankNodes is keyed by the download maps' keys, so a plain GPS ID is passed through
    // GpsMapKey first.
    const auto it = m_tankNodes.find(GpsMapKey(gpsId));
    return it == m_tankNodes.end() ? nullptr : it->second;
}

QStandardItem *TTreeManage::AddRootNode(const QString &stationName)
{
    // Called only while m_root is null; a second call would append another root.
    m_root = new QStandardItem(stationName);
    m_root->setEditable(false);
    SetImage(m_root, StationImage);
    m_model->invisibleRootItem()->appendRow(m_root);
    return m_root;
}

QStandardItem *TTreeManage::AddChildNode(const QString &text, QStandardItem *parent, int imageIndex, SingleNode *data)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    SetImage(item, imageIndex);
    if (data)
        item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(data)), NodeDataRole);
    // GpsIdRole is set only for tank nodes, preferring the tank record's ID over the realtime one.
    if (data && data->Kind == TankNodeKind && (data->Tank || data->Realtime))
        item->setData(data->Tank ? GetTrimmed(data->Tank->gpsId) : GetTrimmed(data->Realtime->gpsId), GpsIdRole);
    parent->appendRow(item);
    return item;
}

QStandardItem *TTreeManage::AddTankNode(SingleNode *n, QStandardItem *parent, int imageIndex)
{
    const TStationTank *tank = n->Tank ? m_station.Tank(GetTrimmed(n->Tank->gpsId)) : nullptr;
    // The model's label is used when the model knows the tank; otherwise the label is decoded from
    // the node's own records.
    return AddChildNode(tank ? tank->Label() : TankText(*n), parent, imageIndex, n);
}

std::vector<TTankRecords> TTreeManage::RecordsOf(const TGpsMapCopy &gps, const TTankMapCopy &tanks) const
{
    std::vector<TTankRecords> out;
    out.reserve(gps.size());
    // Only keys present in both maps are paired; a realtime entry without tank info is left out.
    for (const auto &[key, realtime] : gps) {
        const auto tank = tanks.find(key);
        if (tank != tanks.end())
            out.push_back({realtime, tank->second});
    }
    return out;
}

std::vector<const SiteRecord *> TTreeManage::SiteRecords()
{
    std::vector<const SiteRecord *> out;
    for (SingleNode *site : SiteCollection().Nodes())
        if (site->Site)
            out.push_back(site->Site);
    return out;
}

SingleNode *TTreeManage::NewTankNode(SiteRecord *site, STGpsRealtimeData *gps, STTankInfo *tank)
{
    auto node = std::make_unique<SingleNode>();
    node->Kind = TankNodeKind;
    node->Site = site;
    node->Realtime = gps;
    node->Tank = tank;
    // The vector holds unique_ptrs, so growing it never moves a node and the pointers kept in
    // items stay valid until ResetData.
    m_tankData.push_back(std::move(node));
    return m_tankData.back().get();
}

void TTreeManage::BuildTree()
{
    if (!m_root)
        AddRootNode(Session().StationName);
    // The first site node with a given site ID takes its tanks.
    std::unordered_map<qint32, QStandardItem *> firstSite;
    // With two sites sharing ID 7, both get nodes, firstSite keeps the first for tanks and
    // m_siteNodes ends up with the second.
    for (SingleNode *site : SiteCollection().Nodes()) {
        QStandardItem *item = AddChildNode(GetText(site->Site->siteName), m_root, SiteImage, site);
        m_siteNodes[site->Site->siteId] = item;
        firstSite.try_emplace(site->Site->siteId, item);
    }
    m_unassigned = AddChildNode(UnassignedText(), m_root, UnassignedImage, nullptr);

    TGpsMapCopy gps;
    TTankMapCopy tanks;
    m_data.GpsServer().CopyMaps(gps, tanks, false);
    // Apply runs before the loop so that m_station.Tank below finds each tank's model entry.
    m_station.Apply(RecordsOf(gps, tanks), SiteRecords());
    const qint64 total = qint64(gps.size());
    qint64 i = 0;
    for (const auto &[key, realtime] : gps) {
        // Progress counts every GPS entry, including those skipped for lacking tank info.
        emit BuildProgress(++i, total);
        const auto tank = tanks.find(key);
        if (tank == tanks.end())
            continue;
        QStandardItem *parent = m_unassigned;
        SiteRecord *site = nullptr;
        // A site ID below 1 or one with no site node leaves the tank unassigned with a null Site.
        if (tank->second->siteId >= 1) {
            const auto found = firstSite.find(tank->second->siteId);
            if (found != firstSite.end()) {
                parent = found->second;
                site = NodeData(parent)->Site;
            }
        }
        SingleNode *n = NewTankNode(site, realtime, tank->second);
        const TStationTank *t = m_station.Tank(GetTrimmed(tank->second->gpsId));
        // Icon 0 and no marker when the model has no entry for the tank.
        const int image = t ? PublishModelTank(*t, n->Site) : 0;
        m_tankNodes[key] = AddTankNode(n, parent, image);
    }
    RecountTree();
    for (int row = 0; row < m_root->rowCount(); ++row) {
        QStandardItem *child = m_root->child(row);
        // Site nodes carry node data, so a site whose name equals the unassigned text is not
        // matched here.
        if (child->text() == UnassignedText() && !NodeData(child))
            child->setText(WithCount(UnassignedText(), child->rowCount()));
    }
    SetInfoText();
    emit ExpandRequested();
}

void TTreeManage::RecountTree()
{
    m_onlineCount = 0;
    m_offlineCount = 0;
    // Only tank nodes count; 150 s since data gives 150/60 = 2, which counts as online.
    auto countChildren = [this](QStandardItem *parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            const SingleNode *n = NodeData(parent->child(row));
            if (!n || n->Kind != TankNodeKind)
                continue;
            // Three minutes here, while the state text and the icons go offline after two.
            if (SecondsSinceData(*n) / 60 < 3)
                ++m_onlineCount;
            else
                ++m_offlineCount;
        }
    };
    // Only items held in m_siteNodes are relabelled and counted, plus the unassigned group below.
    for (const auto &[siteId, item] : m_siteNodes) {
        const SingleNode *n = NodeData(item);
        if (n && n->Kind == SiteNodeKind && n->Site)
            item->setText(WithCount(GetText(n->Site->siteName), item->rowCount()));
        countChildren(item);
    }
    if (m_unassigned)
        countChildren(m_unassigned);
}

void TTreeManage::SetUnassignedText()
{
    if (m_unassigned)
        m_unassigned->setText(WithCount(UnassignedText(), m_unassigned->rowCount()));
}

void TTreeManage::SetInfoText()
{
    // Each %3d pads its number to three places, for example "  5".
    m_infoText = QString::asprintf("信息:一共有GPS%3d个,在线%3d个,离线%3d个", m_onlineCount + m_offlineCount,
                                   m_onlineCount, m_offlineCount);
    emit InfoTextChanged(m_infoText);
}

int TTreeManage::PublishTank(SingleNode *n)
{
    // Returns icon 0 when either record is missing.
    if (!n || !n->Realtime || !n->Tank)
        return 0;
    if (!m_station.ApplyTankRecord(*n->Tank)) {
        // A node the model has not met yet (a flow's own node, a test's): it joins the model.
        m_station.Merge({{n->Realtime, n->Tank}}, {});
    }
    // The reading is applied after the tank record, so the model's tank has both before it is
    // published.
    m_station.ApplyReading(*n->Realtime);
    const TStationTank *tank = m_station.Tank(GetTrimmed(n->Tank->gpsId));
    return tank ? PublishModelTank(*tank, n->Site) : 0;
}

int TTreeManage::PublishModelTank(const TStationTank &tank, const SiteRecord *site)
{
    // A site whose name is blank after trimming is shown like an unassigned tank.
    const bool named = site && !TrimmedEmpty(site->siteName);
    const QString sitePart = named ? GetTrimmed(site->siteName) : UnassignedText();
    STTankMarker m{};
    SetText(m.GpsId, tank.GpsId);
    // A blank tank name shows the GPS ID instead.
    SetText(m.DisplayName, tank.TankName.trimmed().isEmpty() ? tank.GpsId : tank.TankName);
    SetText(m.Lng, tank.MapLng);
    SetText(m.Lat, tank.MapLat);
    SetText(m.Weight, tank.MarkerWeightText());
    SetText(m.GpsState, tank.Online ? QStringLiteral("GPS在线") : QStringLiteral("GPS离线"));
    m.FirstOnline = tank.FirstPowerOn;
    m.ServiceExpiry = tank.Expiry;
    m.DataTime = tank.DataTime;
    m.Status = tank.Status;
    SetText(m.ServiceState, tank.ServiceText);
    SetText(m.IconFile, tank.Icon.IconFile);
    if (named)
        SetBytes(m.SiteName, GetBytes(site->siteName));
    else
        SetText(m.SiteName, UnassignedText());
    SetText(m.Material, tank.Material);
    SetText(m.Grade, tank.MaterialGrade);

    // Each publish, including every refresh, offers one alarm when a warn sink is set; the kind
    // follows the tank's icon.
    if (m_warn) {
        STTankAlarmOffer offer;
        offer.Kind = qint8(AlarmKindForImage(tank.Icon.ImageIndex));
        offer.GpsId = ToGbk(tank.GpsId);
        offer.TankName = ToGbk(tank.TankName);
        offer.Time = NowDayNumber();
        m_warn->AddWarnMessage(offer);
    }
    // The label is recorded before sending, so RemoveTankMarker can later delete the marker by
    // exactly this text.
    m_sentLabels[tank.GpsId] = MarkerLabel(sitePart, tank.Label());
    if (m_map)
        m_map->tanks(m);
    return tank.Icon.ImageIndex;
}

void TTreeManage::RemoveMarker(const QString &label)
{
    if (m_map)
        m_map->deletePoint(label);
}

void TTreeManage::RemoveTankMarker(const QString &gpsId)
{
    // An unknown GPS ID does nothing; a known one has its entry erased before the marker is
    // removed.
    const auto it = m_sentLabels.find(gpsId.trimmed());
    if (it == m_sentLabels.end())
        return;
    const QString label = it->second;
    m_sentLabels.erase(it);
    RemoveMarker(label);
}

QString TTreeManage::SentLabel(const QString &gpsId) const
{
    const auto it = m_sentLabels.find(gpsId.trimmed());
    return it == m_sentLabels.end() ? QString() : it->second;
}

void TTreeManage::UpdateTree()
{
    // The download lock is held for both steps, and with AutoUpdate off nothing changes.
    QMutexLocker lock(&DownloadLock());
    if (!Session().AutoUpdate)
        return;
    UpdateSites();
    UpdateTanks();
}

void TTreeManage::UpdateSites()
{
    // Only runs once BuildTree has made the root and the unassigned group.
    if (!m_root || !m_unassigned)
        return;
    for (SingleNode *site : SiteCollection().Nodes()) {
        if (!site->Site)
            continue;
        const qint32 key = site->Site->siteId;
        const auto found = m_siteNodes.find(key);
        if (found == m_siteNodes.end()) {
            auto *item = new QStandardItem(WithCount(GetText(site->Site->siteName), 0));
            item->setEditable(false);
            SetImage(item, SiteImage);
            item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(site)), NodeDataRole);
            // Inserted at the unassigned group's row, so the group stays last.
            m_root->insertRow(m_unassigned->row(), item);
            m_siteNodes[key] = item;
            continue;
        }
        const SingleNode *held = NodeData(found->second);
        // Nothing to copy when the node already points at this record.
        if (!held || !held->Site || held->Site == site->Site)
            continue;
        // Only the four text fields are copied into the held record; its IDs and the node's
        // pointer stay as they were.
        std::memcpy(held->Site->siteName, site->Site->siteName, sizeof site->Site->siteName);
        std::memcpy(held->Site->manager, site->Site->manager, sizeof site->Site->manager);
        std::memcpy(held->Site->phone, site->Site->phone, sizeof site->Site->phone);
        std::memcpy(held->Site->remark, site->Site->remark, sizeof site->Site->remark);
    }
}

void TTreeManage::UpdateTanks()
{
    if (!m_root || !m_unassigned)
        return;
    TGpsMapCopy gps;
    TTankMapCopy tanks;
    m_data.GpsServer().CopyMaps(gps, tanks, false);
    // Merge, unlike BuildTree's Apply, adds to the model the tanks it already holds.
    m_station.Merge(RecordsOf(gps, tanks), SiteRecords());
    const qint64 total = qint64(gps.size());
    qint64 i = 0;
    bool added = false;
    for (const auto &[key, realtime] : gps) {
        emit UpdateProgress(++i, total);
        const auto tank = tanks.find(key);
        if (tank == tanks.end())
            continue;
        const auto found = m_tankNodes.find(key);
        if (found != m_tankNodes.end()) {
            QStandardItem *item = found->second;
            SingleNode *n = NodeData(item);
            // Fresh values are copied into the held records so every pointer to them stays valid.
            CopyRealtime(n->Realtime, realtime);
            CopyTankInfo(n->Tank, tank->second);
            RefreshTankNode(n, item);
            continue;
        }
        Log(QStringLiteral("合成新节点数据到未分配工地树节点上"), LogTreeNode);
        // A new unit goes under "未分配工地" whatever its site ID says, until the next full build.
        SingleNode *n = NewTankNode(nullptr, realtime, tank->second);
        const TStationTank *t = m_station.Tank(GetTrimmed(tank->second->gpsId));
        const int image = t ? PublishModelTank(*t, n->Site) : 0;
        // The unassigned group's count is set afterwards by SetUnassignedText.
        m_tankNodes[key] = AddTankNode(n, m_unassigned, image);
        added = true;
    }
    RecountTree();
    SetUnassignedText();
    SetInfoText();
    if (added)
        emit ExpandRequested();
}

void TTreeManage::MoveToUnassigned(QStandardItem *siteNode, bool removeMarkers)
{
    // Children are collected first because taking rows during the scan would shift the indices
    // still to be read.
    std::vector<QStandardItem *> moved;
    for (int row = 0; row < siteNode->rowCount(); ++row) {
        QStandardItem *child = siteNode->child(row);
        const SingleNode *n = NodeData(child);
        if (!n || n->Kind != TankNodeKind)
            continue;
        // The old marker goes before the site is cleared; PublishTank then sends it again under
        // the unassigned text.
        if (removeMarkers)
            RemoveTankMarker(GpsIdOf(child));
        moved.push_back(child);
    }
    for (QStandardItem *child : moved) {
        SingleNode *n = NodeData(child);
        n->Site = nullptr;
        if (removeMarkers)
            PublishTank(n);
        // takeRow detaches the item without deleting it, so its node data moves along.
        QList<QStandardItem *> row = siteNode->takeRow(child->row());
        m_unassigned->appendRow(row);
    }
}

void TTreeManage::ReleaseSiteTanks(QStandardItem *siteNode)
{
    const SingleNode *data = NodeData(siteNode);
    // Only site nodes with a site record qualify, and the unassigned group must exist.
    if (!data || data->Kind != SiteNodeKind || !data->Site || !m_unassigned)
        return;
    MoveToUnassigned(siteNode, true);
    SetUnassignedText();
}

void TTreeManage::ForgetSite(QStandardItem *siteNode)
{
    const SingleNode *data = NodeData(siteNode);
    if (!data || data->Kind != SiteNodeKind || !data->Site)
        return;
    // Tanks still under it would point at the freed site record.
    if (m_unassigned && siteNode->rowCount() > 0) {
        MoveToUnassigned(siteNode, false);
        SetUnassignedText();
    }
    // The IDs are read before Erase releases the record they come from.
    const qint32 siteId = data->Site->siteId;
    const qint32 dataId = data->Site->dataId;
    const auto it = m_siteNodes.find(siteId);
    // The map entry is dropped only if it points at this very item, so a later node for the same
    // ID keeps its entry.
    if (it != m_siteNodes.end() && it->second == siteNode)
        m_siteNodes.erase(it);
    if (QStandardItem *parent = siteNode->parent())
        parent->removeRow(siteNode->row());
    m_data.Sites().Erase(dataId);
}

void TTreeManage::ResetData()
{
    // Items go first, then the nodes they point at, then the downloaded data and the model; with
    // m_root null the next BuildTree makes a fresh root.
    m_model->removeRows(0, m_model->rowCount());
    m_root = nullptr;
    m_unassigned = nullptr;
    m_tankNodes.clear();
    m_siteNodes.clear();
    m_tankData.clear();
    m_sentLabels.clear();
    m_data.Clear();
    m_station.Clear();
}

STCoord TTreeManage::ConvertPosition(const QString &lng, const QString &lat) const
{
    // Control characters are trimmed from both strings before the coordinate table lookup.
    return m_data.GpsServer().Coord().Lookup({TrimControl(lng), TrimControl(lat)});
}

void TTreeManage::RefreshTankNode(SingleNode *n, QStandardItem *node)
{
    if (!n || !node || !n->Tank)
        return;
    const TStationTank *tank = m_station.Tank(GetTrimmed(n->Tank->gpsId));
    if (!tank)
        return;
    auto refresh = [&] {
        RemoveTankMarker(tank->GpsId);
        const int image = PublishModelTank(*tank, n->Site);
        node->setText(tank->Label());
        SetImage(node, image);
    };
    // Each check sees the image the one before it may have changed.
    if (tank->SecondsSinceData < 60 && IsOfflineIcon(ImageIndex(node)))
        refresh(); // came online
    if (tank->SecondsSinceData / 60 >= 2 && !IsOfflineIcon(ImageIndex(node)))
        refresh(); // went offline
    // The node shows the label it was given last; a new name, weight or state gives a new one.
    if (node->text() != tank->Label())
        refresh();
    const int image = ImageIndex(node);
    // A stored icon outside 1 to 23, such as 0 from PublishModelTank, falls back to the leading
    // number of the downloaded icon text.
    if (image < 1 || image > 23)
        SetImage(node, LeadingInteger(tank->IconNumber)); // the downloaded number
}

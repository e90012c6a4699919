/*
 * Builds the headless station used by the tree, status, plan and dispatch commands, and turns its
 * tree into JSON or text. TCliStation creates the site and device server objects and shares them
 * through TStationData with a TTreeManage that fills the owned item model and station model.
 * Download runs one initial load in a nested event loop, and Logout ends the session on both
 * channels. TreeToJson and TreeToText read the filled tree afterwards, taking tank details from
 * the station model by GPS ID. Each command builds the station after login, since the constructor
 * names the root from the session.
 */
#include "CliTree.h"

#include "net/Exchange.h"
#include "net/WireText.h"
#include "session/LoginExchange.h"
#include "session/Session.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QCoreApplication>
#include <QJsonArray>

// After changing TimeoutMs, Setup runs again with the channel's current host and port, so the
// channel is set up anew with the new wait.
void SetReplyWait(TSocketClientTool &channel, int timeoutMs)
{
    channel.TimeoutMs = timeoutMs;
    channel.Setup(channel.Host(), channel.Port());
}

TCliStation::TCliStation(const QString &host, quint16 port, const QString &mapService, const QString &mapKey,
                         int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
    // Site channel first, then the device channel: the connections open in a fixed order.
    auto siteServer = std::make_unique<TConstructionServer>(host, port);
    auto gpsServer = std::make_unique<TGpsRealtimeDataServer>(host, port, mapService, mapKey);
    Data = std::make_shared<TStationData>(std::move(siteServer), std::move(gpsServer));
    Tree = std::make_unique<TTreeManage>(&Model, *Data, Station);
    // A zero or negative value keeps each channel's own wait.
    if (timeoutMs > 0) {
        SetReplyWait(Data->SiteServer().Channel(), timeoutMs);
        SetReplyWait(Data->GpsServer().Channel(), timeoutMs);
    }
    // The root node's text is the station name from the session, or the station ID when that name
    // is empty.
    Tree->AddRootNode(Session().StationName.isEmpty() ? LoginInfo().StationId : Session().StationName);
}

TCliStation::~TCliStation() = default;

void TCliStation::Download()
{
    // The cycle lives only for this call. When InitialDataReady fires, the handler stops the scan
    // timer so no further scans run, and exit(0) ends the exec below.
    TDataCycle cycle(Data, *Tree);
    QObject::connect(&cycle, &TDataCycle::InitialDataReady, &cycle, [&] {
        cycle.ScanTimer().stop();
        QCoreApplication::exit(0);
    });
    // The load is started before exec so that its replies are handled inside the event loop;
    // Download returns only after InitialDataReady.
    cycle.StartInitialLoad();
    QCoreApplication::exec();
}

void TCliStation::Logout()
{
    // Logs out of the site channel first, then the device channel. When m_timeoutMs is 0 or less,
    // each channel's own TimeoutMs is used.
    for (TSocketClientTool *channel : {&Data->SiteServer().Channel(), &Data->GpsServer().Channel()})
        TLoginExchange::Logout(*channel, LoginInfo().LoginNumber, m_timeoutMs > 0 ? m_timeoutMs : channel->TimeoutMs);
}

namespace {
QJsonObject TankJson(const TTreeManage &tree, QStandardItem *item)
{
    QJsonObject out;
    // The tree fields are written first; a GPS ID with no tank in the station model returns only
    // gpsId, text and image.
    const QString gpsId = TTreeManage::GpsIdOf(item);
    out[QStringLiteral("gpsId")] = gpsId;
    out[QStringLiteral("text")] = item->text();
    out[QStringLiteral("image")] = TTreeManage::ImageIndex(item);
    const TStationTank *tank = tree.Station().Tank(gpsId);
    if (!tank)
        return out;
    out[QStringLiteral("name")] = tank->DisplayName();
    out[QStringLiteral("stateCode")] = tank->StateCode;
    out[QStringLiteral("serviceState")] = tank->ServiceText;
    out[QStringLiteral("weight")] = tank->MarkerWeightText();
    // One of two fixed labels, chosen by Online.
    out[QStringLiteral("gpsState")] = tank->Online ? QStringLiteral("GPS在线") : QStringLiteral("GPS离线");
    out[QStringLiteral("iconFile")] = tank->Icon.IconFile;
    out[QStringLiteral("lng")] = tank->MapLng;
    out[QStringLiteral("lat")] = tank->MapLat;
    return out;
}

QJsonObject NodeJson(const TTreeManage &tree, QStandardItem *item)
{
    QJsonObject node;
    node[QStringLiteral("text")] = item->text();
    node[QStringLiteral("image")] = TTreeManage::ImageIndex(item);
    // Only items whose node data carries a Site get name, siteId and dataId; every child row is
    // written as a tank.
    if (const SingleNode *n = TTreeManage::NodeData(item); n && n->Site) {
        node[QStringLiteral("name")] = GetTrimmed(n->Site->siteName);
        node[QStringLiteral("siteId")] = n->Site->siteId;
        node[QStringLiteral("dataId")] = n->Site->dataId;
    }
    QJsonArray tanks;
    for (int row = 0; row < item->rowCount(); ++row)
        tanks.append(TankJson(tree, item->child(row)));
    node[QStringLiteral("tanks")] = tanks;
    return node;
}
} // namespace

QJsonObject TreeToJson(TTreeManage &tree, bool countsOnly)
{
    QJsonObject out;
    // total is derived as online plus offline: 7 online and 3 offline give 10.
    out[QStringLiteral("total")] = tree.OnlineCount() + tree.OfflineCount();
    out[QStringLiteral("online")] = tree.OnlineCount();
    out[QStringLiteral("offline")] = tree.OfflineCount();
    out[QStringLiteral("stationSize")] = tree.Data().StationSize();
    out[QStringLiteral("info")] = tree.InfoText();
    // Counts and info are always written; with countsOnly, or with a tree that has no root, the
    // output stops there.
    if (countsOnly || !tree.RootNode())
        return out;
    QStandardItem *root = tree.RootNode();
    out[QStringLiteral("root")] =
        QJsonObject{{QStringLiteral("text"), root->text()}, {QStringLiteral("image"), TTreeManage::ImageIndex(root)}};
    QJsonArray sites;
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem *child = root->child(row);
        // The unassigned node goes under its own key; every other child goes into sites, in tree
        // order.
        if (child == tree.UnassignedNode())
            out[QStringLiteral("unassigned")] = NodeJson(tree, child);
        else
            sites.append(NodeJson(tree, child));
    }
    out[QStringLiteral("sites")] = sites;
    return out;
}

QString TreeToText(TTreeManage &tree, bool countsOnly)
{
    QString out;
    // The text lists the unassigned node among the sites, with sites indented two spaces and tanks
    // four. The info line follows even in counts-only mode.
    if (!countsOnly && tree.RootNode()) {
        QStandardItem *root = tree.RootNode();
        out += root->text() + QLatin1Char('\n');
        for (int row = 0; row < root->rowCount(); ++row) {
            QStandardItem *site = root->child(row);
            out += QStringLiteral("  ") + site->text() + QLatin1Char('\n');
            for (int t = 0; t < site->rowCount(); ++t) {
                const QJsonObject tank = TankJson(tree, site->child(t));
                // Each arg call fills the lowest remaining placeholders: the two-string call fills
                // %1 and %2, the int fills %3, and the last pair fills %4 and %5.
                out += QStringLiteral("    %1\t%2\t图标%3\t%4\t%5\n")
                           .arg(tank.value(QStringLiteral("text")).toString(),
                                tank.value(QStringLiteral("serviceState")).toString())
                           .arg(tank.value(QStringLiteral("image")).toInt())
                           .arg(tank.value(QStringLiteral("weight")).toString(),
                                tank.value(QStringLiteral("gpsState")).toString());
            }
        }
    }
    out += tree.InfoText() + QLatin1Char('\n');
    return out;
}

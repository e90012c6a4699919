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
    Tree = std::make_unique<TTreeManage>(&Model, *Data);
    if (timeoutMs > 0) {
        SetReplyWait(Data->SiteServer().Channel(), timeoutMs);
        SetReplyWait(Data->GpsServer().Channel(), timeoutMs);
    }
    Tree->SetMap(&Markers);
    Tree->AddRootNode(Session().StationName.isEmpty() ? LoginInfo().StationId : Session().StationName);
}

TCliStation::~TCliStation() = default;

void TCliStation::Download()
{
    TDataCycle cycle(Data, *Tree);
    QObject::connect(&cycle, &TDataCycle::InitialDataReady, &cycle, [&] {
        cycle.ScanTimer().stop();
        QCoreApplication::exit(0);
    });
    cycle.StartInitialLoad();
    QCoreApplication::exec();
}

void TCliStation::Logout()
{
    for (TSocketClientTool *channel : {&Data->SiteServer().Channel(), &Data->GpsServer().Channel()})
        TLoginExchange::Logout(*channel, LoginInfo().LoginNumber, m_timeoutMs > 0 ? m_timeoutMs : channel->TimeoutMs);
}

void TMarkerCollector::tanks(const STTankMarker &marker)
{
    Markers[GetTrimmed(marker.GpsId)] = marker;
}

namespace {
QJsonObject TankJson(QStandardItem *item, const TMarkerCollector &markers)
{
    const SingleNode *n = TTreeManage::NodeData(item);
    QJsonObject tank;
    const QString gpsId = n->Realtime ? GetTrimmed(n->Realtime->gpsId) : QString();
    tank[QStringLiteral("gpsId")] = gpsId;
    tank[QStringLiteral("text")] = item->text();
    tank[QStringLiteral("name")] = TTreeManage::DisplayName(*n);
    tank[QStringLiteral("image")] = TTreeManage::ImageIndex(item);
    tank[QStringLiteral("stateCode")] = n->Tank ? n->Tank->stateCode : 0;
    const auto marker = markers.Markers.find(gpsId);
    if (marker != markers.Markers.end()) {
        const STTankMarker &m = marker->second;
        tank[QStringLiteral("serviceState")] = GetText(m.ServiceState);
        tank[QStringLiteral("weight")] = GetText(m.Weight);
        tank[QStringLiteral("gpsState")] = GetText(m.GpsState);
        tank[QStringLiteral("iconFile")] = GetText(m.IconFile);
        tank[QStringLiteral("lng")] = GetText(m.Lng);
        tank[QStringLiteral("lat")] = GetText(m.Lat);
    }
    return tank;
}

QJsonObject NodeJson(QStandardItem *item, const TMarkerCollector &markers)
{
    QJsonObject node;
    node[QStringLiteral("text")] = item->text();
    node[QStringLiteral("image")] = TTreeManage::ImageIndex(item);
    if (const SingleNode *n = TTreeManage::NodeData(item); n && n->Site) {
        node[QStringLiteral("name")] = GetTrimmed(n->Site->siteName);
        node[QStringLiteral("siteId")] = n->Site->siteId;
        node[QStringLiteral("dataId")] = n->Site->dataId;
    }
    QJsonArray tanks;
    for (int row = 0; row < item->rowCount(); ++row)
        tanks.append(TankJson(item->child(row), markers));
    node[QStringLiteral("tanks")] = tanks;
    return node;
}
} // namespace

QJsonObject TreeToJson(TTreeManage &tree, const TMarkerCollector &markers, bool countsOnly)
{
    QJsonObject out;
    out[QStringLiteral("total")] = tree.OnlineCount() + tree.OfflineCount();
    out[QStringLiteral("online")] = tree.OnlineCount();
    out[QStringLiteral("offline")] = tree.OfflineCount();
    out[QStringLiteral("stationSize")] = tree.Data().StationSize();
    out[QStringLiteral("info")] = tree.InfoText();
    if (countsOnly || !tree.RootNode())
        return out;
    QStandardItem *root = tree.RootNode();
    out[QStringLiteral("root")] =
        QJsonObject{{QStringLiteral("text"), root->text()}, {QStringLiteral("image"), TTreeManage::ImageIndex(root)}};
    QJsonArray sites;
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem *child = root->child(row);
        if (child == tree.UnassignedNode())
            out[QStringLiteral("unassigned")] = NodeJson(child, markers);
        else
            sites.append(NodeJson(child, markers));
    }
    out[QStringLiteral("sites")] = sites;
    return out;
}

QString TreeToText(TTreeManage &tree, const TMarkerCollector &markers, bool countsOnly)
{
    QString out;
    if (!countsOnly && tree.RootNode()) {
        QStandardItem *root = tree.RootNode();
        out += root->text() + QLatin1Char('\n');
        for (int row = 0; row < root->rowCount(); ++row) {
            QStandardItem *site = root->child(row);
            out += QStringLiteral("  ") + site->text() + QLatin1Char('\n');
            for (int t = 0; t < site->rowCount(); ++t) {
                const QJsonObject tank = TankJson(site->child(t), markers);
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

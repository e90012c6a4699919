/*
 * Builds a client station tree for the site tests and records what that tree sends to the map.
 * HandTree fills the client's GPS and tank records by hand and gives the station a local listener,
 * on which nothing in the fixture ever reads or writes, so no server data can arrive. ServerTree
 * instead downloads from a running StationServerProcess that StartDemoServer has started and
 * logged into. Both attach a RecordingMap, add one root node, build, and then clear the recording,
 * so a test sees only the map calls made by the step it exercises. Sites and tanks must be added
 * before build().
 */
#pragma once
// A station tree for the site tests: either built from hand-made records on channels that never talk,
// or downloaded from a reference server with demo data. Markers go to a recording map bridge.
#include "map/MapBridge.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "platform/Now.h"
#include "platform/Settings.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "tree/TTreeViewManageUnit.h"

#include <QStandardItemModel>
#include <QStringList>
#include <QTcpServer>
#include <memory>

// Keeps every deleted label and every published tank marker in call order so tests can compare
// them; the other map calls do nothing.
struct RecordingMap : IMapBridge
{
    void clear() override {}
    void deletePoint(const QString &label) override { deleted.append(label); }
    void SetCenter(const QString &) override {}
    void CenterPoint(const QString &, const QString &, int) override {}
    void tanks(const STTankMarker &marker) override { markers.append(marker); }
    QStringList deleted;
    QList<STTankMarker> markers;
};

class HandTree
{
public:
    // The fixed day number the test clock is set to; tank ages are counted back from it.
    static constexpr double Now = 45000.5;

    HandTree()
    {
        // Port 0 lets the system pick any free port; the listener only gives the station a real
        // port to be created with.
        listener.listen(QHostAddress::LocalHost, 0);
        const QString host = QStringLiteral("127.0.0.1");
        data = std::make_unique<TStationData>(host, listener.serverPort(), QStringLiteral("127.0.0.1:1"),
                                              TServerSettings().MapServiceKey);
        tree = std::make_unique<TTreeManage>(&model, *data, station);
        tree->SetMap(&map);
        tree->AddRootNode(QStringLiteral("宁波砂浆站"));
    }
    void site(qint32 dataId, qint32 siteId, const QString &name) { velktest::MergeSite(*tree, dataId, siteId, name); }
    // A tank with its GPS unit; ageSeconds old data.
    void tank(const QString &id, const QString &name, qint32 siteId, const QString &weight, int ageSeconds = 10,
              double status = 37.0, qint32 voltage = 160)
    {
        auto g = std::make_unique<STGpsRealtimeData>();
        *g = STGpsRealtimeData{};
        SetText(g->gpsId, id);
        SetText(g->weight, weight);
        SetText(g->longitude, QStringLiteral("121.550000"));
        SetText(g->latitude, QStringLiteral("29.8700"));
        // Ages become day fractions: the default 10 seconds gives 45000.5 − 10/86400 ≈
        // 45000.499884.
        g->dataTime = Now - ageSeconds / 86400.0;
        g->status = status;
        g->voltage = voltage;
        data->GpsServer().MergeGps(std::move(g));
        auto t = std::make_unique<STTankInfo>();
        *t = STTankInfo{};
        // The tank's data ID is the numeric GPS ID, so "100001" gives 100001.
        t->dataId = id.toInt();
        SetText(t->gpsId, id);
        SetText(t->tankName, name);
        SetText(t->materialName, QStringLiteral("干混砂浆"));
        t->siteId = siteId;
        t->stateCode = 1;
        data->GpsServer().MergeTank(std::move(t));
    }
    void build()
    {
        tree->BuildTree();
        // Drops what building published, so each test's map comparisons start empty.
        map.deleted.clear();
        map.markers.clear();
    }
    QStandardItem *node(const QString &id) const { return tree->FindTankNode(id); }
    QStandardItem *siteNode(qint32 siteId) const { return tree->SiteNodes().at(siteId); }

    // Declared first, so the clock is set before the station and tree exist; members are destroyed
    // in reverse order, so tree goes before data, station, map and model, which it refers to.
    TTestClock clock{DayNumberToDateTime(Now)};
    QTcpServer listener;
    QStandardItemModel model;
    RecordingMap map;
    TStationModel station;
    std::unique_ptr<TStationData> data;
    std::unique_ptr<TTreeManage> tree;
};

// The demo station of the reference server (started once per test program, since seeding takes a
// while), logged in from this peer; each ServerTree downloads and builds a fresh client tree from it.
inline bool StartDemoServer(StationServerProcess &server)
{
    if (!server.start(QStringLiteral("demo"), {QStringLiteral("--session-timeout"), QStringLiteral("3600")}))
        return false;
    SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
    // A zero from login() counts as failure.
    return server.login() != 0;
}

class ServerTree
{
public:
    explicit ServerTree(StationServerProcess &s) : server(s) {}
    bool start()
    {
        // Sets the server address from this server's ports before the station is created and
        // downloads.
        SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
        station = std::make_unique<TStationData>(server.host(), server.protocolPort(),
                                                 QStringLiteral("127.0.0.1:%1").arg(server.geoPort()),
                                                 TServerSettings().MapServiceKey);
        tree = std::make_unique<TTreeManage>(&model, *station, stationModel);
        tree->SetMap(&map);
        tree->AddRootNode(QStringLiteral("宁波砂浆站"));
        station->Download(QStringLiteral("10001"));
        tree->BuildTree();
        map.deleted.clear();
        map.markers.clear();
        // Counts as started only when the download gave at least nine site nodes and at least one
        // tank node.
        return tree->SiteNodes().size() >= 9 && !tree->TankNodes().empty();
    }
    QStandardItem *node(const QString &id) const { return tree->FindTankNode(id); }
    SingleNode *data(const QString &id) const { return TTreeManage::NodeData(node(id)); }
    QVariant db(const QString &sql, const QVariantList &binds = {}) const { return server.dbValue(sql, binds); }

    StationServerProcess &server;
    QStandardItemModel model;
    RecordingMap map;
    TStationModel stationModel;
    std::unique_ptr<TStationData> station;
    std::unique_ptr<TTreeManage> tree;
};

/*
 * Tests for `TTreeManage`, which builds an item model with a station root, one node per known site
 * and a trailing "未分配工地" catch-all holding tank nodes. It also publishes map markers and alarm
 * offers and keeps online and offline counts. `TreeFixture` connects one tree to a
 * `QStandardItemModel`, recording map and alarm fakes, a fixed clock and a device-channel flag,
 * then adds the root node. Each test merges sites, GPS records and tank records into the station
 * data, then calls `BuildTree`, `UpdateTree`, `ReleaseSiteTanks` or `ForgetSite`. It checks node
 * placement, labels, counters and the recorded calls. A GPS record without a tank record produces
 * no node.
 */
#include "net/DayNumber.h"
#include "platform/Now.h"
#include "support/TestSupport.h"
#include "tree/TTreeViewManageUnit.h"

#include <QSignalSpy>
#include <QTest>

using namespace velktest;

namespace {
// Fixed day number for the fixture: GPS ages are subtracted from it as seconds / 86400, and alarm
// offers carry it as their time.
constexpr double FixtureDay = 45000.5; // the fixture's clock

// Keeps every deleted marker label and every published marker in call order. The other map calls
// do nothing, so tests can inspect exactly what was removed and re-added.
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

// Stores every alarm offer the tree raises, in order, so tests can check kind, ID, name and time.
struct RecordingAlarms : ITankAlarmSink
{
    void AddWarnMessage(const STTankAlarmOffer &offer) override { offers.append(offer); }
    QList<STTankAlarmOffer> offers;
};

// A tree fed directly with station data (its channels never connect), with a fixed clock.
class TreeFixture
{
public:
    // The lambda reads `deviceChannelUp` on every call, so a test can flip the flag after
    // construction and before `BuildTree`. The root node is added last, once the map and alarm
    // sink are attached.
    TreeFixture()
    {
        // The device channel counts as up, as the first download leaves it (the icons tell a broken one).
        tree->SetDeviceChannelState([this] { return deviceChannelUp; });
        tree->SetMap(&map);
        tree->SetWarnManager(&alarms);
        tree->AddRootNode(QStringLiteral("宁波砂浆站"));
    }
    // The data ID and the site ID are separate. Nodes are looked up by site ID (10 here), while
    // the data ID (5) is the other key passed to the merge.
    void site(qint32 dataId, qint32 siteId, const QString &name) { velktest::MergeSite(*tree, dataId, siteId, name); }
    TGpsRealtimeDataServer &devices() { return data.GpsServer(); }
    // The record's time is `now - ageSeconds / 86400`, so an age of 120 lands exactly two minutes
    // before the clock. A negative age puts it in the future. The return value is whatever
    // `MergeGps` keeps, which `updateRefresh` shows is the held record when the ID repeats.
    STGpsRealtimeData *gps(const QString &id, const QString &weight, int ageSeconds,
                           const QString &lng = QStringLiteral("121.550000"),
                           const QString &lat = QStringLiteral("29.8700"))
    {
        auto r = std::make_unique<STGpsRealtimeData>();
        *r = STGpsRealtimeData{};
        SetText(r->gpsId, id);
        SetText(r->weight, weight);
        SetText(r->longitude, lng);
        SetText(r->latitude, lat);
        // The status of 37.0 is the value `publishMarker` expects to see copied into the marker.
        r->dataTime = now - ageSeconds / 86400.0;
        r->status = 37.0;
        return devices().MergeGps(std::move(r));
    }
    // The state defaults to 1, the normal-service code in the icon table. A site ID that matches
    // no merged site places the tank under the catch-all node.
    STTankInfo *tank(const QString &id, const QString &name, qint32 siteId, qint32 state = 1)
    {
        auto r = std::make_unique<STTankInfo>();
        *r = STTankInfo{};
        SetText(r->gpsId, id);
        SetText(r->tankName, name);
        SetText(r->materialName, QStringLiteral("干混砂浆"));
        SetText(r->materialGrade, QStringLiteral("M10"));
        r->siteId = siteId;
        r->stateCode = state;
        return devices().MergeTank(std::move(r));
    }
    // Looks tanks up by GPS ID: `buildTexts` finds a tank merged as " 100001" under "100001".
    QStandardItem *node(const QString &id) const { return tree->FindTankNode(id); }
    QStandardItem *siteNode(qint32 siteId) const { return tree->SiteNodes().at(siteId); }

    double now = FixtureDay;
    TTestClock clock{DayNumberToDateTime(FixtureDay)};
    bool deviceChannelUp = true;
    TStationData data{QStringLiteral("127.0.0.1"), 1, QStringLiteral("127.0.0.1:1"), QStringLiteral("K")};
    QStandardItemModel model;
    RecordingMap map;
    RecordingAlarms alarms;
    TStationModel station;
    // This is declared last so that `model`, `data` and `station`, which the constructor receives,
    // already exist. In reverse order of destruction, the tree also goes first.
    std::unique_ptr<TTreeManage> tree = std::make_unique<TTreeManage>(&model, data, station);
};

} // namespace

class TestTreeManage : public QObject
{
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void buildTexts();
    void recountRule_data();
    void recountRule();
    void publishMarker();
    void markerPosition();
    void channelDownMeansOffline();
    void updateRefresh_data();
    void updateRefresh();
    void updatePlacesNewUnitsUnassigned();
    void releaseAndForgetSite();
    void largeStation();
};

// Only site ID 10 matches the merged site. An ID of 0, a negative ID and an unknown ID all fall
// back to the catch-all node.
void TestTreeManage::placement_data()
{
    QTest::addColumn<int>("siteId");
    QTest::addColumn<bool>("underSite");
    QTest::newRow("site ID 0") << 0 << false;
    QTest::newRow("negative site ID") << -3 << false;
    QTest::newRow("unknown site") << 99 << false;
    QTest::newRow("known site") << 10 << true;
}

void TestTreeManage::placement()
{
    QFETCH(int, siteId);
    QFETCH(bool, underSite);
    TreeFixture f;
    f.site(5, 10, QStringLiteral("工地A"));
    f.gps(QStringLiteral("100001"), QStringLiteral("7000"), 0);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), siteId);
    // Without a tank record this unit gets no node, so `TankNodes` holds one entry and the counts
    // in brackets change only for the first tank.
    f.gps(QStringLiteral("100002"), QStringLiteral("7000"), 0); // no tank record: no node
    f.tree->BuildTree();

    QStandardItem *node = f.node(QStringLiteral("100001"));
    QVERIFY(node);
    QCOMPARE(node->parent(), underSite ? f.siteNode(10) : f.tree->UnassignedNode());
    // The node's Site pointer is the site node's own Site for a placed tank and null for a tank
    // under the catch-all node.
    QCOMPARE(TTreeManage::NodeData(node)->Site, underSite ? TTreeManage::NodeData(f.siteNode(10))->Site : nullptr);
    QCOMPARE(f.tree->TankNodes().size(), size_t(1));
    QCOMPARE(f.tree->UnassignedNode()->text(),
             underSite ? QStringLiteral("未分配工地[0]") : QStringLiteral("未分配工地[1]"));
    QCOMPARE(f.siteNode(10)->text(), underSite ? QStringLiteral("工地A[1]") : QStringLiteral("工地A[0]"));
    // The catch-all node comes after every site.
    QCOMPARE(f.tree->UnassignedNode()->row(), f.tree->RootNode()->rowCount() - 1);
}

void TestTreeManage::buildTexts()
{
    TreeFixture f;
    // The spy is attached before building. It expects one `BuildProgress` signal per tank,
    // carrying (done, total), so three tanks give (1,3), (2,3) and (3,3).
    QSignalSpy progress(f.tree.get(), &TTreeManage::BuildProgress);
    f.site(5, 10, QStringLiteral("工地A"));
    // The surrounding spaces in " 5000 " and " 罐1 " do not reach the label, which reads
    // "罐1(5000kg)". The second tank has an empty name, so its GPS ID shows instead.
    f.gps(QStringLiteral("100001"), QStringLiteral(" 5000 "), 0);
    f.tank(QStringLiteral(" 100001"), QStringLiteral(" 罐1 "), 10);
    f.gps(QStringLiteral("100002"), QStringLiteral("7000"), 0);
    f.tank(QStringLiteral("100002"), QString(), 10);
    f.gps(QStringLiteral("100003"), QStringLiteral("7000"), 400);
    // Site 0 and state 5 put this tank under the catch-all node, and its label shows the
    // suspension text in place of a weight.
    STTankInfo *arrears = f.tank(QStringLiteral("100003"), QStringLiteral("罐3"), 0, 5);
    f.tree->BuildTree();

    QCOMPARE(f.node(QStringLiteral("100001"))->text(), QStringLiteral("罐1(5000kg)"));
    QCOMPARE(f.node(QStringLiteral("100002"))->text(), QStringLiteral("100002(7000kg)"));
    // One label rule: a suspended tank shows its name too, as it does after every refresh.
    QCOMPARE(f.node(QStringLiteral("100003"))->text(), QStringLiteral("罐3(欠费停机)"));
    QCOMPARE(f.siteNode(10)->text(), QStringLiteral("工地A[2]"));
    QCOMPARE(f.tree->UnassignedNode()->text(), QStringLiteral("未分配工地[1]"));
    QCOMPARE(f.tree->RootNode()->text(), QStringLiteral("宁波砂浆站"));
    QCOMPARE(f.tree->InfoText(), QStringLiteral("信息:一共有GPS  3个,在线  2个,离线  1个"));
    // The computed image is the station model's; the tank record stays as the download left it.
    QCOMPARE(f.station.Tank(QStringLiteral("100003"))->Icon.ImageIndex,
             TTreeManage::ImageIndex(f.node(QStringLiteral("100003"))));
    QCOMPARE(GetText(arrears->iconNumber), QString());
    // 5000 kg online falls in the shortage band, image 3, as in the icon-table rows.
    QCOMPARE(TTreeManage::ImageIndex(f.node(QStringLiteral("100001"))), 3);

    QCOMPARE(progress.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(progress[i], (QVariantList{qint64(i + 1), qint64(3)}));
}

// Two thresholds are in play. The marker state and icon turn offline at 120 seconds, but the
// counters count a unit as offline only from 180 seconds. A time 150 seconds in the future shows
// offline yet still counts online.
void TestTreeManage::recountRule_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("countedOnline");
    QTest::addColumn<QString>("gpsState");
    QTest::newRow("fresh") << 0 << true << QStringLiteral("GPS在线");
    QTest::newRow("1m59s") << 119 << true << QStringLiteral("GPS在线");
    QTest::newRow("2m") << 120 << true << QStringLiteral("GPS离线");
    QTest::newRow("2m30s shows offline, counts online") << 150 << true << QStringLiteral("GPS离线");
    QTest::newRow("3m") << 180 << false << QStringLiteral("GPS离线");
    QTest::newRow("2m30s in the future") << -150 << true << QStringLiteral("GPS离线");
}

void TestTreeManage::recountRule()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, countedOnline);
    QFETCH(QString, gpsState);
    TreeFixture f;
    f.gps(QStringLiteral("100001"), QStringLiteral("5000"), ageSeconds);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 0);
    f.tree->BuildTree();
    QCOMPARE(f.tree->OnlineCount(), countedOnline ? 1 : 0);
    QCOMPARE(f.tree->OfflineCount(), countedOnline ? 0 : 1);
    // The last published marker carries this unit's GPS state.
    QCOMPARE(GetText(f.map.markers.last().GpsState), gpsState);
    // The node's icon must agree with the marker's GPS state about being offline.
    QCOMPARE(IsOfflineIcon(TTreeManage::ImageIndex(f.node(QStringLiteral("100001")))),
             gpsState == QStringLiteral("GPS离线"));
}

void TestTreeManage::publishMarker()
{
    TreeFixture f;
    f.site(5, 10, QStringLiteral("工地A"));
    f.gps(QStringLiteral("100001"), QStringLiteral("5999"), 0);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 10);
    f.gps(QStringLiteral("100002"), QStringLiteral("9000"), 0);
    f.tank(QStringLiteral("100002"), QStringLiteral("罐2"), 0);
    f.tree->BuildTree();

    QCOMPARE(f.map.markers.size(), 2);
    const STTankMarker &m = f.map.markers[0];
    QCOMPARE(GetText(m.GpsId), QStringLiteral("100001"));
    QCOMPARE(GetText(m.DisplayName), QStringLiteral("罐1"));
    QCOMPARE(GetText(m.Weight), QStringLiteral("5999kg"));
    QCOMPARE(GetText(m.GpsState), QStringLiteral("GPS在线"));
    QCOMPARE(GetText(m.ServiceState), QStringLiteral("正常服务;缺料告警"));
    QCOMPARE(GetText(m.IconFile), QStringLiteral("3.gif"));
    QCOMPARE(GetText(m.SiteName), QStringLiteral("工地A"));
    QCOMPARE(GetText(m.Material), QStringLiteral("干混砂浆"));
    QCOMPARE(GetText(m.Grade), QStringLiteral("M10"));
    // The GPS status reaches the marker as a float, 37.0f.
    QCOMPARE(m.Status, 37.0f);
    // The second marker belongs to the site-0 tank, so its site name is the catch-all label.
    QCOMPARE(GetText(f.map.markers[1].SiteName), QStringLiteral("未分配工地"));

    // Only the shortage image raises kind 3; 9000 kg online is kind 1 (no alarm).
    QCOMPARE(f.alarms.offers.size(), 2);
    QCOMPARE(f.alarms.offers[0].Kind, qint8(3));
    QCOMPARE(f.alarms.offers[0].GpsId, QByteArray("100001"));
    // The tank name in the offer is GBK-encoded bytes, and the GPS ID is raw bytes.
    QCOMPARE(f.alarms.offers[0].TankName, ToGbk(QStringLiteral("罐1")));
    QCOMPARE(f.alarms.offers[0].Time, FixtureDay);
    QCOMPARE(f.alarms.offers[1].Kind, qint8(1));
}

void TestTreeManage::markerPosition()
{
    TreeFixture f;
    int requests = 0;
    // Replaces the coordinate fetch with a canned JSON answer for one point and counts how often
    // it is called.
    f.devices().Coord().SetFetcher([&](const QString &, bool *ok) {
        ++requests;
        *ok = true;
        return QByteArray("{\"status\":0,\"result\":[{\"x\":121.561234,\"y\":29.875678}]}");
    });
    STGpsRealtimeData *gps = f.gps(QStringLiteral("100001"), QStringLiteral("7000"), 0);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 0);
    // A hand-built tank node with no site lets `PublishTank` be called directly, without building
    // the tree.
    SingleNode n{TankNodeKind, nullptr, gps, f.devices().FindTank(QStringLiteral("100001"))};

    // Never converted: no position at all.
    f.tree->PublishTank(&n);
    QCOMPARE(GetText(f.map.markers.last().Lng), QString());
    // For a pair that has not been converted, `ConvertPosition` reports "-1" as the longitude.
    QCOMPARE(f.tree->ConvertPosition(QStringLiteral(" 121.550000 "), QStringLiteral("29.8700")).Lng,
             QStringLiteral("-1"));

    // Converting asks once for the single device. The result reaches the published marker and the
    // station model's `MapLng`.
    f.devices().ConvertPositions();
    QCOMPARE(requests, 1);
    f.tree->PublishTank(&n);
    QCOMPARE(GetText(f.map.markers.last().Lng), QStringLiteral("121.561234"));
    QCOMPARE(GetText(f.map.markers.last().Lat), QStringLiteral("29.875678"));
    QCOMPARE(f.station.Tank(QStringLiteral("100001"))->MapLng, QStringLiteral("121.561234"));

    // Moved to a position not yet converted: the last converted one stays.
    SetText(gps->longitude, QStringLiteral("122.990000"));
    f.tree->PublishTank(&n);
    QCOMPARE(GetText(f.map.markers.last().Lng), QStringLiteral("121.561234"));
    QCOMPARE(GetText(f.map.markers.last().Lat), QStringLiteral("29.875678"));
    // Cached positions are not asked for again.
    SetText(gps->longitude, QStringLiteral("121.550000"));
    // The original coordinate is already cached, so converting again sends no new request.
    f.devices().ConvertPositions();
    QCOMPARE(requests, 1);
}

void TestTreeManage::channelDownMeansOffline()
{
    TreeFixture f;
    f.gps(QStringLiteral("100001"), QStringLiteral("20000"), 0);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 0);
    f.deviceChannelUp = false;
    f.tree->BuildTree();
    // With the channel down, 20000 kg online shows image 17, the offline 20000 band, matching the
    // icon table's "channel down" row.
    QCOMPARE(TTreeManage::ImageIndex(f.node(QStringLiteral("100001"))), 17);
    // The counters follow the data time only.
    QCOMPARE(f.tree->OnlineCount(), 1);
}

// `refreshes` is the number of marker deletions, and also of republished markers, that
// `UpdateTree` should cause. `text` and `image` are the node's label and icon after the update.
void TestTreeManage::updateRefresh_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("newWeight");
    QTest::addColumn<int>("newAge");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("image");

    // 300 seconds becomes 30 seconds: the unit comes online, so image 17 turns into image 12 with
    // one refresh.
    QTest::newRow("came online") << "罐1" << 1 << "20000" << 300 << "20000" << 30 << 1 << "罐1(20000kg)" << 12;
    QTest::newRow("went offline") << "罐1" << 1 << "20000" << 0 << "20000" << 200 << 1 << "罐1(20000kg)" << 17;
    QTest::newRow("weight changed") << "罐1" << 1 << "20000" << 0 << "21000" << 0 << 1 << "罐1(21000kg)" << 12;
    // One refresh shows both: the node already carries the new weight when the label is compared.
    QTest::newRow("online and lighter") << "罐1" << 1 << "20000" << 300 << "5000" << 10 << 1 << "罐1(5000kg)" << 3;
    // 0 to 30 seconds keeps the unit online at the same weight, so neither the label nor the icon
    // changes and nothing is republished.
    QTest::newRow("nothing changed") << "罐1" << 1 << "20000" << 0 << "20000" << 30 << 0 << "罐1(20000kg)" << 12;
    // Under state 5 the label shows the suspension text and image 5 whatever the weight, so a new
    // weight changes nothing.
    QTest::newRow("arrears ignores weight") << "罐1" << 5 << "20000" << 0 << "21000" << 0 << 0 << "罐1(欠费停机)" << 5;
    // The label is compared whole, never cut apart: a name with "(" is no change.
    QTest::newRow("paren in name keeps its marker")
        << "A(1)罐" << 1 << "20000" << 0 << "20000" << 0 << 0 << "A(1)罐(20000kg)" << 12;
    // 19000.5 parses as 19000, which moves the icon from the 20000 band to image 11. The label
    // keeps the decimals.
    QTest::newRow("paren in name, weight changed")
        << "A(1)罐" << 1 << "20000" << 0 << "19000.5" << 0 << 1 << "A(1)罐(19000.5kg)" << 11;
}

void TestTreeManage::updateRefresh()
{
    QFETCH(QString, name);
    QFETCH(int, state);
    QFETCH(QString, weight);
    QFETCH(int, age);
    QFETCH(QString, newWeight);
    QFETCH(int, newAge);
    QFETCH(int, refreshes);
    QFETCH(QString, text);
    QFETCH(int, image);

    TreeFixture f;
    f.site(5, 10, QStringLiteral("工地A"));
    STGpsRealtimeData *held = f.gps(QStringLiteral("100001"), weight, age);
    f.tank(QStringLiteral("100001"), name, 10, state);
    f.tree->BuildTree();
    QStandardItem *node = f.node(QStringLiteral("100001"));
    const QString oldText = node->text();
    // Clearing the markers left from building means only the calls made by `UpdateTree` are
    // counted.
    f.map.markers.clear();

    // The next download brings the same unit again: merged into the held record.
    QCOMPARE(f.gps(QStringLiteral("100001"), newWeight, newAge), held);
    f.tree->UpdateTree();

    QCOMPARE(f.map.markers.size(), refreshes);
    QCOMPARE(f.map.deleted.size(), refreshes);
    if (refreshes)
        QCOMPARE(f.map.deleted.first(), QStringLiteral("工地A</br>") + oldText);
    QCOMPARE(node->text(), text);
    QCOMPARE(TTreeManage::ImageIndex(node), image);
    QCOMPARE(f.tree->TankNodes().size(), size_t(1));
}

// `UpdateTree` puts newly appearing units under the catch-all node even when their site is known.
// It inserts new sites just before that node and renames existing sites. Only a full rebuild
// places them under their site.
void TestTreeManage::updatePlacesNewUnitsUnassigned()
{
    TreeFixture f;
    f.site(5, 10, QStringLiteral("工地A"));
    f.gps(QStringLiteral("100001"), QStringLiteral("7000"), 0);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 10);
    f.tree->BuildTree();

    f.site(6, 20, QStringLiteral("工地B"));
    f.site(5, 10, QStringLiteral("工地A新"));
    f.gps(QStringLiteral("100002"), QStringLiteral("7000"), 0);
    f.tank(QStringLiteral("100002"), QStringLiteral("罐2"), 10);
    f.tree->UpdateTree();

    QCOMPARE(f.node(QStringLiteral("100002"))->parent(), f.tree->UnassignedNode());
    QCOMPARE(f.tree->UnassignedNode()->text(), QStringLiteral("未分配工地[1]"));
    QStandardItem *siteB = f.siteNode(20);
    QCOMPARE(siteB->text(), QStringLiteral("工地B[0]"));
    QCOMPARE(siteB->row(), f.tree->UnassignedNode()->row() - 1);
    QCOMPARE(f.siteNode(10)->text(), QStringLiteral("工地A新[1]"));
    QCOMPARE(f.tree->InfoText(), QStringLiteral("信息:一共有GPS  2个,在线  2个,离线  0个"));

    // A forced rebuild places it under its site.
    f.tree->ResetData();
    // `ResetData` empties the model, root included, so the root must be added again and the data
    // merged again before `BuildTree`.
    QCOMPARE(f.model.rowCount(), 0);
    f.tree->AddRootNode(QStringLiteral("宁波砂浆站"));
    f.site(5, 10, QStringLiteral("工地A"));
    f.gps(QStringLiteral("100001"), QStringLiteral("7000"), 0);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 10);
    f.gps(QStringLiteral("100002"), QStringLiteral("7000"), 0);
    f.tank(QStringLiteral("100002"), QStringLiteral("罐2"), 10);
    f.tree->BuildTree();
    QCOMPARE(f.node(QStringLiteral("100002"))->parent(), f.siteNode(10));
    QCOMPARE(f.siteNode(10)->text(), QStringLiteral("工地A[2]"));
}

// After the server deleted a site: its tanks move under "未分配工地" with new markers, then the site goes.
void TestTreeManage::releaseAndForgetSite()
{
    TreeFixture f;
    f.site(5, 10, QStringLiteral("工地A"));
    // The leading space in " 7000" does not show in the old label "罐1(7000kg)" that the map is
    // told to delete.
    f.gps(QStringLiteral("100001"), QStringLiteral(" 7000"), 0);
    f.tank(QStringLiteral("100001"), QStringLiteral("罐1"), 10);
    f.gps(QStringLiteral("100002"), QStringLiteral("8000"), 0);
    f.tank(QStringLiteral("100002"), QStringLiteral("罐2"), 10);
    f.tree->BuildTree();
    f.map.markers.clear();
    QStandardItem *site = f.siteNode(10);

    // Deletes each tank's marker under its old site label and moves the tank under the catch-all
    // node. It then republishes the marker with the catch-all site name and clears the node's Site
    // pointer.
    f.tree->ReleaseSiteTanks(site);
    QCOMPARE(f.map.deleted,
             (QStringList{QStringLiteral("工地A</br>罐1(7000kg)"), QStringLiteral("工地A</br>罐2(8000kg)")}));
    QCOMPARE(site->rowCount(), 0);
    QCOMPARE(f.tree->UnassignedNode()->text(), QStringLiteral("未分配工地[2]"));
    QCOMPARE(f.node(QStringLiteral("100002"))->parent(), f.tree->UnassignedNode());
    QCOMPARE(f.map.markers.size(), 2);
    QCOMPARE(GetText(f.map.markers[0].SiteName), QStringLiteral("未分配工地"));
    QCOMPARE(TTreeManage::NodeData(f.node(QStringLiteral("100001")))->Site, nullptr);

    // Removes the now-empty site from the node map, the site collection and the root, leaving only
    // the catch-all node. Recounting still finds both tanks online.
    f.tree->ForgetSite(site);
    QVERIFY(f.tree->SiteNodes().empty());
    QCOMPARE(f.tree->SiteCollection().Size(), 0);
    QCOMPARE(f.tree->RootNode()->rowCount(), 1);
    f.tree->RecountTree();
    QCOMPARE(f.tree->OnlineCount(), 2);
}

void TestTreeManage::largeStation()
{
    TreeFixture f;
    // Ten sites with IDs 101 to 110.
    for (int s = 1; s <= 10; ++s)
        f.site(s, 100 + s, QStringLiteral("工地%1").arg(s));
    for (int i = 0; i < 400; ++i) {
        const QString id = QString::number(200000 + i);
        // Every fourth unit (i = 0, 4, ...) is 600 seconds old, which makes 100 offline out of
        // 400.
        f.gps(id, QString::number(i * 100), i % 4 == 0 ? 600 : 0);
        // The site is 101 + i % 11, so i % 11 == 10 gives 111, which is unknown. That covers i =
        // 10, 21, ... 395, or 36 tanks, the catch-all count checked below.
        f.tank(id, QStringLiteral("罐%1").arg(i), 101 + i % 11); // every 11th names no known site
    }
    f.tree->BuildTree();
    QCOMPARE(f.tree->TankNodes().size(), size_t(400));
    QCOMPARE(f.tree->OnlineCount() + f.tree->OfflineCount(), 400);
    QCOMPARE(f.tree->OfflineCount(), 100);
    int placed = 0;
    for (const auto &[siteId, item] : f.tree->SiteNodes())
        placed += item->rowCount();
    QCOMPARE(placed + f.tree->UnassignedNode()->rowCount(), 400);
    QCOMPARE(f.tree->UnassignedNode()->rowCount(), 36);
}

QTEST_GUILESS_MAIN(TestTreeManage)
#include "tst_treemanage.moc"

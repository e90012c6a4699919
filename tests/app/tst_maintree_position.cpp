// Double-clicking a tank in the main window's tree centres the map on it, and only when the tank has
// a map position.
#include "app/ui/MainTree.h"
#include "app/ui/UiState.h"
#include "map/MapBridge.h"
#include "net/WireText.h"
#include "session/Session.h"
#include "support/TestSupport.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "tree/TTreeViewManageUnit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QToolTip>
#include <QTreeView>
#include <QUrlQuery>
#include <QtTest>

namespace {
// Records each CenterPoint call in centred as "lng,lat,level"; every other map call does nothing.
struct CentringMap : IMapBridge
{
    void clear() override {}
    void deletePoint(const QString &) override {}
    void SetCenter(const QString &) override {}
    void CenterPoint(const QString &lng, const QString &lat, int level) override
    {
        centred << QStringLiteral("%1,%2,%3").arg(lng, lat).arg(level);
    }
    void tanks(const STTankMarker &) override {}
    QStringList centred;
};
} // namespace

class TestMainTreePosition : public QObject
{
    Q_OBJECT
private slots:
    void doubleClickCentresOnlyWithPosition();
    void cutLabelReadsWholeInItsTip();
};

void TestMainTreePosition::doubleClickCentresOnlyWithPosition()
{
    // Fed directly: the channels never connect.
    TStationData data(QStringLiteral("127.0.0.1"), 1, QStringLiteral("127.0.0.1:1"), QStringLiteral("K"));
    // The tree manager fills this model, and the view below shows it.
    QStandardItemModel model;
    TStationModel station;
    TTreeManage tree(&model, data, station);
    CentringMap map;
    tree.SetMap(&map);
    tree.AddRootNode(QStringLiteral("宁波砂浆站"));
    velktest::MergeSite(tree, 5, 10, QStringLiteral("工地A"));

    // Adds one unit: a GPS record with weight 800 and the given position, plus a tank on site 10
    // in state 1 whose name is built from its ID.
    auto unit = [&](const QString &id, const QString &lng, const QString &lat) {
        auto r = std::make_unique<STGpsRealtimeData>();
        *r = STGpsRealtimeData{};
        SetText(r->gpsId, id);
        SetText(r->weight, QStringLiteral("800"));
        SetText(r->longitude, lng);
        SetText(r->latitude, lat);
        data.GpsServer().MergeGps(std::move(r));
        auto t = std::make_unique<STTankInfo>();
        *t = STTankInfo{};
        SetText(t->gpsId, id);
        SetText(t->tankName, QStringLiteral("罐") + id);
        t->siteId = 10;
        t->stateCode = 1;
        data.GpsServer().MergeTank(std::move(t));
    };
    // The map service answers every position with itself plus 1.
    data.GpsServer().Coord().SetFetcher([](const QString &url, bool *ok) {
        const QStringList p = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("coords")).split(QLatin1Char(','));
        *ok = true;
        return QStringLiteral("{\"result\":[{\"x\":%1,\"y\":%2}]}")
            .arg(p.value(0).toDouble() + 1)
            .arg(p.value(1).toDouble() + 1)
            .toUtf8();
    });
    // The fetcher turns 121.55,29.87 into 122.55,30.87 during conversion, and the tree later
    // centres on that value.
    unit(QStringLiteral("100001"), QStringLiteral("121.550000"), QStringLiteral("29.8700"));
    // Only units already merged are converted, so 100002, added below, gets no converted position.
    data.GpsServer().ConvertPositions();
    // Reported after the last conversion: not in the cache.
    unit(QStringLiteral("100002"), QStringLiteral("120.150000"), QStringLiteral("30.2700"));
    tree.BuildTree();

    QWidget owner;
    QTreeView view(&owner);
    view.setModel(&model);
    view.resize(400, 400);
    owner.show();
    view.expandAll();
    // TMainTree handles clicks on the view. It is given the tree and the map before the first
    // double-click.
    TMainTree ui(&view, &owner);
    ui.SetTree(&tree);
    ui.SetMap(&map);
    QSignalSpy notes(&ui, &TMainTree::StatusNote);
    // The level set here becomes the third field of each centring, 17.
    UiState().MapLevel = 17;

    auto doubleClick = [&](const QString &id) {
        QStandardItem *node = tree.FindTankNode(id);
        QVERIFY(node);
        // The click lands at the centre of the node's visible row, so the node has to be on
        // screen; expandAll and owner.show above provide that.
        ui.DoubleClick(view.visualRect(node->index()).center());
    };
    doubleClick(QStringLiteral("100001"));
    // The position 121.55,29.87 plus 1 on each axis, printed with six decimals, at level 17.
    QCOMPARE(map.centred, QStringList{QStringLiteral("122.550000,30.870000,17")});
    QCOMPARE(notes.count(), 0);

    // No position: the map stays, the status line says why.
    doubleClick(QStringLiteral("100002"));
    // The map was not moved again; the only change is one status note.
    QCOMPARE(map.centred.size(), 1);
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("无位置信息"));

    // A search that found the tank moves the map the same way.
    ui.CenterOnTank(tree.FindTankNode(QStringLiteral("100001")));
    QCOMPARE(map.centred.size(), 2);
    QCOMPARE(map.centred.last(), QStringLiteral("122.550000,30.870000,17"));
}

// A label wider than the panel is shown whole as the node's tip; one that fits has none.
void TestMainTreePosition::cutLabelReadsWholeInItsTip()
{
    TStationData data(QStringLiteral("127.0.0.1"), 1, QStringLiteral("127.0.0.1:1"), QStringLiteral("K"));
    QStandardItemModel model;
    TStationModel station;
    TTreeManage tree(&model, data, station);
    tree.AddRootNode(QStringLiteral("宁波砂浆站"));
    const QStringList ids{QStringLiteral("100001"), QStringLiteral("100002")};
    const QStringList names{QStringLiteral("鄞州万达广场东区三号"), QStringLiteral("罐")};
    for (int i = 0; i < ids.size(); ++i) {
        const QString &id = ids.at(i);
        const QString &name = names.at(i);
        auto r = std::make_unique<STGpsRealtimeData>();
        *r = STGpsRealtimeData{};
        SetText(r->gpsId, id);
        SetText(r->weight, QStringLiteral("8000"));
        data.GpsServer().MergeGps(std::move(r));
        auto t = std::make_unique<STTankInfo>();
        *t = STTankInfo{};
        SetText(t->gpsId, id);
        SetText(t->tankName, name);
        t->stateCode = 1;
        data.GpsServer().MergeTank(std::move(t));
    }
    tree.BuildTree();
    QWidget owner;
    QTreeView view(&owner);
    view.setModel(&model);
    // At 160 pixels wide the long name cannot fit, while the one-character name does.
    view.resize(160, 300);
    owner.show();
    view.expandAll();
    TMainTree ui(&view, &owner);
    ui.SetTree(&tree);

    // Sends the viewport a tooltip request at the centre of the tank's row and returns the tip
    // text, or an empty string when no tip shows.
    auto tipAt = [&](const QString &id) {
        const QPoint at = view.visualRect(tree.FindTankNode(id)->index()).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short name is asked first, so no tip from the long one can still be showing when the
    // empty result is read.
    QCOMPARE(tipAt(QStringLiteral("100002")), QString());
    // The tip is the full label: the tank name followed by its weight in kg in brackets.
    QCOMPARE(tipAt(QStringLiteral("100001")), QStringLiteral("鄞州万达广场东区三号(8000kg)"));
}

QTEST_MAIN(TestMainTreePosition)
#include "tst_maintree_position.moc"

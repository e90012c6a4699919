// BuildTree and UpdateTree of the 400-tank bench station, offscreen, with a tree view on the model, the
// tree icons, a map bridge that records every call and the real alarm manager (silent tune).
#include "BenchSupport.h"

#include "alarms/TWarnMessageManage.h"
#include "net/WireText.h"
#include "session/Session.h"
#include "tree/TTreeViewManageUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <map>
#include <memory>

using namespace velkbench;

namespace {
// Counts every bridge call in Calls and only the tanks() calls in Markers, and keeps the latest
// marker for each GpsId in Last, so a test can see what the map would show.
class TRecordingMap : public IMapBridge
{
public:
    void clear() override { ++Calls; }
    void deletePoint(const QString &) override { ++Calls; }
    void SetCenter(const QString &) override { ++Calls; }
    void CenterPoint(const QString &, const QString &, int) override { ++Calls; }
    void tanks(const STTankMarker &marker) override
    {
        ++Calls;
        ++Markers;
        // The key stops at the first zero byte or at the end of the GpsId array, whichever comes
        // first.
        Last[QByteArray(marker.GpsId, qstrnlen(marker.GpsId, sizeof marker.GpsId))] = marker;
    }
    int Calls = 0;
    int Markers = 0;
    std::map<QByteArray, STTankMarker> Last;
};

// The download runs on its own thread while the GUI thread blocks in wait(), so the tree reference
// captured by the lambda stays valid until the thread ends.
void Download(TTreeManage &tree)
{
    QThread *worker = QThread::create([&tree] { tree.Data().Download(LoginInfo().StationId); });
    worker->start();
    worker->wait();
    delete worker;
}

// What a busy minute brings: every unit reports a new weight.
void ChangeEveryWeight(TTreeManage &tree, int round)
{
    for (const auto &[key, gps] : tree.Data().GpsServer().GpsMap()) {
        bool ok = false;
        // A weight that does not parse counts as 0. For example, "7000" in round 1 becomes "7011".
        const int w = GetTrimmed(gps->weight).toInt(&ok);
        SetText(gps->weight, QString::number((ok ? w : 0) + 10 + round));
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Init();
    StationServerProcess server;
    if (!StartBenchServer(server) || !LoginClient(server))
        Fail(QStringLiteral("bench server: ") + server.serverLog().right(400));

    TBenchAlarms alarms;
    TWarnMessageManage warn(alarms.Options());

    std::vector<double> builds;
    std::vector<double> updates;
    int markers = 0;
    // Five rounds, each with a fresh map and tree, give 5 build samples and 15 update samples.
    for (int round = 0; round < 5; ++round) {
        TRecordingMap map;
        TBenchTree bench(map, warn);
        TTreeManage &tree = *bench.tree;
        Download(tree);

        QElapsedTimer t;
        t.start();
        tree.BuildTree();
        QCoreApplication::processEvents(); // the view takes the new rows
        builds.push_back(double(t.nsecsElapsed()) / 1e6);
        // A build must give exactly one tank node and one marker for each bench unit.
        if (tree.TankNodes().size() != size_t(BenchUnits) || map.Markers != BenchUnits)
            Fail(QStringLiteral("build: %1 nodes, %2 markers").arg(tree.TankNodes().size()).arg(map.Markers));

        for (int u = 0; u < 3; ++u) {
            Download(tree);
            ChangeEveryWeight(tree, u);
            // Resetting the count here leaves markers holding only what the last UpdateTree
            // re-sent.
            map.Markers = 0;
            t.restart();
            tree.UpdateTree();
            QCoreApplication::processEvents();
            updates.push_back(double(t.nsecsElapsed()) / 1e6);
            markers = map.Markers;
        }
    }
    // One alarm manager serves every round, so this count builds up across all of them.
    Info(QStringLiteral("tree.alarms.open"), warn.Count(), QString(), QStringLiteral("open alarms after the runs"));
    Figure(QStringLiteral("tree.build"), Median(builds), QStringLiteral("ms"), 300,
           QStringLiteral("400 tanks, median of %1").arg(builds.size()));
    Figure(QStringLiteral("tree.update"), Median(updates), QStringLiteral("ms"), 100,
           QStringLiteral("every weight changed (%1 markers re-sent), median of %2").arg(markers).arg(updates.size()));
    server.stop();
    return 0;
}

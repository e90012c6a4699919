// Resident memory of the client's core over the data cycle: the tree manager with its data cycle, a tree
// view with the icons, the real alarm manager and a map bridge that keeps the last marker per tank,
// against the 400-tank bench station with the simulation running. Measured after the first cycle and
// after 200 periodic cycles, each of which sees data the simulation changed since the cycle before. The web map (and
// its engine's helper processes) is not part of this process.
#include "BenchSupport.h"

#include "alarms/TWarnMessageManage.h"
#include "session/Session.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <map>
#include <memory>

using namespace velkbench;

namespace {
class TLastMarkerMap : public IMapBridge
{
public:
    void clear() override { m_last.clear(); }
    void deletePoint(const QString &) override {}
    void SetCenter(const QString &) override {}
    void CenterPoint(const QString &, const QString &, int) override {}
    void tanks(const STTankMarker &marker) override
    {
        m_last[QByteArray(marker.GpsId, qstrnlen(marker.GpsId, sizeof marker.GpsId))] = marker;
    }

private:
    std::map<QByteArray, STTankMarker> m_last;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Init();
    const int cycles =
        qEnvironmentVariableIntValue("VELK_BENCH_CYCLES") > 0 ? qEnvironmentVariableIntValue("VELK_BENCH_CYCLES") : 200;
    StationServerProcess server;
    if (!StartBenchServer(
            server, {QStringLiteral("--simulate"), QStringLiteral("--simulate-interval"), QStringLiteral("250")}) ||
        !LoginClient(server))
        Fail(QStringLiteral("bench server: ") + server.serverLog().right(400));

    TBenchAlarms alarms;
    TWarnMessageManage warn(alarms.Options());
    TLastMarkerMap map;
    TBenchTree bench(map, warn);
    TTreeManage &tree = *bench.tree;

    TDataCycle cycle(bench.data, tree);
    cycle.StartInitialLoad();
    if (!WaitFor(&cycle, &TDataCycle::InitialDataReady, 120000))
        Fail(QStringLiteral("no initial data"));
    cycle.ScanTimer().stop(); // the bench drives the ticks
    QCoreApplication::processEvents();
    TSimulationWatch simulation(server);
    const double first = ResidentMiB();
    double tenth = first;
    for (int i = 1; i <= cycles; ++i) {
        // Every cycle sees data the simulation changed since the one before, as in a real station.
        if (!simulation.WaitForStep())
            Fail(QStringLiteral("the simulation did not step before cycle %1").arg(i));
        Session().TickCount = 0; // every tick downloads
        cycle.tmrScanGpsTimer();
        if (!WaitFor(&cycle, &TDataCycle::PeriodicDataReady, 120000))
            Fail(QStringLiteral("periodic cycle %1 did not end").arg(i));
        cycle.ScanTimer().stop();
        QCoreApplication::processEvents();
        if (i == 10)
            tenth = ResidentMiB();
    }
    const double last = ResidentMiB();
    if (tree.TankNodes().size() != size_t(BenchUnits))
        Fail(QStringLiteral("tree has %1 tanks").arg(tree.TankNodes().size()));
    Figure(QStringLiteral("memory.first_cycle"), first, QStringLiteral("MiB"), 150,
           QStringLiteral("resident, core cycle without the web map"));
    Info(QStringLiteral("memory.after_cycles"), last, QStringLiteral("MiB"),
         QStringLiteral("after %1 periodic cycles").arg(cycles));
    Figure(QStringLiteral("memory.growth"), 100.0 * (last - first) / first, QStringLiteral("%"), 2,
           QStringLiteral("first cycle to cycle %1").arg(cycles));
    Info(QStringLiteral("memory.growth_after_warmup"), 100.0 * (last - tenth) / tenth, QStringLiteral("%"),
         QStringLiteral("cycle 10 to cycle %1").arg(cycles));
    server.stop();
    return 0;
}

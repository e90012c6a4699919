// Resident memory of the whole client as a user runs it: the main window with its web map on a display,
// the tree, the alarm manager and the data cycle against the 400-tank bench station with the simulation
// running. The client process after the first cycle and after 200 periodic cycles; the web engine's
// helper processes reported beside it (proportional set size, so pages they share are counted once).
// Needs a display: it starts its own Xvfb.
#include "BenchSupport.h"

#include "app/ui/TfrmMain.h"
#include "map/ui/TBaiDuMap.h"
#include "map/ui/WebEngineSetup.h"
#include "session/Session.h"
#include "support/XvfbDisplay.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace velkbench;

namespace {
qint64 ParentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold blanks, so read after the last ')'.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 1 ? rest.at(1).toLongLong() : -1;
}

// Every process below pid (the web engine's zygote, renderer and GPU helpers).
QList<qint64> Descendants(qint64 pid)
{
    QList<qint64> all;
    QList<qint64> frontier{pid};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    while (!frontier.isEmpty()) {
        const qint64 parent = frontier.takeFirst();
        for (const QString &e : entries) {
            bool numeric = false;
            const qint64 child = e.toLongLong(&numeric);
            if (numeric && child != pid && !all.contains(child) && ParentOf(child) == parent) {
                all.append(child);
                frontier.append(child);
            }
        }
    }
    return all;
}

// Proportional set size in MiB from smaps_rollup (0 when unreadable).
double PssMiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// "RssAnon:  123 kB" style lines of /proc/self/status, in MiB.
double StatusMiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Helpers
{
    int count = 0;
    double pss = 0;
};

Helpers HelperMemory()
{
    Helpers h;
    for (qint64 pid : Descendants(QCoreApplication::applicationPid())) {
        // Only the web engine's processes: the bench's own Xvfb and station server are children too.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("QtWebEngine"))
            continue;
        ++h.count;
        h.pss += PssMiB(pid);
    }
    return h;
}
} // namespace

int main(int argc, char *argv[])
{
    XvfbDisplay display;
    if (!display.start(QStringLiteral("1366x768x24")))
        Fail(display.error());
    PrepareWebEngine(); // as the client's start does
    {
        QApplication app(argc, argv);
        Init();
        const int cycles = qEnvironmentVariableIntValue("VELK_BENCH_CYCLES") > 0
                               ? qEnvironmentVariableIntValue("VELK_BENCH_CYCLES")
                               : 200;
        StationServerProcess server;
        if (!StartBenchServer(server, {QStringLiteral("--simulate"), QStringLiteral("--simulate-interval"),
                                       QStringLiteral("1000")}) ||
            !LoginClient(server))
            Fail(QStringLiteral("bench server: ") + server.serverLog().right(400));

        TBenchAlarms alarms;
        auto frmMain = MakeMainWindow(alarms, true);
        frmMain->StartData();
        if (!WaitFor(frmMain.get(), &TfrmMain::InitialDataShown, 180000))
            Fail(QStringLiteral("no initial data"));
        if (frmMain->Tree()->TankNodes().size() != size_t(BenchUnits))
            Fail(QStringLiteral("initial tree has %1 tanks").arg(frmMain->Tree()->TankNodes().size()));
        Settle(3000); // the page draws the 400 markers
        if (!frmMain->Map() || !frmMain->Map()->PageLoaded())
            Fail(QStringLiteral("the map page did not load"));
        TSimulationWatch simulation(server); // before the first figure: its connection counts in both
        const double first = ResidentMiB();
        const Helpers firstHelpers = HelperMemory();
        Info(QStringLiteral("memory.window.first.anon"), StatusMiB("RssAnon:"), QStringLiteral("MiB"),
             QStringLiteral("of which private (heap, stacks)"));
        Info(QStringLiteral("memory.window.first.file"), StatusMiB("RssFile:"), QStringLiteral("MiB"),
             QStringLiteral("of which mapped files (program and libraries)"));
        Info(QStringLiteral("memory.window.first.shmem"), StatusMiB("RssShmem:"), QStringLiteral("MiB"),
             QStringLiteral("of which shared memory (frames shared with the helpers)"));
        Info(QStringLiteral("memory.window.first.pss"), PssMiB(QCoreApplication::applicationPid()),
             QStringLiteral("MiB"), QStringLiteral("proportional: pages shared with the helpers counted once"));
        double tenth = first;
        Helpers tenthHelpers = firstHelpers;
        double helpersPeak = firstHelpers.pss; // the engine frees in steps: also the highest point between
        int peakCycle = 0;
        for (int i = 1; i <= cycles; ++i) {
            // Every cycle sees data the simulation changed since the one before, as in a real station.
            if (!simulation.WaitForStep())
                Fail(QStringLiteral("the simulation did not step before cycle %1").arg(i));
            Session().TickCount = 0; // the next tick downloads
            frmMain->Cycle()->tmrScanGpsTimer();
            if (!WaitFor(frmMain.get(), &TfrmMain::PeriodicDataShown, 120000))
                Fail(QStringLiteral("periodic cycle %1 did not end").arg(i));
            const Helpers now = HelperMemory();
            if (now.pss > helpersPeak) {
                helpersPeak = now.pss;
                peakCycle = i;
            }
            if (i == 10) {
                tenth = ResidentMiB();
                tenthHelpers = now;
            }
        }
        Settle(3000);
        const double last = ResidentMiB();
        const Helpers lastHelpers = HelperMemory();
        Figure(QStringLiteral("memory.window.first_cycle"), first, QStringLiteral("MiB"), 150,
               QStringLiteral("client process, main window with the web map, 400 tanks"));
        Info(QStringLiteral("memory.window.helpers.first"), firstHelpers.pss, QStringLiteral("MiB"),
             QStringLiteral("%1 web engine helper processes, proportional").arg(firstHelpers.count));
        Info(QStringLiteral("memory.window.after_cycles"), last, QStringLiteral("MiB"),
             QStringLiteral("after %1 periodic cycles").arg(cycles));
        Info(QStringLiteral("memory.window.helpers.after"), lastHelpers.pss, QStringLiteral("MiB"),
             QStringLiteral("%1 helper processes after %2 cycles").arg(lastHelpers.count).arg(cycles));
        // The map page's renderer: what a station's day of updates leaves behind in it.
        Figure(QStringLiteral("memory.window.helpers.growth"),
               100.0 * (lastHelpers.pss - firstHelpers.pss) / std::max(1.0, firstHelpers.pss), QStringLiteral("%"), 5,
               QStringLiteral("web engine helpers, first cycle to cycle %1").arg(cycles));
        Info(QStringLiteral("memory.window.helpers.peak_growth"),
             100.0 * (helpersPeak - firstHelpers.pss) / std::max(1.0, firstHelpers.pss), QStringLiteral("%"),
             QStringLiteral("web engine helpers at their highest, cycle %1").arg(peakCycle));
        Figure(QStringLiteral("memory.window.growth"), 100.0 * (last - first) / first, QStringLiteral("%"), 2,
               QStringLiteral("client process, first cycle to cycle %1").arg(cycles));
        Info(QStringLiteral("memory.window.growth_after_warmup"), 100.0 * (last - tenth) / tenth, QStringLiteral("%"),
             QStringLiteral("cycle 10 to cycle %1").arg(cycles));
        // Whether the helpers keep growing or settle once the page's engine has warmed up.
        Info(QStringLiteral("memory.window.helpers.growth_after_warmup"),
             100.0 * (lastHelpers.pss - tenthHelpers.pss) / std::max(1.0, tenthHelpers.pss), QStringLiteral("%"),
             QStringLiteral("web engine helpers, cycle 10 to cycle %1").arg(cycles));
        frmMain.reset();
        server.stop();
    }
    return 0;
}

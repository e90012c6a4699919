#pragma once
// Shared pieces of the benchmarks: the large bench station on the reference server, the client's login
// globals, the figure lines that scripts/bench collects, process memory.
#include "alarms/TAlarmSound.h"
#include "alarms/TWarnMessageManage.h"
#include "controls/Pictures.h"
#include "station/StationModel.h"
#include "support/StationServerProcess.h"

#include <QEventLoop>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <vector>

class IMapBridge;
class TStationData;
class TTreeManage;
class TfrmMain;

namespace velkbench {
constexpr int BenchSites = 300;
constexpr int BenchUnits = 400; // GPS units, each carried by one tank
inline const QString BenchStation = QStringLiteral("10001");

// Settings into a temporary folder; call once after the application object exists.
void Init();

// Starts the server on an empty station, stops it, writes 300 sites, 400 GPS units and 400 tanks into
// its database and starts it again on that database. The protocol has no command that creates GPS
// units or tanks, and the demo seed has no size parameter, so the rows go in through SQL.
bool StartBenchServer(StationServerProcess &server, const QStringList &extraArgs = {});

// Logs in as the station manager on the server and fills what the client's classes read: LoginInfo,
// the server address and the map service address in the settings.
bool LoginClient(StationServerProcess &server);

// One line "FIGURE <name> <value> <unit> target <= <target> <unit> ratio <value/target> met|MISSED".
// A target of 0 or below has no meaningful ratio: it is printed MISSED, never met.
void Figure(const QString &name, double value, const QString &unit, double target, const QString &note = {});
// One line "INFO <name> <value> <unit> <note>": a figure without a target (floors, counts).
void Info(const QString &name, double value, const QString &unit, const QString &note = {});
[[noreturn]] void Fail(const QString &what); // "FAILED <what>" on standard output and exit code 1

double Median(std::vector<double> values);

// The alarm manager's surroundings in a bench: its cache in a temporary folder, a tune without sound.
struct TBenchAlarms
{
    TBenchAlarms();
    TWarnMessageManageOptions Options();
    QTemporaryDir cache;
    TAlarmSound sound;
};

// The main window as the client opens it after a login, shown at 1366 x 768.
std::unique_ptr<TfrmMain> MakeMainWindow(TBenchAlarms &alarms, bool webMap);

// A tree manager set up as the main window does it: a tree view on its model with the tank icons, the map
// bridge and the alarm manager, the root node added; the server address from LoginClient's settings.
struct TBenchTree
{
    TBenchTree(IMapBridge &map, TWarnMessageManage &warn);
    ~TBenchTree();
    QStandardItemModel model;
    QTreeView view;
    TImageList icons;
    std::shared_ptr<TStationData> data;
    TStationModel station;
    std::unique_ptr<TTreeManage> tree;
};

// Runs the event loop until the sender's signal comes or the time is up; whether it came.
template <typename Sender, typename Signal> bool WaitFor(Sender *sender, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}
// Resident set of a process in MiB from /proc (0 when unreadable).
double ResidentMiB(qint64 pid = 0);

// Lets the event loop run for a while.
void Settle(int ms);

// Watches the server's simulation through one read-only connection to its database (opened once, so the
// polling costs the measured process nothing that grows): WaitForStep returns once the simulation has
// moved the units' data since the previous call.
class TSimulationWatch
{
public:
    explicit TSimulationWatch(const StationServerProcess &server);
    ~TSimulationWatch();
    TSimulationWatch(const TSimulationWatch &) = delete;
    TSimulationWatch &operator=(const TSimulationWatch &) = delete;
    bool WaitForStep(int timeoutMs = 10000);

private:
    double Stamp();
    QString m_connection;
    double m_last = -1;
};
} // namespace velkbench

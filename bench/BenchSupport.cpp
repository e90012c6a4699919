/*
 * Builds the large bench station and gives the benchmarks shared helpers. StartBenchServer starts
 * the server on an empty station so it creates its database, stops it, fills that database through
 * a separate SQLite connection in WriteStation, and starts it again. LoginClient then logs in and
 * points the client's login globals and stored settings at that server process. TBenchTree reads
 * those settings, so LoginClient must run before it. Figure and Info print the result lines, and
 * Fail ends the process. TSimulationWatch polls the newest GPS data_time through its own read-only
 * connection.
 */
#include "BenchSupport.h"

#include "alarms/TWarnMessageManage.h"
#include "app/ui/TfrmMain.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "platform/Settings.h"
#include "session/Session.h"
#include "support/TestSupport.h"
#include "tree/TTreeViewManageUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace velkbench {
namespace {
QString Text6(double v)
{
    // Fixed notation with six decimals, so 121.4 becomes "121.400000"; the coordinates go into the
    // table as text.
    return QString::number(v, 'f', 6);
}

bool Exec(QSqlQuery &q, const QVariantList &values)
{
    // Binds by position in list order, so the values must follow the placeholders of the prepared
    // statement; a failure prints the driver's error and returns false, which ends the caller's
    // insert loop.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (q.exec())
        return true;
    std::fprintf(stderr, "bench seed: %s\n", qPrintable(q.lastError().text()));
    return false;
}

bool WriteStation(const QString &path)
{
    const double now = NowDayNumber();
    // A new UUID as the connection name keeps this connection apart from any other named
    // connection in the process.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        // The inner scope destroys db and the queries before removeDatabase, which should find no
        // live copy of the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // If open or transaction fails, ok stays false and nothing is written.
        if (db.open() && db.transaction()) {
            ok = true;
            QSqlQuery site(db);
            site.prepare(QStringLiteral("INSERT INTO sites(data_id, station_id, site_id, name, manager, phone, "
                                        "remark, created) VALUES(?,?,?,?,?,?,?,?)"));
            // Data IDs run 1..300 and site IDs 1001..1300; the phone gets a four-digit suffix, and
            // creation times rise by 0.1 from now - 99.9 for site 1.
            for (int i = 1; ok && i <= BenchSites; ++i) {
                ok =
                    Exec(site, {i, BenchStation, 1000 + i, QStringLiteral("测试工地%1").arg(i, 3, 10, QLatin1Char('0')),
                                QStringLiteral("负责人%1").arg(i),
                                QStringLiteral("1380574%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("压测"),
                                now - 100 + i * 0.1});
            }
            QSqlQuery gps(db);
            gps.prepare(
                QStringLiteral("INSERT INTO gps_units(gps_id, station_id, weight, voltage, lng, lat, data_time, "
                               "status) VALUES(?,?,?,?,?,?,?,?)"));
            QSqlQuery tank(db);
            tank.prepare(QStringLiteral(
                "INSERT INTO tanks(station_id, gps_id, name, service_state, first_power, expiry, icon, site_id, "
                "material, grade, sim, remark, alarm_threshold, moved_in) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            for (int i = 0; ok && i < BenchUnits; ++i) {
                const QString gpsId = QString::number(200001 + i);
                // Every eighth tank runs short, every seventh is silent for ten minutes, a few are in arrears.
                const int weight = i % 8 == 0 ? 2000 + i : 8000 + (i * 137) % 30000;
                // Worked: i = 3 gets an age of 10/1440 (ten minutes), i = 4 gets 5/86400 (five
                // seconds); i = 8 weighs 2008, i = 9 weighs 8000 + 1233 = 9233.
                const double age = i % 7 == 3 ? 10.0 / 1440.0 : 5.0 / 86400.0;
                // Units lie on a grid 20 wide: i % 20 picks the longitude column, i / 20 the
                // latitude row, and the extra i * 0.00001 keeps every longitude in a row distinct.
                ok = Exec(gps, {gpsId, BenchStation, QString::number(weight), 150 + i % 40,
                                Text6(121.40 + (i % 20) * 0.01 + i * 0.00001), Text6(29.80 + (i / 20) * 0.01),
                                now - age, double(10 + i % 20)});
                // Tanks i = 19, 39, … get site 0; the rest use 1001 + i % 300, which always
                // matches a seeded site.
                const int siteId = i % 20 == 19 ? 0 : 1001 + i % BenchSites;
                // Service state 5 for i = 49, 99, …, 399 (8 tanks) and 1 for the rest; first_power
                // rises by 0.5 from now - 300.
                ok = ok && Exec(tank, {BenchStation, gpsId, QStringLiteral("%1号罐").arg(i + 1), i % 50 == 49 ? 5 : 1,
                                       now - 300 + i * 0.5, now + 200, QStringLiteral("0"), siteId,
                                       QStringLiteral("抹灰砂浆"), QStringLiteral("M7.5"),
                                       QStringLiteral("1440%1").arg(57400000 + i), QStringLiteral("30吨移动筒仓"), 6000,
                                       now - 30});
            }
            // Commits only if every insert succeeded; otherwise rolls back, so a failed seed
            // leaves the database unchanged and returns false.
            ok = ok ? db.commit() : (db.rollback(), false);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace

void Init()
{
    velktest::IsolateSettings();
}

bool StartBenchServer(StationServerProcess &server, const QStringList &extraArgs)
{
    const QStringList args = QStringList{QStringLiteral("--session-timeout"), QStringLiteral("86400")} + extraArgs;
    // The first start makes the server create its database; it is stopped so the seed writes while
    // no server holds the file, and both starts get the same arguments.
    if (!server.start(QStringLiteral("empty"), args))
        return false;
    server.stop();
    if (!WriteStation(server.databasePath()))
        return false;
    // The database holds data now: the seed leaves it as it is.
    return server.start(QStringLiteral("empty"), args);
}

bool LoginClient(StationServerProcess &server)
{
    const qint32 number = server.login();
    // A login number of 0 means the login failed.
    if (number == 0)
        return false;
    SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
    LoginInfo().StationId = BenchStation;
    LoginInfo().UserName = QStringLiteral("admin");
    LoginInfo().UserId = QStringLiteral("101");
    LoginInfo().LoginNumber = number;
    Session().StationName = QStringLiteral("宁波砂浆站");
    // Starts from the stored settings, so fields not set here keep their values, and then points
    // every port at this process; the map service URL uses the geo port on loopback.
    TServerSettings s = ReadServerSettings();
    s.Host = server.host();
    s.Port = server.protocolPort();
    s.InstrumentPort = server.instrumentPort();
    s.MapPort = server.mapPort();
    s.VersionPort = server.versionPort();
    s.MapServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server.geoPort());
    // The same settings go to the in-process config and to storage; only the result of the write
    // is returned.
    SetServerConfig(s);
    return WriteServerSettings(s);
}

void Figure(const QString &name, double value, const QString &unit, double target, const QString &note)
{
    const bool hasTarget = target > 0;
    // Worked: 600 ms against a target of 1000 gives 0.60, "met"; 1200 gives 1.20, MISSED; a target
    // of 0 prints 0.00, MISSED.
    const double ratio = hasTarget ? value / target : 0;
    std::printf("FIGURE %-28s %10.1f %-3s target <= %9.1f %-3s ratio %5.2f  %s%s%s\n", qPrintable(name), value,
                qPrintable(unit), target, qPrintable(unit), ratio,
                !hasTarget     ? "MISSED (no target above 0)"
                : ratio <= 1.0 ? "met"
                               : "MISSED",
                note.isEmpty() ? "" : "  ", qPrintable(note));
    // The flush after each line lets a reader of the pipe see every line at once, in order.
    std::fflush(stdout);
}

void Info(const QString &name, double value, const QString &unit, const QString &note)
{
    std::printf("INFO   %-28s %10.1f %-3s %s\n", qPrintable(name), value, qPrintable(unit), qPrintable(note));
    std::fflush(stdout);
}

[[noreturn]] void Fail(const QString &what)
{
    std::printf("FAILED %s\n", qPrintable(what));
    std::fflush(stdout);
    // Standard output is flushed before exit(1), so the FAILED line is not lost.
    std::exit(1);
}

// Taking the vector by value leaves the caller's order intact; empty gives 0, and {3,1,2,4} sorts
// to 1,2,3,4 and gives (2+3)/2 = 2.5.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ResidentMiB(qint64 pid)
{
    // pid 0 reads the current process; VmRSS is in kB, so a value of 20480 kB gives 20 MiB, and a
    // missing file or line gives 0.
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
void Settle(int ms)
{
    // A local event loop keeps timers and queued signals running during the wait, which a sleep
    // would block.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TSimulationWatch::TSimulationWatch(const StationServerProcess &server) : m_connection(QUuid::createUuid().toString())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(server.databasePath());
    // Read-only with a busy timeout of 5000 ms, so a read that meets the server's write lock waits
    // instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    db.open();
    // The first stamp is the baseline, so WaitForStep waits for a change that comes after
    // construction.
    m_last = Stamp();
}

TSimulationWatch::~TSimulationWatch()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

double TSimulationWatch::Stamp()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Any newer data_time on any unit raises the maximum; an empty table gives NULL, read as 0,
    // and a failed query gives -1.
    return q.exec(QStringLiteral("SELECT MAX(data_time) FROM gps_units")) && q.next() ? q.value(0).toDouble() : -1;
}

bool TSimulationWatch::WaitForStep(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const double now = Stamp();
        // Only a newer stamp counts, and it becomes the baseline, so each call needs a further
        // step.
        if (now > m_last) {
            m_last = now;
            return true;
        }
        if (waited.elapsed() > timeoutMs)
            return false;
        // Polls every 20 ms with the event loop running; the timeout is checked after a read, so
        // even timeoutMs 0 reads once.
        Settle(20);
    }
}

TBenchAlarms::TBenchAlarms() : sound(std::make_shared<TSilentBeeper>()) {}

TWarnMessageManageOptions TBenchAlarms::Options()
{
    TWarnMessageManageOptions options;
    options.CachePath = cache.filePath(QStringLiteral("velk.cache"));
    // The options point at sound, so this TBenchAlarms must outlive their user; the cache file
    // goes when the temporary folder is removed with it.
    options.Sound = &sound;
    return options;
}

std::unique_ptr<TfrmMain> MakeMainWindow(TBenchAlarms &alarms, bool webMap)
{
    TMainWindowOptions options;
    options.WebMap = webMap;
    options.Alarms = alarms.Options();
    auto window = std::make_unique<TfrmMain>(options);
    window->SetUpdateWindow([](QWidget *, int, int) {});
    window->resize(1366, 768);
    window->show();
    return window;
}

TBenchTree::TBenchTree(IMapBridge &map, TWarnMessageManage &warn) : icons(TankImageList(16))
{
    view.setModel(&model);
    view.resize(249, 700);
    view.show();
    // Reads the config that LoginClient set.
    const TServerSettings s = ServerConfig();
    data = std::make_shared<TStationData>(s.Host, s.Port, s.MapServiceHost, s.MapServiceKey);
    // The model, data and station are declared before tree, so they are destroyed after it.
    tree = std::make_unique<TTreeManage>(&model, *data, station);
    tree->SetMap(&map);
    tree->SetWarnManager(&warn);
    tree->SetIconProvider([this](int index) {
        // An index out of range gives an empty icon rather than reading past the list.
        return index >= 0 && index < icons.size() ? QIcon(QPixmap::fromImage(icons.at(index))) : QIcon();
    });
    QObject::connect(tree.get(), &TTreeManage::ExpandRequested, &view, &QTreeView::expandAll);
    tree->AddRootNode(Session().StationName);
}

TBenchTree::~TBenchTree() = default;
} // namespace velkbench

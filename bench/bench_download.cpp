// Download step of the client against a floor: the same exchanges on a raw socket (request, count,
// each record read and acknowledged with "ok", the station size) without any merging. Then the same
// through a proxy that delays every piece by 25 ms each way, against the protocol's own round trips.
#include "BenchSupport.h"

#include "net/CommandTable.h"
#include "net/ServerAddress.h"
#include "session/Session.h"
#include "support/FaultProxy.h"
#include "sync/StationData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velkbench;

namespace {
// A blocking loopback connection that counts how often it waits for the server after sending.
class RawChannel
{
public:
    explicit RawChannel(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawChannel()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    int RoundTrips() const { return m_roundTrips; }

    bool Write(const void *data, size_t n)
    {
        m_sent = true;
        const char *p = static_cast<const char *>(data);
        while (n > 0) {
            const ssize_t w = ::send(m_fd, p, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            p += w;
            n -= size_t(w);
        }
        return true;
    }
    bool Read(void *data, size_t n)
    {
        if (m_sent) {
            ++m_roundTrips;
            m_sent = false;
        }
        char *p = static_cast<char *>(data);
        while (n > 0) {
            const ssize_t r = ::recv(m_fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    // Code and the station ID in a 10-byte field, each with its own write.
    bool Request(qint16 code)
    {
        char station[10] = {};
        std::memcpy(station, BenchStation.toLatin1().constData(), size_t(BenchStation.size()));
        return Write(&code, 2) && Write(station, sizeof station);
    }
    // Returns the number of records read, -1 on a failure.
    int List(qint16 code, int recordSize)
    {
        qint32 count = 0;
        if (!Request(code) || !Read(&count, 4))
            return -1;
        QByteArray record(recordSize, 0);
        for (qint32 i = 0; i < count; ++i) {
            if (!Read(record.data(), size_t(recordSize)) || !Write("ok", 2))
                return -1;
        }
        return count;
    }
    qint32 Int(qint16 code)
    {
        qint32 v = 0;
        return Request(code) && Read(&v, 4) ? v : -1;
    }

private:
    int m_fd = -1;
    int m_roundTrips = 0;
    bool m_sent = false;
};

int RecordSize(qint16 code)
{
    return FindCommand(code)->replySize;
}

struct FloorRun
{
    double ms = 0;
    int roundTrips = 0;
    int records = 0;
};

// The floor's two connections.
struct FloorChannels
{
    explicit FloorChannels(quint16 port) : site(port), device(port) {}
    RawChannel site;
    RawChannel device;
};

// Site list on one connection, GPS, tanks and station size on the other, as the client splits them;
// on a worker thread, as the data cycle runs the client's step.
FloorRun RunFloor(FloorChannels &c)
{
    if (!c.site.Ok() || !c.device.Ok())
        Fail(QStringLiteral("floor: no connection"));
    const int tripsBefore = c.site.RoundTrips() + c.device.RoundTrips();
    FloorRun r;
    int sites = 0, units = 0, tanks = 0;
    qint32 size = -1;
    QThread *worker = QThread::create([&] {
        QElapsedTimer t;
        t.start();
        sites = c.site.List(CmdDownloadSites, RecordSize(CmdDownloadSites));
        units = c.device.List(CmdDownloadGps, RecordSize(CmdDownloadGps));
        tanks = c.device.List(CmdDownloadTanks, RecordSize(CmdDownloadTanks));
        size = c.device.Int(CmdStationSize);
        r.ms = double(t.nsecsElapsed()) / 1e6;
    });
    worker->start();
    worker->wait();
    delete worker;
    if (sites != BenchSites || units != BenchUnits || tanks != BenchUnits || size < 0)
        Fail(QStringLiteral("floor: got %1 sites, %2 GPS, %3 tanks").arg(sites).arg(units).arg(tanks));
    r.roundTrips = c.site.RoundTrips() + c.device.RoundTrips() - tripsBefore;
    r.records = sites + units + tanks;
    return r;
}

// One download step of the client's tree manager, on a worker thread as the data cycle runs it.
double RunClient(TStationData &data)
{
    QElapsedTimer t;
    QThread *worker = QThread::create([&data, &t] {
        t.start();
        data.Download(LoginInfo().StationId);
    });
    worker->start();
    worker->wait();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    delete worker;
    TGpsMapCopy gps;
    TTankMapCopy tanks;
    data.GpsServer().CopyMaps(gps, tanks, false);
    if (data.Sites().Nodes().size() != size_t(BenchSites) || gps.size() != size_t(BenchUnits) ||
        tanks.size() != size_t(BenchUnits))
        Fail(QStringLiteral("client download incomplete: %1 sites, %2 GPS, %3 tanks")
                 .arg(data.Sites().Nodes().size())
                 .arg(gps.size())
                 .arg(tanks.size()));
    return ms;
}

std::unique_ptr<TStationData> MakeData(quint16 port)
{
    const TServerSettings s = ServerConfig();
    return std::make_unique<TStationData>(s.Host, port, s.MapServiceHost, s.MapServiceKey);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Init();
    const int repeats =
        qEnvironmentVariableIntValue("VELK_BENCH_REPEATS") > 0 ? qEnvironmentVariableIntValue("VELK_BENCH_REPEATS") : 9;
    StationServerProcess server;
    if (!StartBenchServer(server) || !LoginClient(server))
        Fail(QStringLiteral("bench server: ") + server.serverLog().right(400));

    // Loopback: interleaved runs, medians. The client's first step also converts 400 new positions.
    // Two floors: the raw exchanges on connections opened for each run, and on connections kept open
    // across runs as the client keeps its channels. A fresh loopback connection is often served faster
    // than one that has sat idle between runs (the threads of both ends get placed differently), so the
    // two differ by the kernel's luck; the target uses the kept floor, the set-up the client itself runs
    // in, and the cost per round trip is taken above the better of the two.
    auto data = MakeData(server.protocolPort());
    const double first = RunClient(*data);
    std::vector<double> keptFloors;
    std::vector<double> freshFloors;
    std::vector<double> clients;
    FloorRun lastFloor;
    FloorChannels keptChannels(server.protocolPort());
    for (int i = 0; i < repeats; ++i) {
        lastFloor = RunFloor(keptChannels);
        keptFloors.push_back(lastFloor.ms);
        {
            FloorChannels fresh(server.protocolPort());
            freshFloors.push_back(RunFloor(fresh).ms);
        }
        clients.push_back(RunClient(*data));
    }
    const double keptMs = Median(keptFloors);
    const double freshMs = Median(freshFloors);
    const double clientMs = Median(clients);
    const double betterMs = std::min(keptMs, freshMs);
    Info(QStringLiteral("download.floor.kept"), keptMs, QStringLiteral("ms"),
         QStringLiteral("raw socket, connections kept, %1 records, %2 round trips")
             .arg(lastFloor.records)
             .arg(lastFloor.roundTrips));
    Info(QStringLiteral("download.floor.fresh"), freshMs, QStringLiteral("ms"),
         QStringLiteral("raw socket, connections opened for each run"));
    Info(QStringLiteral("download.client.first"), first, QStringLiteral("ms"),
         QStringLiteral("first step, with the conversion of 400 positions"));
    Info(QStringLiteral("download.client.per_round_trip"), 1000.0 * (clientMs - betterMs) / lastFloor.roundTrips,
         QStringLiteral("us"),
         QStringLiteral("client's cost per round trip above the better floor (%1 ms)").arg(betterMs, 0, 'f', 1));
    Figure(QStringLiteral("download.client"), clientMs, QStringLiteral("ms"), 1.15 * keptMs,
           QStringLiteral("target 1.15 x kept floor"));

    // Through 25 ms each way: only the protocol's own round trips may cost time.
    FaultProxy proxy(server.host(), server.protocolPort());
    if (proxy.Port() == 0)
        Fail(QStringLiteral("proxy"));
    FaultProxy::Faults f;
    f.latencyMs = 25;
    proxy.SetFaults(f);
    FloorChannels slowChannels(proxy.Port());
    const FloorRun slowFloor = RunFloor(slowChannels);
    Info(QStringLiteral("latency.floor"), slowFloor.ms, QStringLiteral("ms"),
         QStringLiteral("raw socket through the proxy"));
    auto slowData = MakeData(proxy.Port());
    // A first step: it also converts the 400 positions (straight to the map service, not delayed).
    const double slow = RunClient(*slowData);
    const double budget = 1.05 * lastFloor.roundTrips * 50.0;
    Figure(QStringLiteral("latency.client"), slow, QStringLiteral("ms"), budget,
           QStringLiteral("target 1.05 x %1 round trips x 50 ms").arg(lastFloor.roundTrips));
    server.stop();
    return 0;
}

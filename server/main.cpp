#include "DemoSeed.h"
#include "InstrumentServer.h"
#include "ProtocolServer.h"
#include "ServerOptions.h"
#include "StationStore.h"
#include "WebServers.h"
#include "platform/Log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#ifndef VELK_WEB_ROOT
#define VELK_WEB_ROOT "web"
#endif

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

bool ParseOptions(const QStringList &args, ServerOptions &o)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Reference station server: command port, instrument port, map page, "
                                               "version handler and map-service stand-in."));
    p.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite database file."), QStringLiteral("path"),
                                QStringLiteral("station-server.db"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Fill an empty database: demo or empty."),
                                  QStringLiteral("kind"));
    const QCommandLineOption simulate(QStringLiteral("simulate"), QStringLiteral("Move weights, times and positions."));
    const QCommandLineOption bind(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("addr"), o.bindAddress);
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Command port (0 = any)."),
                                  QStringLiteral("n"), QString::number(o.port));
    const QCommandLineOption instrument(QStringLiteral("instrument-port"), QStringLiteral("Instrument port."),
                                        QStringLiteral("n"), QString::number(o.instrumentPort));
    const QCommandLineOption map(QStringLiteral("map-port"), QStringLiteral("Map page port."), QStringLiteral("n"),
                                 QString::number(o.mapPort));
    const QCommandLineOption version(QStringLiteral("version-port"), QStringLiteral("Version handler port."),
                                     QStringLiteral("n"), QString::number(o.versionPort));
    const QCommandLineOption geo(QStringLiteral("geo-port"), QStringLiteral("Map-service stand-in port."),
                                 QStringLiteral("n"), QString::number(o.geoPort));
    const QCommandLineOption webRoot(QStringLiteral("web-root"), QStringLiteral("Folder of the map page."),
                                     QStringLiteral("dir"), QStringLiteral(VELK_WEB_ROOT));
    const QCommandLineOption geoAk(QStringLiteral("geo-ak"), QStringLiteral("Access key of the map-service stand-in."),
                                   QStringLiteral("key"), o.geoAk);
    const QCommandLineOption appVersion(QStringLiteral("app-version"), QStringLiteral("Newest client version."),
                                        QStringLiteral("v"), o.appVersion);
    const QCommandLineOption appFile(QStringLiteral("app-url"),
                                     QStringLiteral("Program file served behind AppUrl (its folder is served)."),
                                     QStringLiteral("file"));
    const QCommandLineOption appDescript(QStringLiteral("app-descript"), QStringLiteral("Update description."),
                                         QStringLiteral("text"), o.appDescript);
    const QCommandLineOption appTime(QStringLiteral("app-update-time"), QStringLiteral("Update time."),
                                     QStringLiteral("time"), o.appUpdateTime);
    const QCommandLineOption readTimeout(QStringLiteral("read-timeout"),
                                         QStringLiteral("Milliseconds a started exchange may stall."),
                                         QStringLiteral("ms"), QString::number(o.readTimeoutMs));
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"),
                                         QStringLiteral("Milliseconds a connection may sit between exchanges."),
                                         QStringLiteral("ms"), QString::number(o.idleTimeoutMs));
    const QCommandLineOption sessionTimeout(QStringLiteral("session-timeout"),
                                            QStringLiteral("Seconds a login lives without heartbeat."),
                                            QStringLiteral("s"), QString::number(o.sessionTimeoutS));
    const QCommandLineOption noLoginCheck(QStringLiteral("no-login-check"),
                                          QStringLiteral("Answer station data without a live login (tests only)."));
    const QCommandLineOption simInterval(QStringLiteral("simulate-interval"),
                                         QStringLiteral("Milliseconds between simulation steps."), QStringLiteral("ms"),
                                         QString::number(o.simulateIntervalMs));
    p.addOptions({db,      seed,        simulate,    bind,           port,         instrument, map,
                  version, geo,         webRoot,     geoAk,          appVersion,   appFile,    appDescript,
                  appTime, readTimeout, idleTimeout, sessionTimeout, noLoginCheck, simInterval});
    p.process(args);

    bool ok = true;
    const auto number = [&](const QCommandLineOption &opt, int low, int high) {
        bool good = false;
        const int v = p.value(opt).toInt(&good);
        if (!good || v < low || v > high) {
            std::fprintf(stderr, "invalid --%s\n", qPrintable(opt.names().first()));
            ok = false;
        }
        return v;
    };
    o.dbPath = p.value(db);
    o.seed = p.value(seed);
    o.simulate = p.isSet(simulate);
    o.bindAddress = p.value(bind);
    o.port = number(port, 0, 65535);
    o.instrumentPort = number(instrument, 0, 65535);
    o.mapPort = number(map, 0, 65535);
    o.versionPort = number(version, 0, 65535);
    o.geoPort = number(geo, 0, 65535);
    o.webRoot = p.value(webRoot);
    o.geoAk = p.value(geoAk);
    o.appVersion = p.value(appVersion);
    o.appFile = p.value(appFile);
    o.appDescript = p.value(appDescript);
    o.appUpdateTime = p.value(appTime);
    o.readTimeoutMs = number(readTimeout, 100, 3600000);
    o.idleTimeoutMs = number(idleTimeout, 100, 86400000);
    o.sessionTimeoutS = number(sessionTimeout, 1, 86400);
    o.loginCheck = !p.isSet(noLoginCheck);
    o.simulateIntervalMs = number(simInterval, 100, 3600000);
    if (!o.seed.isEmpty() && o.seed != QLatin1String("demo") && o.seed != QLatin1String("empty")) {
        std::fprintf(stderr, "--seed must be demo or empty\n");
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("station-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELK_VERSION));

    ServerOptions options;
    if (!ParseOptions(QCoreApplication::arguments(), options))
        return 2;

    // Log lines go to standard error; standard output carries only the ports line.
    SetLogSink(&app, [](const QString &line, int) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    SetLogEnabled(true);

    StationStore store;
    if (!store.open(options.dbPath)) {
        std::fprintf(stderr, "cannot open database %s\n", qPrintable(options.dbPath));
        return 1;
    }
    if (!options.seed.isEmpty()) {
        if (store.isEmpty()) {
            const bool seeded = options.seed == QLatin1String("demo") ? SeedDemo(store) : SeedEmpty(store);
            if (!seeded) {
                std::fprintf(stderr, "seeding failed\n");
                return 1;
            }
        } else {
            std::fprintf(stderr, "database already holds data; --seed %s left it unchanged\n",
                         qPrintable(options.seed));
        }
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const QHostAddress address(options.bindAddress);
    if (address.isNull()) {
        std::fprintf(stderr, "invalid --bind %s\n", qPrintable(options.bindAddress));
        return 2;
    }
    ProtocolServer protocol(store, options);
    InstrumentServer instruments(store, options);
    if (!protocol.listen(address, quint16(options.port)) ||
        !instruments.listen(address, quint16(options.instrumentPort))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(protocol.errorString() + instruments.errorString()));
        return 1;
    }
    options.port = protocol.serverPort();
    options.instrumentPort = instruments.serverPort();
    WebServers web(options);
    if (!web.start()) {
        std::fprintf(stderr, "cannot listen on the HTTP ports\n");
        return 1;
    }

    QJsonObject ports;
    ports[QStringLiteral("port")] = options.port;
    ports[QStringLiteral("instrumentPort")] = options.instrumentPort;
    ports[QStringLiteral("mapPort")] = options.mapPort;
    ports[QStringLiteral("versionPort")] = options.versionPort;
    ports[QStringLiteral("geoPort")] = options.geoPort;
    ports[QStringLiteral("bind")] = options.bindAddress;
    std::fprintf(stdout, "%s\n", QJsonDocument(ports).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);

    QTimer simulation;
    unsigned tick = 0;
    if (options.simulate) {
        QObject::connect(&simulation, &QTimer::timeout, &app, [&store, &tick] { SimulateStep(store, ++tick); });
        simulation.start(options.simulateIntervalMs);
    }

    QSocketNotifier stopper(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    const int rc = app.exec();

    simulation.stop();
    web.stop();
    protocol.stopAll();
    instruments.stopAll();
    store.close();
    std::fprintf(stderr, "station-server stopped\n");
    return rc;
}

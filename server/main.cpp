/*
 * Starts the station server. It reads settings from an optional key=value file and the command
 * line into ServerOptions, opens and optionally seeds the SQLite store, and starts the two TCP
 * ports and the three HTTP services on the bind address. Once every port is bound, it prints the
 * port numbers as one JSON line on standard output, runs the optional simulation timer, and waits
 * in the Qt event loop until SIGINT or SIGTERM arrives through a socket pair. It then tells every
 * port to stop at once, waits a bounded time for connections to end, and closes the store only if
 * they all did.
 */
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
#include <QFile>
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
// Default page folder when the build defines none. ParseOptions compares against this value to
// decide whether to look beside the installed program.
#define VELK_WEB_ROOT "web"
#endif

namespace {

// The two ends of a socket pair: the signal handler writes to [1], and the event loop watches [0].
int g_signalPipe[2] = {-1, -1};

// Only write() is called here, which a signal handler may use. The byte wakes the QSocketNotifier
// in main, and the loop is quit there, outside the handler.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Flags take no value on the command line; in the configuration file they read true/false.
const QStringList kFlags = {QStringLiteral("simulate"), QStringLiteral("no-login-check")};

// key=value lines, '#' starting a comment line; keys are the long option names. Returns the same
// settings as command-line arguments, which go before the real ones so that the command line wins.
bool ConfigArguments(const QString &path, const QStringList &known, QStringList &out)
{
    QFile file(path);
    // An unreadable file makes ParseOptions return false, and main then exits with 2.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read --config %s\n", qPrintable(path));
        return false;
    }
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Lines starting with ';' are comments as well as those starting with '#', and blank lines
        // are skipped. The line was trimmed first, so an indented '#' also counts.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Without '=', left(-1) gives the whole line, which is then reported as an unknown
        // setting.
        const QString key = line.left(eq).trimmed();
        QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        // One pair of surrounding double quotes is dropped, so name="a b" gives a b; a lone quote
        // or inner quotes are kept.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // config itself is not in known, so a file cannot name another file.
        if (eq < 0 || !known.contains(key)) {
            std::fprintf(stderr, "%s:%d: unknown setting %s\n", qPrintable(path), lineNo, qPrintable(key));
            return false;
        }
        // A flag becomes a bare --name when true and is left out when false. simulate=Yes adds
        // --simulate, simulate=off adds nothing, and simulate=maybe is an error.
        if (kFlags.contains(key)) {
            const QString v = value.toLower();
            if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1") ||
                v == QLatin1String("on"))
                out << QStringLiteral("--") + key;
            else if (v != QLatin1String("false") && v != QLatin1String("no") && v != QLatin1String("0") &&
                     v != QLatin1String("off")) {
                std::fprintf(stderr, "%s:%d: %s takes true or false\n", qPrintable(path), lineNo, qPrintable(key));
                return false;
            }
        } else {
            // Every other setting becomes --name=value: port=8098 gives --port=8098. An empty
            // value is passed on as --name= for the option checks to judge.
            out << QStringLiteral("--") + key + QLatin1Char('=') + value;
        }
    }
    return true;
}

bool ParseOptions(const QStringList &args, ServerOptions &o)
{
    // This is the real parser; p.process() prints help, the version or an error and exits the
    // program by itself.
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Reference station server: the command port, the instrument port, the map page, the version handler\n"
        "and a stand-in for the map service, with its data in one SQLite file.\n"
        "\n"
        "Settings may also come from a file given with --config: one setting a line, written as\n"
        "name=value with the long option name (port=8098, db=/var/lib/station-server/station.db,\n"
        "simulate=true); lines starting with # are comments. Options on the command line override the file.\n"
        "\n"
        "Requests carry no token: a request is served when a live login of its station came from the same\n"
        "address, and a guarded command only when one of those logins' roles holds its permission code.\n"
        "\n"
        "Map base layer: without --tile-url the page draws land, coast and city names from data it ships\n"
        "(no request leaves this server). With a tile URL it draws those tiles and moves each marker from\n"
        "the map service's datum (--map-datum, bd09) to the tiles' datum (--tile-datum). One example each:\n"
        "  WGS-84:  tile-url=https://tile.openstreetmap.org/{z}/{x}/{y}.png  tile-datum=wgs84\n"
        "           tile-max-zoom=19  tile-attribution=(c) OpenStreetMap contributors\n"
        "  GCJ-02:  tile-url=https://webrd0{s}.is.autonavi.com/appmaptile?style=8&x={x}&y={y}&z={z}\n"
        "           tile-subdomains=1234  tile-datum=gcj02  tile-max-zoom=18\n"
        "  BD-09:   tile-url=http://tiles.example.lan/bd09/{z}/{x}/{y}.png  tile-datum=bd09\n"
        "           (a tile server of the station's own on the usual web tile grid; the BD-09 map\n"
        "           service's own tiles are numbered on a grid of their own that no template addresses)"));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read settings from <file> (name=value lines) first."),
                                    QStringLiteral("file"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("SQLite database file, created with mode 0600 when missing."),
                                QStringLiteral("path"), QStringLiteral("station-server.db"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Fill an empty database: demo (sample station with history) or "
                                                 "empty (station 10001 with its manager only)."),
                                  QStringLiteral("kind"));
    // Flags have no value name, which makes them take no value on the command line; kFlags lists
    // the same two names for the file.
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Move weights, times and positions of the units."));
    // Most defaults are the values already in o, so a setting not given keeps its ServerOptions
    // default after parsing, and the help text shows it.
    const QCommandLineOption bind(QStringLiteral("bind"), QStringLiteral("Address every port listens on."),
                                  QStringLiteral("addr"), o.bindAddress);
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Command port (0 = any free port)."),
                                  QStringLiteral("n"), QString::number(o.port));
    const QCommandLineOption instrument(QStringLiteral("instrument-port"),
                                        QStringLiteral("Instrument command port (0 = any free port)."),
                                        QStringLiteral("n"), QString::number(o.instrumentPort));
    const QCommandLineOption map(QStringLiteral("map-port"), QStringLiteral("Map page port (0 = any free port)."),
                                 QStringLiteral("n"), QString::number(o.mapPort));
    const QCommandLineOption version(QStringLiteral("version-port"),
                                     QStringLiteral("Version handler port (0 = any free port)."), QStringLiteral("n"),
                                     QString::number(o.versionPort));
    const QCommandLineOption geo(QStringLiteral("geo-port"),
                                 QStringLiteral("Map-service stand-in port (0 = any free port)."), QStringLiteral("n"),
                                 QString::number(o.geoPort));
    const QCommandLineOption webRoot(QStringLiteral("web-root"), QStringLiteral("Folder of the map page."),
                                     QStringLiteral("dir"), QStringLiteral(VELK_WEB_ROOT));
    const QCommandLineOption geoAk(QStringLiteral("geo-ak"),
                                   QStringLiteral("Access key the map-service stand-in accepts."),
                                   QStringLiteral("key"), o.geoAk);
    const QCommandLineOption tileUrl(
        QStringLiteral("tile-url"),
        QStringLiteral("Base layer of the map page: a tile URL template with {z}, {x}, {y} and optionally {s} "
                       "(http or https). Empty (the default): the offline layer of land, coast and city names, "
                       "which makes no request beyond this server. A tile source that gives no tile falls back "
                       "to the offline layer with a note on the page."),
        QStringLiteral("template"));
    const QCommandLineOption tileSubdomains(QStringLiteral("tile-subdomains"),
                                            QStringLiteral("Letters or digits that {s} in --tile-url takes in turn "
                                                           "(abc, 1234)."),
                                            QStringLiteral("chars"));
    const QCommandLineOption tileAttribution(QStringLiteral("tile-attribution"),
                                             QStringLiteral("Credit line the tile source asks for, shown on the map."),
                                             QStringLiteral("text"));
    const QCommandLineOption tileMaxZoom(QStringLiteral("tile-max-zoom"),
                                         QStringLiteral("Highest zoom level the tile source serves (1-22)."),
                                         QStringLiteral("n"), QString::number(o.tileMaxZoom));
    const QCommandLineOption tileDatum(QStringLiteral("tile-datum"),
                                       QStringLiteral("Datum of the tiles: wgs84, gcj02 or bd09. The page moves each "
                                                      "marker from --map-datum to it."),
                                       QStringLiteral("datum"), o.tileDatum);
    const QCommandLineOption mapDatum(QStringLiteral("map-datum"),
                                      QStringLiteral("Datum of the positions the client sends, i.e. of its map "
                                                     "service's conversion replies: wgs84, gcj02 or bd09."),
                                      QStringLiteral("datum"), o.mapDatum);
    const QCommandLineOption appVersion(QStringLiteral("app-version"),
                                        QStringLiteral("Newest client version the version handler announces."),
                                        QStringLiteral("v"), o.appVersion);
    const QCommandLineOption appFile(QStringLiteral("app-url"),
                                     QStringLiteral("Program file served behind AppUrl (its folder is served)."),
                                     QStringLiteral("file"));
    const QCommandLineOption appDescript(QStringLiteral("app-descript"),
                                         QStringLiteral("Update description the version handler announces."),
                                         QStringLiteral("text"), o.appDescript);
    const QCommandLineOption appTime(QStringLiteral("app-update-time"),
                                     QStringLiteral("Update time the version handler announces."),
                                     QStringLiteral("time"), o.appUpdateTime);
    const QCommandLineOption readTimeout(QStringLiteral("read-timeout"),
                                         QStringLiteral("Milliseconds a started exchange may stall, and a reply may "
                                                        "take to drain, before the connection ends."),
                                         QStringLiteral("ms"), QString::number(o.readTimeoutMs));
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"),
                                         QStringLiteral("Milliseconds a connection with a valid login or authorised "
                                                        "request may sit between exchanges."),
                                         QStringLiteral("ms"), QString::number(o.idleTimeoutMs));
    const QCommandLineOption authTimeout(QStringLiteral("auth-timeout"),
                                         QStringLiteral("Milliseconds any other connection may sit between "
                                                        "exchanges."),
                                         QStringLiteral("ms"), QString::number(o.authTimeoutMs));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Connections each port keeps open at most; when full, the "
                                                           "oldest one without a login makes room."),
                                            QStringLiteral("n"), QString::number(o.maxConnections));
    const QCommandLineOption maxPerAddress(QStringLiteral("max-per-address"),
                                           QStringLiteral("Connections each port keeps open from one address."),
                                           QStringLiteral("n"), QString::number(o.maxPerAddress));
    const QCommandLineOption httpDeadline(QStringLiteral("http-deadline"),
                                          QStringLiteral("Seconds an HTTP request may take to arrive whole."),
                                          QStringLiteral("s"), QString::number(o.httpDeadlineS));
    const QCommandLineOption loginDelay(QStringLiteral("login-delay"),
                                        QStringLiteral("Milliseconds of the first wait after 5 failed logins of one "
                                                       "user from one address; each further failure doubles it, "
                                                       "up to 60000."),
                                        QStringLiteral("ms"), QString::number(o.loginDelayMs));
    const QCommandLineOption sessionTimeout(QStringLiteral("session-timeout"),
                                            QStringLiteral("Seconds a login lives without heartbeat."),
                                            QStringLiteral("s"), QString::number(o.sessionTimeoutS));
    const QCommandLineOption noLoginCheck(QStringLiteral("no-login-check"),
                                          QStringLiteral("Serve every request without a login or permission "
                                                         "(tests only)."));
    const QCommandLineOption simInterval(QStringLiteral("simulate-interval"),
                                         QStringLiteral("Milliseconds between simulation steps."), QStringLiteral("ms"),
                                         QString::number(o.simulateIntervalMs));
    // One list feeds both parsers and also the set of keys a configuration file may use.
    const QList<QCommandLineOption> all{config,
                                        db,
                                        seed,
                                        simulate,
                                        bind,
                                        port,
                                        instrument,
                                        map,
                                        version,
                                        geo,
                                        webRoot,
                                        geoAk,
                                        tileUrl,
                                        tileSubdomains,
                                        tileAttribution,
                                        tileMaxZoom,
                                        tileDatum,
                                        mapDatum,
                                        appVersion,
                                        appFile,
                                        appDescript,
                                        appTime,
                                        readTimeout,
                                        idleTimeout,
                                        authTimeout,
                                        maxConnections,
                                        maxPerAddress,
                                        httpDeadline,
                                        loginDelay,
                                        sessionTimeout,
                                        noLoginCheck,
                                        simInterval};
    p.addOptions(all);

    // The configuration file first, the command line after it.
    QStringList effective = args;
    {
        // A first pass reads the same arguments only to find --config. When this pass fails to
        // parse, the file is not read and the real parse below reports the error.
        QCommandLineParser first;
        first.addOptions(all);
        first.addHelpOption();
        first.addVersionOption();
        if (first.parse(args) && first.isSet(config)) {
            QStringList known;
            for (const QCommandLineOption &opt : all) {
                // The key a file uses is each option's first name, its long one.
                if (opt.names().first() != QLatin1String("config"))
                    known << opt.names().first();
            }
            QStringList fromFile;
            if (!ConfigArguments(first.value(config), known, fromFile))
                return false;
            // The file's settings go after the program name and before the real arguments. With
            // port=8098 in the file and --port 9000 given, value() returns the last one, 9000.
            effective = args.mid(0, 1) + fromFile + args.mid(1);
        }
    }
    p.process(effective);

    bool ok = true;
    // Reads an integer option and checks it against [low, high], both inclusive. A bad value is
    // reported and clears ok, but parsing goes on, so every bad option is listed before returning;
    // --port 70000 and --port abc each print "invalid --port".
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
    // 0 is allowed for every port and means any free one; the number actually bound is written
    // back later.
    o.port = number(port, 0, 65535);
    o.instrumentPort = number(instrument, 0, 65535);
    o.mapPort = number(map, 0, 65535);
    o.versionPort = number(version, 0, 65535);
    o.geoPort = number(geo, 0, 65535);
    o.webRoot = p.value(webRoot);
    // An installed server finds the page beside its program (bin/../share/velk/web) when the folder it
    // was built with is not there.
    if (o.webRoot == QStringLiteral(VELK_WEB_ROOT) && !QFileInfo(o.webRoot).isDir()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velk/web");
        if (QFileInfo(installed).isDir())
            o.webRoot = QFileInfo(installed).canonicalFilePath();
    }
    o.geoAk = p.value(geoAk);
    o.tileUrl = p.value(tileUrl).trimmed();
    o.tileSubdomains = p.value(tileSubdomains).trimmed();
    o.tileAttribution = p.value(tileAttribution);
    o.tileMaxZoom = number(tileMaxZoom, 1, 22);
    // Datums are lower-cased before the check, so BD09 is accepted as bd09.
    o.tileDatum = p.value(tileDatum).toLower();
    o.mapDatum = p.value(mapDatum).toLower();
    const QStringList datums{QStringLiteral("wgs84"), QStringLiteral("gcj02"), QStringLiteral("bd09")};
    for (const auto &[opt, value] : {std::pair{&tileDatum, o.tileDatum}, std::pair{&mapDatum, o.mapDatum}}) {
        if (!datums.contains(value)) {
            std::fprintf(stderr, "--%s must be wgs84, gcj02 or bd09\n", qPrintable(opt->names().first()));
            ok = false;
        }
    }
    if (!o.tileUrl.isEmpty()) {
        const bool web =
            o.tileUrl.startsWith(QLatin1String("http://")) || o.tileUrl.startsWith(QLatin1String("https://"));
        const bool placed = o.tileUrl.contains(QLatin1String("{z}")) && o.tileUrl.contains(QLatin1String("{x}")) &&
                            o.tileUrl.contains(QLatin1String("{y}"));
        if (!web || !placed) {
            std::fprintf(stderr, "--tile-url must be an http(s) URL with {z}, {x} and {y}\n");
            ok = false;
        }
        // {s} needs characters to take turns from, for example tile-subdomains=abc.
        if (o.tileUrl.contains(QLatin1String("{s}")) && o.tileSubdomains.isEmpty()) {
            std::fprintf(stderr, "--tile-url uses {s}: give --tile-subdomains\n");
            ok = false;
        }
    }
    o.appVersion = p.value(appVersion);
    o.appFile = p.value(appFile);
    o.appDescript = p.value(appDescript);
    o.appUpdateTime = p.value(appTime);
    // A value outside a range is refused: --read-timeout 50 is below the 100 ms minimum.
    o.readTimeoutMs = number(readTimeout, 100, 3600000);
    o.idleTimeoutMs = number(idleTimeout, 100, 86400000);
    o.authTimeoutMs = number(authTimeout, 100, 86400000);
    o.maxConnections = number(maxConnections, 1, 100000);
    o.maxPerAddress = number(maxPerAddress, 1, 100000);
    o.httpDeadlineS = number(httpDeadline, 1, 3600);
    o.loginDelayMs = number(loginDelay, 1, 60000);
    o.sessionTimeoutS = number(sessionTimeout, 1, 86400);
    o.loginCheck = !p.isSet(noLoginCheck);
    o.simulateIntervalMs = number(simInterval, 100, 3600000);
    // An empty --seed means no seeding; any value other than demo or empty is refused.
    if (!o.seed.isEmpty() && o.seed != QLatin1String("demo") && o.seed != QLatin1String("empty")) {
        std::fprintf(stderr, "--seed must be demo or empty\n");
        ok = false;
    }
    // Every check has run; false means at least one message is on standard error.
    return ok;
}

// Text from the wire reaches the log; control characters (but the tab that separates the log's own
// columns) are written as \xNN so that no peer can forge or hide log lines.
QString EscapeControl(const QString &line)
{
    QString out;
    out.reserve(line.size());
    for (QChar c : line) {
        const char16_t u = c.unicode();
        // Escapes C0 controls except tab, DEL, the range U+0080 to U+009F, and the Unicode line
        // and paragraph separators. Code points up to 0xff get two hex digits and others four, so
        // a newline becomes \x0a and U+2028 becomes \x2028.
        if ((u < 0x20 && u != u'\t') || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(int(u), u > 0xff ? 4 : 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    // The Qt application object comes first, since arguments(), the log sink and the event loop
    // all use it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("station-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELK_VERSION));

    ServerOptions options;
    // Exit code 2 is for bad options and a bad --bind; 1 is for failures at run time.
    if (!ParseOptions(QCoreApplication::arguments(), options))
        return 2;

    // Log lines go to standard error; standard output carries only the ports line.
    SetLogSink(&app, [](const QString &line, int) { std::fprintf(stderr, "%s\n", qPrintable(EscapeControl(line))); });
    // From here on, each log line passes through EscapeControl on its way to standard error.
    SetLogEnabled(true);

    StationStore store;
    // The store is opened before any port listens, so a bad --db path ends the process with 1
    // before any port is opened.
    if (!store.open(options.dbPath)) {
        std::fprintf(stderr, "cannot open database %s\n", qPrintable(options.dbPath));
        return 1;
    }
    if (!options.seed.isEmpty()) {
        // Seeding only fills an empty database; a store that already holds data is left as it is,
        // and the server still starts.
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

    // The pair is made before any handler is installed, so OnSignal always has a descriptor to
    // write to.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume where the system allows it,
    // instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Ignored so that a write to a peer that has gone away returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    const QHostAddress address(options.bindAddress);
    // A --bind that is not a numeric address gives a null QHostAddress and is refused here.
    if (address.isNull()) {
        std::fprintf(stderr, "invalid --bind %s\n", qPrintable(options.bindAddress));
        return 2;
    }
    ProtocolServer protocol(store, options);
    InstrumentServer instruments(store, options);
    // Port 0 lets the system choose; serverPort() below reads back the number actually bound.
    if (!protocol.listen(address, quint16(options.port)) ||
        !instruments.listen(address, quint16(options.instrumentPort))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(protocol.errorString() + instruments.errorString()));
        return 1;
    }
    // Written back before WebServers is made, so the ports line holds the real numbers.
    options.port = protocol.serverPort();
    options.instrumentPort = instruments.serverPort();
    // web holds the options by reference, and start() writes its own chosen HTTP ports back into
    // them.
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
    // This is the only output on standard output: one compact JSON object of the ports and the
    // bind address. It is flushed at once, so a process reading the pipe sees it while the server
    // runs.
    std::fprintf(stdout, "%s\n", QJsonDocument(ports).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);

    QTimer simulation;
    unsigned tick = 0;
    if (options.simulate) {
        // Each timeout runs one SimulateStep on the main thread, with a counter that starts at 1.
        QObject::connect(&simulation, &QTimer::timeout, &app, [&store, &tick] { SimulateStep(store, ++tick); });
        simulation.start(options.simulateIntervalMs);
    }

    QSocketNotifier stopper(g_signalPipe[0], QSocketNotifier::Read);
    // The first byte on the pair's read end quits the event loop.
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    // rc is the event loop's exit code, and the process ends with it whichever way the shutdown
    // goes.
    const int rc = app.exec();

    // Every port is told at once; whatever the peers do, the process ends within a few seconds.
    simulation.stop();
    // Stop is requested on every port before any wait, so all connections end in parallel;
    // web.stop() joins its own listeners.
    protocol.requestStop();
    instruments.requestStop();
    web.stop();
    // The command port gets at most 2000 ms and the instrument port at most 500 ms.
    const bool ended = protocol.stopAll(2000) && instruments.stopAll(500);
    if (!ended) {
        // A connection thread still holds the store: leave without closing it (the file stays consistent).
        std::fprintf(stderr, "station-server stopped with connections still ending\n");
        // _exit skips every destructor and exit handler, so nothing waits on the threads still
        // running; standard error is flushed by hand first.
        std::fflush(stderr);
        ::_exit(rc);
    }
    // Closed only after every connection thread is done with the store.
    store.close();
    std::fprintf(stderr, "station-server stopped\n");
    return rc;
}

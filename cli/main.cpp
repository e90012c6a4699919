// velk-cli: logs in to a station server and prints the station's tree, counts, a tank's moves or the
// site statistics, headless, through the client's own core.
#include "CliPlan.h"
#include "CliTree.h"
#include "DispatchCommand.h"

#include "net/DayNumber.h"
#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "platform/Settings.h"
#include "session/LoginExchange.h"
#include "session/Session.h"
#include "session/StationIdCheck.h"
#include "stats/TStatisticsSocketServer.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "sync/TDataCycle.h"
#include "sync/TTankInfoServer.h"
#include "tree/TTreeViewManageUnit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardItemModel>
#include <QTcpSocket>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {
// Printed on standard error for usage errors, and on standard output ahead of HelpText for --help.
const char *UsageText = "Usage: velk-cli [OPTIONS] login STATION USER [PASSWORD] COMMAND\n";

const char *HelpText =
    "Logs in to a station server and prints the station's site/tank tree, its counts, a tank's moves or the\n"
    "site statistics, as text or JSON.\n"
    "\n"
    "Options:\n"
    "  --server HOST:PORT   the station server's command port (default: the client's ServerHost and\n"
    "                       ServerPort settings, else 127.0.0.1:8098)\n"
    "  --map-service URL    base address of the map web service that converts positions (default: the\n"
    "                       client's MapServiceHost setting); its key is the MapServiceKey setting\n"
    "  --json               print JSON instead of text\n"
    "  --timeout SECONDS    how long to wait for each reply (default 15)\n"
    "  -h, --help           show this help and exit\n"
    "  -v, --version        show the version and exit\n"
    "\n"
    "Arguments:\n"
    "  STATION              the five-digit station ID\n"
    "  USER, PASSWORD       the login; neither may be empty. Without PASSWORD it is taken from the\n"
    "                       environment variable VELK_PASSWORD, else asked for on the terminal\n"
    "\n"
    "Commands:\n"
    "  tree                 every site with its tanks, their states and weights, and the counts\n"
    "  status               the counts only: tanks in all, online, offline, the station size\n"
    "  moves GPSID FROM TO  the sites a tank moved between in that period\n"
    "  stats sites FROM TO  fill, discharge and remaining amount per site in that period\n"
    "  plan [--hours N] [GPSID...]\n"
    "                       the refill plan: each tank's discharge rate and when it reaches its shortage\n"
    "                       point, from the weights of the last N hours (default 24)\n"
    "  dispatch --trucks N --payload KG --speed KMH --from LAT,LNG [--hours H] [GPSID...]\n"
    "                       the refill dispatch plan: each truck's runs (departure, tanks, load, arrival,\n"
    "                       margin left), the tanks no truck reaches in time, and the fewest trucks that\n"
    "                       serve every tank (or those given) within H hours (default 24); LAT,LNG is the\n"
    "                       station's position\n"
    "  FROM and TO are dates yyyy-MM-dd; TO may carry a time (\"yyyy-MM-dd hh:mm:ss\").\n"
    "\n"
    "JSON output carries \"complete\": true when every list arrived whole (moves and stats print\n"
    "{\"complete\": ..., \"rows\": [...]}).\n"
    "\n"
    "Exit codes:\n"
    "  0  ok\n"
    "  2  usage: a wrong option or argument, an empty user name or password (nothing was sent)\n"
    "  3  login refused (wrong user or password, or already logged in)\n"
    "  4  the server is unreachable, or it accepted the connection but no reply arrived\n"
    "  5  incomplete download: a list was cut short, stalled or announced an impossible count; what\n"
    "     did arrive is printed, and standard error names the list\n";

// Prints the reason when one is given, then the usage line and a pointer to --help, all on
// standard error. It returns ExitUsage so callers can return its result directly.
int Usage(const QString &why = {})
{
    if (!why.isEmpty())
        std::fprintf(stderr, "velk-cli: %s\n", qUtf8Printable(why));
    std::fputs(UsageText, stderr);
    std::fputs("Try velk-cli --help for more.\n", stderr);
    return ExitUsage;
}

// Says which lists did not arrive whole; true when all did.
bool ReportComplete(const QStringList &incomplete)
{
    // One line per list name; an empty list prints nothing and yields true.
    for (const QString &list : incomplete)
        std::fprintf(stderr,
                     "velk-cli: incomplete download: the %s list did not arrive whole "
                     "(cut short, stalled or an impossible count)\n",
                     qUtf8Printable(list));
    return incomplete.isEmpty();
}

// After a login without reply: whether the server could be reached at all tells what happened.
void ReportNoLoginReply(const QString &host, quint16 port, int timeoutMs)
{
    // A fresh connection, separate from the login's. If it cannot connect within the wait, the
    // server is reported unreachable; otherwise the server accepted the connection but did not
    // answer.
    QTcpSocket probe;
    probe.connectToHost(host, port);
    if (!probe.waitForConnected(timeoutMs)) {
        std::fprintf(stderr, "velk-cli: server unreachable: %s:%u: %s\n", qUtf8Printable(host), unsigned(port),
                     qUtf8Printable(probe.errorString()));
        return;
    }
    // The wait is shown in whole seconds: 15000 ms prints as 15.
    std::fprintf(stderr,
                 "velk-cli: no login reply: %s:%u accepted the connection, but its reply did not arrive whole "
                 "within %d s (the server stalled or closed the connection)\n",
                 qUtf8Printable(host), unsigned(port), timeoutMs / 1000);
}

void Print(const QString &text)
{
    // Flushes after each write, so the text is out on standard output before any message that
    // follows on standard error.
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void PrintJson(const QJsonValue &value)
{
    // Arrays and objects need different QJsonDocument constructors; any other value is written
    // through toObject.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    Print(QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
}

QString PromptPassword()
{
    // The prompt goes to standard error so that standard output carries only the command's result.
    std::fputs("password: ", stderr);
    termios saved{};
    // Echo is turned off only when stdin is a terminal whose settings could be read; piped input
    // is read as it comes.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH discards any input typed before the change takes effect.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    // Reads one line, without its line end.
    const QString line = in.readLine();
    if (tty) {
        // Restores the saved terminal settings and prints the newline that the unechoed Enter did
        // not show.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return line;
}

// "yyyy-MM-dd" (start of that day, or its end when endOfDay) or "yyyy-MM-dd hh:mm:ss".
QDateTime ParseWhen(const QString &text, bool endOfDay)
{
    // The full form is tried first, so a date given with a time keeps that time.
    QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (when.isValid())
        return when;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return {};
    // A bare date becomes 00:00 for FROM and 23:59:59 for TO, so FROM and TO given as the same
    // date cover that whole day.
    return endOfDay ? QDateTime(day, QTime(23, 59, 59)) : QDateTime(day, QTime(0, 0));
}

int RunTree(bool json, bool countsOnly, const QString &host, quint16 port, const QString &mapService,
            const QString &mapKey, int timeoutMs)
{
    TCliStation station(host, port, mapService, mapKey, timeoutMs);
    station.Download();
    TTreeManage &tree = *station.Tree;
    // The server counts as unreachable only when neither channel is connected; with one channel
    // up, whatever arrived is still printed.
    if (!tree.Data().SiteServer().Channel().IsConnected() && !tree.Data().GpsServer().Channel().IsConnected()) {
        std::fputs("velk-cli: server unreachable\n", stderr);
        return ExitUnreachable;
    }
    // Each list that did not arrive whole is named here for the report after the output.
    QStringList incomplete;
    if (!tree.Data().SiteServer().SitesComplete())
        incomplete << QStringLiteral("site (9840)");
    if (!tree.Data().GpsServer().GpsComplete())
        incomplete << QStringLiteral("GPS unit (9825)");
    if (!tree.Data().GpsServer().TanksComplete())
        incomplete << QStringLiteral("tank (9843)");
    // Only the JSON carries a complete flag; text output relies on the exit code and standard
    // error.
    if (json) {
        QJsonObject out = TreeToJson(tree, countsOnly);
        out[QStringLiteral("complete")] = incomplete.isEmpty();
        PrintJson(out);
    } else {
        Print(TreeToText(tree, countsOnly));
    }
    // Logs out before the completeness report, so that report is the last output.
    station.Logout();
    return ReportComplete(incomplete) ? ExitOk : ExitIncomplete;
}

void PrintRows(bool json, bool complete, const QJsonArray &rows, const QString &text)
{
    if (json)
        PrintJson(QJsonObject{{QStringLiteral("complete"), complete}, {QStringLiteral("rows"), rows}});
    else
        Print(text);
}

int RunMoves(bool json, const QString &gpsId, const QDateTime &from, const QDateTime &to, int timeoutMs)
{
    // Needs only the login's station ID and number; no tree is downloaded.
    TTankInfoServer server;
    SetReplyWait(server.Channel(), timeoutMs);
    // The channel opens on its first exchange; open it here so an unreachable server is told apart.
    if (!server.Channel().IsConnected() && !server.Channel().Open()) {
        std::fputs("velk-cli: server unreachable\n", stderr);
        return ExitUnreachable;
    }
    STTankMoveQuery query{};
    SetText(query.gpsId, gpsId);
    // The start is always sent as midnight of FROM's date, so a time given with FROM is dropped;
    // TO keeps its time.
    SetText(query.startTime, from.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    SetText(query.endTime, to.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    SetText(query.stationId, LoginInfo().StationId);
    const QList<STGetTankMoveData> moves = server.QueryTankMoves(query);
    // Completeness is read right after the query, before Logout uses the same channel.
    const bool complete = server.MovesComplete();
    TLoginExchange::Logout(server.Channel(), LoginInfo().LoginNumber, timeoutMs);
    QJsonArray rows;
    QString text;
    for (const STGetTankMoveData &move : moves) {
        const QStringList fields{GetTrimmed(move.tankNumber), GetTrimmed(move.gpsId), GetTrimmed(move.siteName),
                                 GetTrimmed(move.moveInDate)};
        rows.append(QJsonObject{{QStringLiteral("tankNumber"), fields[0]},
                                {QStringLiteral("gpsId"), fields[1]},
                                {QStringLiteral("siteName"), fields[2]},
                                {QStringLiteral("moveInDate"), fields[3]}});
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    PrintRows(json, complete, rows, text);
    // The rows that did arrive are printed first; an incomplete list then sets exit 5.
    return ReportComplete(complete ? QStringList() : QStringList{QStringLiteral("tank move (9837)")}) ? ExitOk
                                                                                                      : ExitIncomplete;
}

int RunSiteStatistics(bool json, const QDateTime &from, const QDateTime &to, int timeoutMs)
{
    TStatisticsSocketServer server;
    SetReplyWait(server.Channel(), timeoutMs);
    // The channel opens on its first exchange; open it here so an unreachable server is told apart.
    if (!server.Channel().IsConnected() && !server.Channel().Open()) {
        std::fputs("velk-cli: server unreachable\n", stderr);
        return ExitUnreachable;
    }
    // The range is sent as day numbers converted from the parsed date-times.
    const auto records = server.QuerySiteStatistics(DateTimeToDayNumber(from), DateTimeToDayNumber(to));
    const bool complete = server.LastListComplete();
    TLoginExchange::Logout(server.Channel(), LoginInfo().LoginNumber, timeoutMs);
    QJsonArray rows;
    QString text;
    for (const STStatisticsOfConstruction &r : records) {
        rows.append(QJsonObject{{QStringLiteral("site"), GetTrimmed(r.siteName)},
                                {QStringLiteral("fill"), r.fill},
                                {QStringLiteral("discharge"), r.discharge},
                                {QStringLiteral("remaining"), r.remaining}});
        // Text columns are site, fill, discharge and remaining, separated by tabs.
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(GetTrimmed(r.siteName))
                    .arg(r.fill)
                    .arg(r.discharge)
                    .arg(r.remaining);
    }
    PrintRows(json, complete, rows, text);
    return ReportComplete(complete ? QStringList() : QStringList{QStringLiteral("site statistics")}) ? ExitOk
                                                                                                     : ExitIncomplete;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velk-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELK_VERSION));

    QCommandLineParser parser;
    // Options after the first positional argument stay positional, so command options such as
    // --hours or --trucks reach the command parsers instead of failing here.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("host:port"),
                                          QStringLiteral("host:port"));
    const QCommandLineOption mapOption(QStringLiteral("map-service"), QStringLiteral("map service base address"),
                                       QStringLiteral("url"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("JSON output"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("reply wait"),
                                           QStringLiteral("seconds"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("usage"));
    const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("version"));
    parser.addOptions({serverOption, mapOption, jsonOption, timeoutOption, helpOption, versionOption});
    // An unknown option or a missing option value ends the run here with the parser's message.
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(parser.errorText());
    if (parser.isSet(helpOption)) {
        // Help goes to standard output with exit 0, unlike usage errors.
        std::fputs(UsageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(HelpText, stdout);
        return ExitOk;
    }
    if (parser.isSet(versionOption)) {
        std::printf("velk-cli %s\n", VELK_VERSION);
        return ExitOk;
    }
    // The default reply wait is 15 s. --timeout accepts 1 to 3600 whole seconds, so 30 becomes
    // 30000 ms.
    int timeoutMs = 15000;
    if (parser.isSet(timeoutOption)) {
        bool ok = false;
        const int seconds = parser.value(timeoutOption).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600)
            return Usage(QStringLiteral("--timeout wants seconds from 1 to 3600"));
        timeoutMs = seconds * 1000;
    }

    // Host, port and map service default to the client's settings; --server and --map-service
    // override them, while the map key always comes from the settings.
    const TServerSettings settings = ReadServerSettings();
    QString host = settings.Host;
    quint16 port = settings.Port;
    if (parser.isSet(serverOption)) {
        const QString value = parser.value(serverOption);
        // The last colon splits the host from the port: "h:9000" gives host "h" and port 9000. A
        // missing colon (index -1), an empty host (index 0), port 0 or a port above 65535 all
        // fail.
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint p = value.mid(colon + 1).toUInt(&ok);
        if (colon <= 0 || !ok || p == 0 || p > 65535)
            return Usage(QStringLiteral("--server wants host:port"));
        host = value.left(colon);
        port = quint16(p);
    }
    const QString mapService = parser.isSet(mapOption) ? parser.value(mapOption) : settings.MapServiceHost;
    const bool json = parser.isSet(jsonOption);

    QStringList args = parser.positionalArguments();
    // Requires at least login, STATION, USER and one more argument.
    if (args.size() < 4 || args.at(0) != QLatin1String("login"))
        return Usage();
    const QString stationId = args.at(1);
    const QString user = args.at(2);
    if (!IsStationIdText(stationId))
        return Usage(QStringLiteral("STATION is five digits"));
    static const QStringList commands{QStringLiteral("tree"),  QStringLiteral("status"), QStringLiteral("moves"),
                                      QStringLiteral("stats"), QStringLiteral("plan"),   QStringLiteral("dispatch")};
    QString password;
    args = args.mid(3);
    // args has at least one element here. If it is a command name, the password was left out and
    // comes from VELK_PASSWORD, else from the terminal prompt. Otherwise it is taken as the
    // password, so a password spelled like a command name is read as the command.
    if (commands.contains(args.at(0))) {
        password = qEnvironmentVariable("VELK_PASSWORD");
        if (password.isEmpty())
            password = PromptPassword();
    } else {
        password = args.takeFirst();
    }
    // Once the password is taken, a known command must follow.
    if (args.isEmpty() || !commands.contains(args.at(0)))
        return Usage();
    // A login with an empty name or password is never sent.
    if (user.isEmpty())
        return Usage(QStringLiteral("USER is empty"));
    if (password.isEmpty())
        return Usage(QStringLiteral("PASSWORD is empty"));
    // Each command checks its own remaining arguments; plan and dispatch both put their reason in
    // planWhy.
    const QString command = args.takeFirst();
    QDateTime from;
    QDateTime to;
    QString gpsId;
    TPlanArgs plan;
    QString planWhy;
    TDispatchArgs dispatch;
    if (command == QLatin1String("plan")) {
        if (!ParsePlanArgs(args, plan, planWhy))
            return Usage(planWhy);
    } else if (command == QLatin1String("dispatch")) {
        if (!ParseDispatchArgs(args, dispatch, planWhy))
            return Usage(planWhy);
    } else if (command == QLatin1String("tree") || command == QLatin1String("status")) {
        if (!args.isEmpty())
            return Usage();
    } else if (command == QLatin1String("moves")) {
        if (args.size() != 3)
            return Usage();
        gpsId = args.at(0);
        from = ParseWhen(args.at(1), false);
        to = ParseWhen(args.at(2), true);
    } else {
        if (args.size() != 3 || args.at(0) != QLatin1String("sites"))
            return Usage();
        from = ParseWhen(args.at(1), false);
        to = ParseWhen(args.at(2), true);
    }
    // An unparsable date for moves or stats is a usage error, reported before anything is sent.
    if (command == QLatin1String("moves") || command == QLatin1String("stats")) {
        if (!from.isValid() || !to.isValid())
            return Usage(QStringLiteral("FROM and TO are dates yyyy-MM-dd"));
    }

    // Nothing has been sent before this point, so a usage error never reaches the server.
    SetServerAddress(host, port);
    TLoginExchange login(host, port, timeoutMs);
    const TLoginOutcome outcome = login.Login(stationId, user, password);
    // A missing reply is explained by a second connection attempt; both kinds of refusal map to
    // exit 3.
    switch (outcome.Status) {
    case TLoginStatus::NoReply:
        ReportNoLoginReply(host, port, timeoutMs);
        return ExitUnreachable;
    case TLoginStatus::Refused:
        std::fputs("velk-cli: login refused\n", stderr);
        return ExitRefused;
    case TLoginStatus::AlreadyLoggedIn:
        std::fputs("velk-cli: login refused: already logged in\n", stderr);
        return ExitRefused;
    case TLoginStatus::Accepted:
        break;
    }
    // The login info is stored before any command runs, since the commands read its station ID and
    // login number; the station name then names the tree's root.
    LoginInfo() = outcome.Info;
    Session().StationName = login.QueryStationName(stationId);

    // status is the tree command with counts only.
    if (command == QLatin1String("tree") || command == QLatin1String("status"))
        return RunTree(json, command == QLatin1String("status"), host, port, mapService, settings.MapServiceKey,
                       timeoutMs);
    if (command == QLatin1String("plan"))
        return RunPlan(plan, json, host, port, mapService, settings.MapServiceKey, timeoutMs);
    if (command == QLatin1String("dispatch"))
        return RunDispatch(dispatch, json, host, port, mapService, settings.MapServiceKey, timeoutMs);
    if (command == QLatin1String("moves"))
        return RunMoves(json, gpsId, from, to, timeoutMs);
    // Only stats remains at this point.
    return RunSiteStatistics(json, from, to, timeoutMs);
}

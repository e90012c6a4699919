// velk-cli: logs in to a station server and prints the station's tree, counts, a tank's moves or the
// site statistics, headless, through the client's own core.
#include "CliPlan.h"
#include "CliTree.h"

#include "app/Globals.h"
#include "app/LoginExchange.h"
#include "net/DayNumber.h"
#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "platform/Settings.h"
#include "stats/TStatisticsSocketServer.h"
#include "sync/TDataCycle.h"
#include "sync/TTankInfoServer.h"
#include "tree/TTreeViewManageUnit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {
enum ExitCode { ExitOk = 0, ExitUsage = 2, ExitRefused = 3, ExitUnreachable = 4 };

const char *UsageText = "usage: velk-cli [--server host:port] [--map-service url] [--json] login STATION USER "
                        "[PASSWORD] <tree | status | moves GPSID FROM TO | stats sites FROM TO>\n"
                        "       velk-cli ... login STATION USER [PASSWORD] plan [--hours N] [GPSID...]\n"
                        "  PASSWORD may be left out: it is then taken from VELK_PASSWORD or asked for.\n"
                        "  FROM and TO are dates yyyy-MM-dd (TO may carry a time hh:mm:ss).\n"
                        "  exit codes: 0 ok, 2 usage, 3 login refused, 4 server unreachable\n";

int Usage(const QString &why = {})
{
    if (!why.isEmpty())
        std::fprintf(stderr, "velk-cli: %s\n", qUtf8Printable(why));
    std::fputs(UsageText, stderr);
    return ExitUsage;
}

void Print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void PrintJson(const QJsonValue &value)
{
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    Print(QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
}

QString PromptPassword()
{
    std::fputs("password: ", stderr);
    termios saved{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return line;
}

// "yyyy-MM-dd" (start of that day, or its end when endOfDay) or "yyyy-MM-dd hh:mm:ss".
QDateTime ParseWhen(const QString &text, bool endOfDay)
{
    QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (when.isValid())
        return when;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return {};
    return endOfDay ? QDateTime(day, QTime(23, 59, 59)) : QDateTime(day, QTime(0, 0));
}

// Ends the login on a channel the way the main window does at exit.
void Logout(TSocketClientTool &channel)
{
    ChannelExchange exchange(channel);
    if (!channel.IsConnected())
        return;
    SendCode(channel, CmdLogout);
    SendInt32(channel, LoginInfo().LoginNumber);
    ReceiveMarkerBytes(channel);
}

int RunTree(bool json, bool countsOnly, const QString &host, quint16 port, const QString &mapService,
            const QString &mapKey)
{
    QStandardItemModel model;
    TTreeManage tree(&model, host, port, mapService, mapKey);
    TMarkerCollector markers;
    tree.SetMap(&markers);
    tree.AddRootNode(Globals().StationName.isEmpty() ? LoginInfo().StationId : Globals().StationName);
    TDataCycle cycle(tree);
    QObject::connect(&cycle, &TDataCycle::InitialDataReady, &cycle, [&] {
        cycle.ScanTimer().stop();
        QCoreApplication::exit(0);
    });
    cycle.StartInitialLoad();
    QCoreApplication::exec();
    if (!tree.SiteServer().Channel().IsConnected() && !tree.GpsServer().Channel().IsConnected()) {
        std::fputs("velk-cli: server unreachable\n", stderr);
        return ExitUnreachable;
    }
    if (json)
        PrintJson(TreeToJson(tree, markers, countsOnly));
    else
        Print(TreeToText(tree, markers, countsOnly));
    Logout(tree.SiteServer().Channel());
    Logout(tree.GpsServer().Channel());
    return ExitOk;
}

int RunMoves(bool json, const QString &gpsId, const QDateTime &from, const QDateTime &to)
{
    TTankInfoServer server;
    if (!server.Channel().IsConnected())
        return ExitUnreachable;
    STTankMoveQuery query{};
    SetText(query.gpsId, gpsId);
    SetText(query.startTime, from.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    SetText(query.endTime, to.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    SetText(query.stationId, LoginInfo().StationId);
    const QList<STGetTankMoveData> moves = server.QueryTankMoves(query);
    Logout(server.Channel());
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
    if (json)
        PrintJson(rows);
    else
        Print(text);
    return ExitOk;
}

int RunSiteStatistics(bool json, const QDateTime &from, const QDateTime &to)
{
    TStatisticsSocketServer server;
    if (!server.Channel().IsConnected())
        return ExitUnreachable;
    const auto records = server.QuerySiteStatistics(DateTimeToDayNumber(from), DateTimeToDayNumber(to));
    Logout(server.Channel());
    QJsonArray rows;
    QString text;
    for (const STStatisticsOfConstruction &r : records) {
        rows.append(QJsonObject{{QStringLiteral("site"), GetTrimmed(r.siteName)},
                                {QStringLiteral("fill"), r.fill},
                                {QStringLiteral("discharge"), r.discharge},
                                {QStringLiteral("remaining"), r.remaining}});
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(GetTrimmed(r.siteName))
                    .arg(r.fill)
                    .arg(r.discharge)
                    .arg(r.remaining);
    }
    if (json)
        PrintJson(rows);
    else
        Print(text);
    return ExitOk;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velk-cli"));

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("host:port"),
                                          QStringLiteral("host:port"));
    const QCommandLineOption mapOption(QStringLiteral("map-service"), QStringLiteral("map service base address"),
                                       QStringLiteral("url"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("JSON output"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("usage"));
    parser.addOptions({serverOption, mapOption, jsonOption, helpOption});
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(UsageText, stdout);
        return ExitOk;
    }

    const TServerSettings settings = ReadServerSettings();
    QString host = settings.Host;
    quint16 port = settings.Port;
    if (parser.isSet(serverOption)) {
        const QString value = parser.value(serverOption);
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
    if (args.size() < 4 || args.at(0) != QLatin1String("login"))
        return Usage();
    const QString stationId = args.at(1);
    const QString user = args.at(2);
    if (!QRegularExpression(QStringLiteral("^\\d{5}$")).match(stationId).hasMatch())
        return Usage(QStringLiteral("STATION is five digits"));
    static const QStringList commands{QStringLiteral("tree"), QStringLiteral("status"), QStringLiteral("moves"),
                                      QStringLiteral("stats"), QStringLiteral("plan")};
    QString password;
    args = args.mid(3);
    if (commands.contains(args.at(0))) {
        password = qEnvironmentVariable("VELK_PASSWORD");
        if (password.isEmpty())
            password = PromptPassword();
    } else {
        password = args.takeFirst();
    }
    if (args.isEmpty() || !commands.contains(args.at(0)))
        return Usage();
    const QString command = args.takeFirst();
    QDateTime from;
    QDateTime to;
    QString gpsId;
    TPlanArgs plan;
    QString planWhy;
    if (command == QLatin1String("plan")) {
        if (!ParsePlanArgs(args, plan, planWhy))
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
    if (command == QLatin1String("moves") || command == QLatin1String("stats")) {
        if (!from.isValid() || !to.isValid())
            return Usage(QStringLiteral("FROM and TO are dates yyyy-MM-dd"));
    }

    SetServerAddress(host, port);
    TLoginExchange login(host, port);
    const TLoginOutcome outcome = login.Login(stationId, user, password);
    switch (outcome.Status) {
    case TLoginStatus::NoReply:
        std::fputs("velk-cli: server unreachable\n", stderr);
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
    LoginInfo() = outcome.Info;
    Globals().StationName = login.QueryStationName(stationId);

    if (command == QLatin1String("tree") || command == QLatin1String("status"))
        return RunTree(json, command == QLatin1String("status"), host, port, mapService, settings.MapServiceKey);
    if (command == QLatin1String("plan"))
        return RunPlan(plan, json, host, port, mapService, settings.MapServiceKey);
    if (command == QLatin1String("moves"))
        return RunMoves(json, gpsId, from, to);
    return RunSiteStatistics(json, from, to);
}

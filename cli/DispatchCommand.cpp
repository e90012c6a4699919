/*
 * Implements the dispatch command. ParseDispatchArgs fills TDispatchSettings and a GPS ID filter.
 * RunDispatch downloads the station once, reads 24 hours of weight history through
 * ReadPlanHistory, builds dispatch tanks from the station model and forecast book, and hands them
 * to PlanDispatch. The plan is written as JSON by DispatchPlanToJson, with a completeness flag
 * added, or as tab-indented text by DispatchPlanToText. Plan times are day numbers; both writers
 * format them through When and judge lateness with the same small tolerance.
 */
#include "DispatchCommand.h"

#include "CliPlan.h"
#include "CliTree.h"
#include "dispatch/DispatchTanks.h"
#include "forecast/TForecastBook.h"
#include "net/DayNumber.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <cstdio>

namespace {
// The history window for the forecasts; it does not depend on --hours, which only sets the
// planning horizon.
constexpr int HistoryHours = 24;

QString When(double day)
{
    // Rounds a day number to the nearest minute, at 1440 minutes per day: 0.50034 day is 720.49
    // minutes, which rounds to 720 and shows 12:00. The added 1e-7 day, under 10 ms, keeps a value
    // that lands a hair below a minute after the division from showing as the minute before.
    return FormatDayNumber(std::round(day * 1440.0) / 1440.0 + 1e-7, u"yyyy-MM-dd hh:mm");
}

QString ReasonName(TUnservedReason r)
{
    // NoPosition and any value the switch does not list both give "noposition".
    switch (r) {
    case TUnservedReason::Late:
        return QStringLiteral("late");
    case TUnservedReason::NoData:
        return QStringLiteral("nodata");
    case TUnservedReason::Flat:
        return QStringLiteral("flat");
    case TUnservedReason::NoPosition:
        break;
    }
    return QStringLiteral("noposition");
}

// Reads args[i] as a number in [low, high]. Returns false, leaving out unchanged, when i is past
// the end, the text is not a number, or the value is infinite or NaN.
bool Number(const QStringList &args, int i, double low, double high, double &out)
{
    bool ok = false;
    const double v = i < args.size() ? args.at(i).toDouble(&ok) : 0;
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return false;
    out = v;
    return true;
}
} // namespace

bool ParseDispatchArgs(const QStringList &args, TDispatchArgs &out, QString &why)
{
    // These flags track the four options that must all appear; --hours may be left out and keeps
    // the default from the settings.
    bool trucks = false, payload = false, speed = false, from = false;
    TDispatchSettings &s = out.Settings;
    // Each option consumes its value through the ++i at the end of the loop, while a GPS ID skips
    // that step with continue. A repeated option keeps its last value.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        double v = 0;
        if (a == QLatin1String("--trucks")) {
            // Whole trucks only: "2.5" is inside the range but fails the floor test.
            if (!Number(args, i + 1, 1, 500, v) || v != std::floor(v)) {
                why = QStringLiteral("--trucks wants a whole number from 1 to 500");
                return false;
            }
            s.Trucks = int(v);
            trucks = true;
        } else if (a == QLatin1String("--payload")) {
            if (!Number(args, i + 1, 1000, 100000, v)) {
                why = QStringLiteral("--payload wants kg from 1000 to 100000");
                return false;
            }
            // The payload is rounded to whole kg: 1500.6 becomes 1501.
            s.PayloadKg = int(std::lround(v));
            payload = true;
        } else if (a == QLatin1String("--speed")) {
            if (!Number(args, i + 1, 5, 150, v)) {
                why = QStringLiteral("--speed wants km/h from 5 to 150");
                return false;
            }
            s.SpeedKmh = v;
            speed = true;
        } else if (a == QLatin1String("--from")) {
            // The value must split on the comma into exactly two numbers. "31.2,121.5" gives lat
            // 31.2 and lng 121.5, while "31.2" or "1,2,3" fails the two-part check.
            const QStringList parts = i + 1 < args.size() ? args.at(i + 1).split(QLatin1Char(',')) : QStringList();
            double lat = 0, lng = 0;
            if (parts.size() != 2 || !Number(parts, 0, -90, 90, lat) || !Number(parts, 1, -180, 180, lng)) {
                why = QStringLiteral("--from wants the station's position LAT,LNG");
                return false;
            }
            s.StationLat = lat;
            s.StationLng = lng;
            from = true;
        } else if (a == QLatin1String("--hours")) {
            if (!Number(args, i + 1, 1, 168, v)) {
                why = QStringLiteral("--hours wants hours from 1 to 168");
                return false;
            }
            s.HorizonHours = v;
        } else if (!a.startsWith(QLatin1Char('-')) && a.size() <= 10) {
            out.GpsIds << a;
            continue;
        } else {
            why = QStringLiteral("unknown dispatch argument: ") + a;
            return false;
        }
        ++i;
    }
    // The required options are checked only after the loop, so they may come in any order.
    if (!trucks || !payload || !speed || !from) {
        why = QStringLiteral("dispatch wants --trucks, --payload, --speed and --from");
        return false;
    }
    return true;
}

QJsonObject DispatchPlanToJson(const STDispatchPlan &plan, const TDispatchSettings &settings)
{
    QJsonArray runs;
    // Trucks are numbered from 1 in the output although the plan counts them from 0.
    for (const STDispatchRun &r : plan.Runs) {
        QJsonArray stops;
        // The margin is given in whole minutes, so 1.25 h becomes 75. A stop counts as late only
        // when arrival exceeds the deadline by more than 1e-9 day, so equal times that differ only
        // by rounding count as on time.
        for (const STDispatchStop &s : r.Stops)
            stops.append(QJsonObject{{QStringLiteral("gpsId"), s.GpsId},
                                     {QStringLiteral("tankName"), s.TankName},
                                     {QStringLiteral("site"), s.Site},
                                     {QStringLiteral("arrival"), When(s.Arrival)},
                                     {QStringLiteral("loadKg"), s.LoadKg},
                                     {QStringLiteral("marginMinutes"), qint64(std::lround(s.MarginLeftHours() * 60))},
                                     {QStringLiteral("late"), s.Arrival > s.Deadline + 1e-9}});
        // loadPercent is the payload share as a rounded percent (0.875 becomes 88); km is rounded
        // to one decimal.
        runs.append(
            QJsonObject{{QStringLiteral("truck"), r.Truck + 1},
                        {QStringLiteral("start"), When(r.Start)},
                        {QStringLiteral("depart"), When(r.Depart)},
                        {QStringLiteral("return"), When(r.Return)},
                        {QStringLiteral("km"), std::round(r.Km * 10) / 10},
                        {QStringLiteral("loadKg"), r.LoadKg()},
                        {QStringLiteral("loadPercent"), qint64(std::lround(r.PayloadShare(settings.PayloadKg) * 100))},
                        {QStringLiteral("stops"), stops}});
    }
    QJsonArray unserved;
    for (const STUnserved &u : plan.Unserved) {
        QJsonObject o{{QStringLiteral("gpsId"), u.GpsId},
                      {QStringLiteral("tankName"), u.TankName},
                      {QStringLiteral("site"), u.Site},
                      {QStringLiteral("reason"), ReasonName(u.Reason)},
                      {QStringLiteral("text"), u.Text()}};
        // Late minutes and the shortage time are added only for tanks left out for being late.
        if (u.Reason == TUnservedReason::Late) {
            o.insert(QStringLiteral("lateMinutes"), qint64(std::lround(u.LateHours * 60)));
            o.insert(QStringLiteral("shortageAt"), When(u.ShortageAt));
        }
        unserved.append(o);
    }
    // The fleet size and fewest-trucks count come from the plan; payload and horizon come from the
    // settings.
    return {{QStringLiteral("trucks"), plan.Trucks},
            {QStringLiteral("payloadKg"), settings.PayloadKg},
            {QStringLiteral("horizonHours"), settings.HorizonHours},
            {QStringLiteral("fewestTrucks"), plan.FewestTrucks},
            {QStringLiteral("runs"), runs},
            {QStringLiteral("unserved"), unserved}};
}

QString DispatchPlanToText(const STDispatchPlan &plan, const TDispatchSettings &settings)
{
    QString out;
    // Every truck up to plan.Trucks gets a heading line, with an idle marker when it has no runs.
    for (int truck = 0; truck < plan.Trucks; ++truck) {
        const auto runs = plan.RunsOf(truck);
        out += QStringLiteral("车%1%2\n").arg(truck + 1).arg(runs.empty() ? QStringLiteral("\t空闲") : QString());
        for (const STDispatchRun *r : runs) {
            out += QStringLiteral("\t出发 %1\t返回 %2\t装载 %3kg (%4%)\t%5km\n")
                       .arg(When(r->Depart), When(r->Return))
                       .arg(r->LoadKg())
                       .arg(std::lround(r->PayloadShare(settings.PayloadKg) * 100))
                       .arg(std::lround(r->Km));
            // A late stop shows how late it is by negating the margin, and an on-time stop shows
            // the margin left; the lateness test is the same as in the JSON.
            for (const STDispatchStop &s : r->Stops)
                out += QStringLiteral("\t\t到达 %1\t%2\t%3\t%4\t%5kg\t%6\n")
                           .arg(When(s.Arrival), s.GpsId, s.TankName, s.Site)
                           .arg(s.LoadKg)
                           .arg(s.Arrival > s.Deadline + 1e-9
                                    ? QStringLiteral("迟到%1").arg(DispatchDurationText(-s.MarginLeftHours()))
                                    : QStringLiteral("余量%1").arg(DispatchDurationText(s.MarginLeftHours())));
        }
    }
    // The unserved section appears only when some tank was left out; the fewest-trucks line always
    // ends the text.
    if (!plan.Unserved.empty()) {
        out += QStringLiteral("未派车\n");
        for (const STUnserved &u : plan.Unserved)
            out += QStringLiteral("\t%1\t%2\t%3\t%4\n").arg(u.GpsId, u.TankName, u.Site, u.Text());
    }
    out += QStringLiteral("最少车辆: %1\n").arg(plan.FewestTrucks);
    return out;
}

int RunDispatch(const TDispatchArgs &args, bool json, const QString &host, quint16 port, const QString &mapService,
                const QString &mapKey, int timeoutMs)
{
    TCliStation station(host, port, mapService, mapKey, timeoutMs);
    station.Download();
    // As in the plan command, only the device channel is checked for reachability.
    if (!station.Tree->Data().GpsServer().Channel().IsConnected()) {
        std::fputs("velk-cli: server unreachable\n", stderr);
        return ExitUnreachable;
    }
    // A plan on a list cut short leaves tanks out: it is printed, and the exit code says so.
    QStringList incomplete;
    // A list cut short is noted here, but the plan is still made and printed; the list names are
    // reported after the output.
    if (!station.Tree->Data().SiteServer().SitesComplete())
        incomplete << QStringLiteral("site (9840)");
    if (!station.Tree->Data().GpsServer().GpsComplete())
        incomplete << QStringLiteral("GPS unit (9825)");
    if (!station.Tree->Data().GpsServer().TanksComplete())
        incomplete << QStringLiteral("tank (9843)");
    TForecastBook book;
    // ReadPlanHistory gets the same ID filter, so only the listed tanks' histories are requested,
    // each over HistoryHours.
    const int failed = ReadPlanHistory(book, station.Station, host, port, HistoryHours, args.GpsIds);
    if (failed > 0)
        std::fprintf(stderr, "velk-cli: weight history of %d tank(s) could not be read\n", failed);
    const TDispatchSettings &s = args.Settings;
    std::vector<STDispatchTank> tanks;
    // Tanks come from the whole model and are kept only if no IDs were given or their ID is among
    // them.
    for (STDispatchTank &t : DispatchTanksOf(station.Station, book, s.DefaultCapacityKg))
        if (args.GpsIds.isEmpty() || args.GpsIds.contains(t.GpsId))
            tanks.push_back(std::move(t));
    // The plan is made from the book's Now.
    const STDispatchPlan plan = PlanDispatch(s, tanks, {}, book.Now());
    if (json) {
        QJsonObject out = DispatchPlanToJson(plan, s);
        out[QStringLiteral("complete")] = incomplete.isEmpty();
        std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    } else
        std::fputs(DispatchPlanToText(plan, s).toUtf8().constData(), stdout);
    std::fflush(stdout);
    // Logout comes after stdout is flushed and before the incompleteness messages, so those are
    // the last lines written.
    station.Logout();
    for (const QString &list : incomplete)
        std::fprintf(stderr,
                     "velk-cli: incomplete download: the %s list did not arrive whole "
                     "(cut short, stalled or an impossible count)\n",
                     qUtf8Printable(list));
    // Exit 5 when any list was short, even though a full plan was printed.
    return incomplete.isEmpty() ? ExitOk : ExitIncomplete;
}

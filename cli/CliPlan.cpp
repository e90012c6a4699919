/*
 * Implements the plan command. ParsePlanArgs turns the arguments into an hour count and an
 * optional GPS ID filter. RunPlan downloads the station once through TCliStation and fills a
 * TForecastBook with the download's readings and each tank's server weight history. It then writes
 * the plan rows as indented JSON or as tab-separated text on standard output. ReadPlanHistory is
 * also called by the dispatch command, with its own hour count. The book's Now, read after the
 * history is recorded, is the reference time for every time in the output.
 */
#include "CliPlan.h"

#include "CliTree.h"
#include "forecast/PlanRows.h"
#include "forecast/TForecastBook.h"
#include "forecast/THistoryBackfill.h"
#include "net/DayNumber.h"
#include "net/Exchange.h"
#include "session/Session.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cmath>
#include <cstdio>

namespace {

// Maps a forecast kind to its output state name; NoData, and any value the switch does not list,
// falls through to "nodata".
QString StateName(TForecastKind kind)
{
    switch (kind) {
    case TForecastKind::Forecast:
        return QStringLiteral("forecast");
    case TForecastKind::AlreadyShort:
        return QStringLiteral("short");
    case TForecastKind::Flat:
        return QStringLiteral("flat");
    case TForecastKind::NoData:
        break;
    }
    return QStringLiteral("nodata");
}

} // namespace

bool ParsePlanArgs(const QStringList &args, TPlanArgs &out, QString &why)
{
    // Options and GPS IDs may come in any order: "--hours 48 A1 B2" gives Hours 48 and the IDs A1
    // and B2. An ID is any argument that does not start with '-' and has at most 10 characters. A
    // repeated --hours keeps its last value.
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--hours")) {
            bool ok = false;
            // With no value after --hours, ok stays false, so "--hours" as the last argument fails
            // instead of reading past the list.
            const int hours = i + 1 < args.size() ? args.at(i + 1).toInt(&ok) : 0;
            if (!ok || hours < 1 || hours > 24 * 7) {
                why = QStringLiteral("--hours wants a whole number from 1 to 168");
                return false;
            }
            out.Hours = hours;
            // Skips the value just consumed.
            ++i;
        } else if (args.at(i).startsWith(QLatin1Char('-')) || args.at(i).size() > 10) {
            why = QStringLiteral("unknown plan argument: ") + args.at(i);
            return false;
        } else {
            out.GpsIds << args.at(i);
        }
    }
    return true;
}

int ReadPlanHistory(TForecastBook &book, const TStationModel &model, const QString &host, quint16 port, int hours,
                    const QStringList &gpsIds)
{
    // The download's readings go into the book before any history, and the loop below walks the
    // same reading list.
    book.Record(TForecastBook::ReadingsOf(model));
    // One tank at a time, at most one request every 2 s.
    const double now = book.Now();
    QElapsedTimer pace;
    int failed = 0;
    for (const STTankReading &r : TForecastBook::ReadingsOf(model)) {
        if (!gpsIds.isEmpty() && !gpsIds.contains(r.GpsId))
            continue;
        // The first request goes out at once because the timer is not started yet. Later ones
        // sleep only the part of PaceMs not already spent: with 300 ms elapsed, the sleep is
        // PaceMs minus 300.
        if (pace.isValid() && pace.elapsed() < THistoryBackfill::PaceMs)
            QThread::msleep(quint64(THistoryBackfill::PaceMs - pace.elapsed()));
        pace.start();
        // Times are day numbers, so hours become a fraction of a day: 24 hours asks from now - 1.0
        // to now, and 6 hours from now - 0.25.
        const auto points = ReadServerHistory(host, port, LoginInfo().StationId, r.GpsId, now - hours / 24.0, now);
        // A missing result counts as a failure and that tank keeps only its download reading; the
        // loop goes on with the next tank.
        if (points)
            book.AddServerHistory(r.GpsId, *points);
        else
            ++failed;
    }
    return failed;
}

int RunPlan(const TPlanArgs &args, bool json, const QString &host, quint16 port, const QString &mapService,
            const QString &mapKey, int timeoutMs)
{
    TCliStation station(host, port, mapService, mapKey, timeoutMs);
    station.Download();
    TTreeManage &tree = *station.Tree;
    const TStationModel &model = station.Station;
    // Only the device channel's connection decides reachability for this command.
    if (!tree.Data().GpsServer().Channel().IsConnected()) {
        std::fputs("velk-cli: server unreachable\n", stderr);
        return ExitUnreachable;
    }

    TForecastBook book;
    const int failed = ReadPlanHistory(book, model, host, port, args.Hours, args.GpsIds);
    // Unread histories are reported on standard error but do not change the exit code.
    if (failed > 0)
        std::fprintf(stderr, "velk-cli: weight history of %d tank(s) could not be read\n", failed);
    const double now = book.Now();

    std::vector<STPlanRow> rows = PlanRowsOf(model, book);
    QJsonArray list;
    QString text;
    // The rows cover the whole model, so the GPS ID filter is applied again here.
    for (const STPlanRow &r : rows) {
        if (!args.GpsIds.isEmpty() && !args.GpsIds.contains(r.GpsId))
            continue;
        const TForecast &f = r.Forecast;
        QJsonObject o{{QStringLiteral("gpsId"), r.GpsId},
                      {QStringLiteral("tankName"), r.TankName},
                      {QStringLiteral("site"), r.SiteName},
                      {QStringLiteral("material"), r.Material},
                      {QStringLiteral("weight"), r.Weight},
                      {QStringLiteral("state"), StateName(f.Kind)},
                      {QStringLiteral("forecast"), ForecastText(f, now)},
                      {QStringLiteral("samples"), f.Samples}};
        // The rate is given only for Forecast and Flat and is rounded to one decimal: 12.34 kg/h
        // becomes 123.4, then 123, then 12.3.
        if (f.Kind == TForecastKind::Forecast || f.Kind == TForecastKind::Flat)
            o.insert(QStringLiteral("rateKgPerHour"), std::round(f.RateKgPerHour * 10) / 10);
        // Shortage time and hours left appear only when the forecast has a time; hoursLeft is
        // rounded to two decimals, so 5.678 becomes 5.68.
        if (f.HasTime()) {
            o.insert(QStringLiteral("shortageAt"), PlanTimeText(f, now));
            o.insert(QStringLiteral("hoursLeft"), std::round(f.HoursLeft(now) * 100) / 100);
        }
        list.append(o);
        // Each text row holds the time, ID, tank, site, material, weight in kg, and the rate in
        // kg/h or "-" when the rate text is empty, all separated by tabs.
        text += QStringList{PlanTimeText(f, now),
                            r.GpsId,
                            r.TankName,
                            r.SiteName,
                            r.Material,
                            PlanWeightText(r.Weight) + QStringLiteral("kg"),
                            PlanRateText(f).isEmpty() ? QStringLiteral("-") : PlanRateText(f) + QStringLiteral("kg/h")}
                    .join(QLatin1Char('\t')) +
                QLatin1Char('\n');
    }
    // JSON wraps the rows together with the hour count used.
    if (json) {
        const QJsonObject doc{{QStringLiteral("hours"), args.Hours}, {QStringLiteral("tanks"), list}};
        std::fputs(QJsonDocument(doc).toJson(QJsonDocument::Indented).constData(), stdout);
    } else {
        std::fputs(text.toUtf8().constData(), stdout);
    }
    std::fflush(stdout);
    // Logs out only after the output is flushed.
    station.Logout();
    return ExitOk;
}

// The shortage forecast of 400 tanks after a download step, and the size of the history file for 400
// tanks over the kept 7 days. Both with drains and refills like a working station's.
#include "BenchSupport.h"
#include "platform/Now.h"

#include "forecast/ForecastFile.h"
#include "forecast/TForecastBook.h"
#include "net/DayNumber.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

using namespace velkbench;

namespace {
constexpr double Start = 46000.0;
constexpr double Step = 5.0 / 1440; // a reading every 5 minutes: the most the history keeps

// Tank i drains at its own rate and is refilled from 30 t when it gets below 5 t.
int WeightAt(int tank, double day)
{
    const double rate = 400 + 37 * (tank % 60); // kg/h
    const double period = 25000 / rate;
    const double hours = std::fmod((day - Start) * 24 + tank * 0.7, period);
    return int(30000 - rate * hours);
}

std::vector<STTankReading> Readings(double at)
{
    std::vector<STTankReading> out;
    for (int i = 0; i < BenchUnits; ++i)
        out.push_back({QString::number(200001 + i), at, WeightAt(i, at), 6000});
    return out;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double end = Start + TConsumptionHistory::KeepDays;

    // The history file, written as the book writes it: one transaction per download step.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("forecast.sqlite"));
    {
        TForecastFile file(path);
        TConsumptionHistory history;
        QElapsedTimer writing;
        writing.start();
        for (double at = Start; at <= end; at += Step) {
            std::vector<STHistoryChange> changes;
            for (const STTankReading &r : Readings(at)) {
                STHistoryChange c = history.Add(r.GpsId, {r.DataTime, r.Weight}, at);
                if (!c.GpsId.isEmpty())
                    changes.push_back(std::move(c));
            }
            if (!file.Write(changes, at))
                Fail(QStringLiteral("history file write"));
        }
        Info(QStringLiteral("history file, 7 days written"), writing.elapsed() / 1000.0, QStringLiteral("s"),
             QStringLiteral("one transaction per step, %1 steps").arg(int((end - Start) / Step)));
    }
    const double mib = QFileInfo(path).size() / 1048576.0;
    Figure(QStringLiteral("history file, 400 tanks x 7 days"), mib, QStringLiteral("MiB"), 20);

    // The book as the client has it after a restart: the file loaded, then download steps.
    double now = end;
    // The book reads the process clock; the benchmark steps it a minute a round.
    SetNowForTest([&now] { return DayNumberToDateTime(now); });
    TForecastBookOptions options;
    options.FilePath = path;
    TForecastBook book(options);
    QElapsedTimer loading;
    loading.start();
    if (!WaitFor(&book, &TForecastBook::FileReady, 60000))
        Fail(QStringLiteral("history file load"));
    Info(QStringLiteral("history file load (file thread)"), double(loading.elapsed()), QStringLiteral("ms"));

    std::vector<double> times;
    int forecasts = 0;
    for (int round = 0; round < 60; ++round) {
        now += 1.0 / 1440;
        const std::vector<STTankReading> readings = Readings(now);
        QElapsedTimer t;
        t.start();
        book.Record(readings);
        times.push_back(t.nsecsElapsed() / 1e6);
        forecasts = 0;
        for (const STTankReading &r : readings)
            forecasts += book.Forecast(r.GpsId).HasTime() ? 1 : 0;
    }
    Info(QStringLiteral("tanks with a forecast time"), forecasts, QStringLiteral("of"), QString::number(BenchUnits));
    Figure(QStringLiteral("forecast after a download step, 400 tanks"), Median(times), QStringLiteral("ms"), 5,
           QStringLiteral("median of 60; max %1 ms").arg(*std::max_element(times.begin(), times.end()), 0, 'f', 2));
    return 0;
}

/*
 * Keeps the consumption history and one forecast per tank on the GUI thread, and mirrors changes
 * to a file object that lives on a low-priority worker thread. The constructor starts the file
 * load. OnFileLoaded merges the loaded samples and sets m_fileLoaded, which gates
 * TanksWantingHistory. Record and AddServerHistory add samples, queue the resulting writes to the
 * worker, recompute the forecasts and emit ForecastsChanged. The current book is held in a guarded
 * global pointer.
 */
#include "forecast/TForecastBook.h"

#include "forecast/ForecastFile.h"
#include "forecast/PlanRows.h"
#include "net/DayNumber.h"
#include "net/WireText.h"
#include "station/StationModel.h"

#include <QPointer>

namespace {
// The QPointer reads null once the registered book is deleted.
QPointer<TForecastBook> g_current;
}

TForecastBook::TForecastBook(TForecastBookOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    qRegisterMetaType<THistoryMap>("THistoryMap");
    // Without a path there is nothing to load, so the book counts as loaded at once and history
    // reads may start.
    if (m_options.FilePath.isEmpty()) {
        m_fileLoaded = true;
        return;
    }
    m_file = new TForecastFile(m_options.FilePath);
    m_file->moveToThread(&m_fileThread);
    // The file object is deleted on its own thread when that thread's event loop ends.
    connect(&m_fileThread, &QThread::finished, m_file, &QObject::deleteLater);
    connect(m_file, &TForecastFile::Loaded, this, &TForecastBook::OnFileLoaded);
    m_fileThread.setObjectName(QStringLiteral("forecast-file"));
    m_fileThread.start(QThread::LowPriority);
    const double now = Now();
    // Load runs on the worker thread. Its Loaded signal comes back across threads to OnFileLoaded
    // on this one.
    QMetaObject::invokeMethod(m_file, [file = m_file, now] { file->Load(now); });
}

TForecastBook::~TForecastBook()
{
    if (g_current == this)
        g_current = nullptr;
    if (m_file) {
        // The quit queues behind the writes still waiting, so the last minutes reach the file.
        QMetaObject::invokeMethod(m_file, [thread = &m_fileThread] { thread->quit(); });
        // Blocks until the worker has drained its queue and quit.
        m_fileThread.wait();
    }
}

TForecastBook *TForecastBook::Current()
{
    return g_current;
}

void TForecastBook::SetCurrent(TForecastBook *book)
{
    g_current = book;
}

double TForecastBook::Now() const
{
    return NowDayNumber();
}

std::vector<STTankReading> TForecastBook::ReadingsOf(const TStationModel &station)
{
    std::vector<STTankReading> out;
    for (const auto &[gpsId, tank] : station.Tanks()) {
        if (!tank.Weight.HasReading) // "欠费停机" and other texts carry no weight
            continue;
        out.push_back({gpsId, tank.DataTime, tank.Weight.RoundedKg(), tank.AlarmThreshold});
    }
    return out;
}

void TForecastBook::Record(const std::vector<STTankReading> &readings)
{
    const double now = Now();
    std::vector<STHistoryChange> changes;
    changes.reserve(readings.size());
    // Only the tanks of this reading set count as the last download for TanksWantingHistory.
    m_lastTanks.clear();
    for (const STTankReading &r : readings) {
        m_lastTanks << r.GpsId;
        m_thresholds[r.GpsId] = r.AlarmThreshold;
        STHistoryChange c = m_history.Add(r.GpsId, {r.DataTime, r.Weight}, now);
        // An empty GpsId in the returned change means there is nothing to write.
        if (!c.GpsId.isEmpty())
            changes.push_back(std::move(c));
    }
    if (m_file && !changes.empty())
        QMetaObject::invokeMethod(m_file,
                                  [file = m_file, changes = std::move(changes), now] { file->Write(changes, now); });
    // Every tank is recomputed, not only the ones just read, because Now() has moved for all of
    // them.
    Recompute();
    emit ForecastsChanged();
}

void TForecastBook::AddServerHistory(const QString &gpsId, const std::vector<STWeightPoint> &points)
{
    // The tank is marked as read even when nothing is taken, so it is not requested again.
    m_historyRead.insert(gpsId);
    std::vector<STWeightPoint> taken = m_history.AddOlder(gpsId, points, Now());
    if (taken.empty())
        return;
    if (m_file)
        QMetaObject::invokeMethod(m_file,
                                  [file = m_file, gpsId, taken = std::move(taken)] { file->WriteOlder(gpsId, taken); });
    RecomputeTank(gpsId);
    emit ForecastsChanged();
}

void TForecastBook::OnFileLoaded(const std::map<QString, std::vector<STWeightPoint>> &samples)
{
    const double now = Now();
    for (const auto &entry : samples)
        m_history.AddOlder(entry.first, entry.second, now);
    m_fileLoaded = true;
    Recompute();
    emit FileReady();
    emit ForecastsChanged();
}

void TForecastBook::Recompute()
{
    for (const auto &entry : m_history.All())
        RecomputeTank(entry.first);
}

void TForecastBook::RecomputeTank(const QString &gpsId)
{
    const auto t = m_thresholds.find(gpsId);
    // A tank with no reading yet uses threshold 0.
    const int point = ShortagePointFor(t == m_thresholds.end() ? 0 : t->second, m_options.Params);
    m_forecasts[gpsId] = ForecastShortage(m_history.Samples(gpsId), point, Now(), m_options.Params);
}

TForecast TForecastBook::Forecast(const QString &gpsId) const
{
    const auto it = m_forecasts.find(gpsId);
    // An unknown tank gets a default-constructed forecast.
    return it == m_forecasts.end() ? TForecast{} : it->second;
}

QStringList TForecastBook::TanksWantingHistory() const
{
    QStringList out;
    // Nothing is requested until the file has loaded, because its samples may already be enough.
    if (!m_fileLoaded)
        return out;
    for (const QString &gps : m_lastTanks) {
        if (m_historyRead.contains(gps))
            continue;
        if (int(m_history.Samples(gps).size()) < m_options.Params.MinSamples)
            out << gps;
    }
    return out;
}

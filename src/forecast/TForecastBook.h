#pragma once
// The forecast of every tank, kept current from the downloads: the history in memory, mirrored to its
// file on a thread of its own, and one forecast per tank recomputed after each download step.
// Lives on the GUI thread; nothing here waits on the file or the server.
#include "forecast/ConsumptionHistory.h"
#include "forecast/ForecastRule.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TStationModel;
class TForecastFile;

// What a download step says about one tank.
struct STTankReading
{
    QString GpsId;
    double DataTime = 0; // day number of the reading
    int Weight = 0;
    int AlarmThreshold = 0;
};

struct TForecastBookOptions
{
    QString FilePath; // empty: memory only
    TForecastParams Params;
};

class TForecastBook : public QObject
{
    Q_OBJECT
public:
    explicit TForecastBook(TForecastBookOptions options = {}, QObject *parent = nullptr);
    ~TForecastBook() override; // lets the file thread finish its queued writes

    // The book of this run (the main window creates it); nullptr before that and in tools.
    static TForecastBook *Current();
    static void SetCurrent(TForecastBook *book);

    // After every download step: one reading per tank. Recomputes every forecast.
    void Record(const std::vector<STTankReading> &readings);
    // The tank readings of the tree after a build or update.
    static std::vector<STTankReading> ReadingsOf(const TStationModel &station);
    // Samples read from the server for a tank with too little history.
    void AddServerHistory(const QString &gpsId, const std::vector<STWeightPoint> &points);

    TForecast Forecast(const QString &gpsId) const;
    // Tanks of the last download that have too few samples and were not read from the server yet.
    QStringList TanksWantingHistory() const;
    void MarkHistoryRead(const QString &gpsId) { m_historyRead.insert(gpsId); }

    const TConsumptionHistory &History() const { return m_history; }
    const TForecastParams &Params() const { return m_options.Params; }
    double Now() const;
    bool FileLoaded() const { return m_fileLoaded; }

signals:
    void ForecastsChanged();
    void FileReady();

private:
    void OnFileLoaded(const std::map<QString, std::vector<STWeightPoint>> &samples);
    void Recompute();
    void RecomputeTank(const QString &gpsId);

    TForecastBookOptions m_options;
    TConsumptionHistory m_history;
    std::map<QString, int> m_thresholds;
    std::map<QString, TForecast> m_forecasts;
    QSet<QString> m_historyRead;
    QStringList m_lastTanks;
    QThread m_fileThread;
    TForecastFile *m_file = nullptr; // lives on m_fileThread
    bool m_fileLoaded = false;
};

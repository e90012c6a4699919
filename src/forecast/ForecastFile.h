#pragma once
// The consumption history on disk: one small SQLite file in the user's data folder, so a restart keeps
// the last days. Lives on its own thread; the GUI thread only queues work for it and receives the
// loaded samples by a signal. A file that cannot be opened as this history is replaced (logged).
#include "forecast/ConsumptionHistory.h"

#include <QObject>
#include <QString>
#include <map>
#include <vector>

struct sqlite3;

using THistoryMap = std::map<QString, std::vector<STWeightPoint>>;

class TForecastFile : public QObject
{
    Q_OBJECT
public:
    explicit TForecastFile(QString path);
    ~TForecastFile() override;

    // "<AppDataLocation>/forecast.sqlite".
    static QString DefaultPath();

    // Blocking calls for the file's own thread (and tests).
    bool Open();
    THistoryMap Load(double now);
    bool Write(const std::vector<STHistoryChange> &changes, double now);
    bool WriteOlder(const QString &gpsId, const std::vector<STWeightPoint> &points);
    void Close();
    QString Path() const { return m_path; }

    // Day numbers are kept as whole seconds since 2020-01-01, which fit in four bytes.
    static qint64 ToSeconds(double dayNumber);
    static double FromSeconds(qint64 seconds);

signals:
    void Loaded(const THistoryMap &samples);

private:
    bool Exec(const char *sql);
    bool CreateSchema();
    qint64 TankKey(const QString &gpsId);
    bool Insert(qint64 tank, const STWeightPoint &p);
    void Replace(const QString &why);

    QString m_path;
    sqlite3 *m_db = nullptr;
    std::map<QString, qint64> m_keys;
    double m_lastPrune = 0;
};

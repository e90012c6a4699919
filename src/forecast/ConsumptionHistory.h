#pragma once
// Each tank's weight samples of the last days, as the downloads brought them. Samples closer than the
// spacing replace the newest one, so a tank holds at most one sample per spacing period and the memory
// and the file stay bounded whatever the download rhythm.
#include "forecast/ForecastRule.h"

#include <QString>
#include <map>
#include <vector>

// One change to mirror into the file.
struct STHistoryChange
{
    QString GpsId;
    STWeightPoint Point;
    bool ReplacesNewest = false;
    double ReplacedTime = 0;
};

class TConsumptionHistory
{
public:
    static constexpr double KeepDays = 7;
    static constexpr double SpacingMinutes = 5;
    static constexpr int MaxSamplesPerTank = int(KeepDays * 24 * 60 / SpacingMinutes) + 16;

    // Adds one sample (ignored when not newer than the tank's newest). Returns what the file must do;
    // an empty GpsId when nothing changed.
    STHistoryChange Add(const QString &gpsId, const STWeightPoint &point, double now);
    // Older samples (a server read or the file) in time order: those before the tank's first sample
    // are put in front, thinned to the spacing. Returns the samples taken.
    std::vector<STWeightPoint> AddOlder(const QString &gpsId, const std::vector<STWeightPoint> &points, double now);
    // Drops samples older than KeepDays.
    void Prune(double now);

    const std::vector<STWeightPoint> &Samples(const QString &gpsId) const;
    const std::map<QString, std::vector<STWeightPoint>> &All() const { return m_tanks; }
    size_t TankCount() const { return m_tanks.size(); }

private:
    std::map<QString, std::vector<STWeightPoint>> m_tanks;
};

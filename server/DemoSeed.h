#pragma once
#include <QString>
#include <cmath>

class StationStore;

// "empty": the station, its five roles and the station manager only. "demo": a whole station around
// Ningbo whose tanks show every state of the tree, with 60 days of history.
bool SeedEmpty(StationStore &store);
bool SeedDemo(StationStore &store);

// One step of the simulation: weights, data times and positions move a little; the drained tanks
// below follow their saw-tooth exactly and never fall silent.
void SimulateStep(StationStore &store, unsigned tick);

// Demo tanks drained at a steady, known rate from DemoDrainFull down to DemoDrainRefillAt, then
// refilled at once; the weight is a function of the clock alone, so readings, the seed's history and
// the simulation agree. Tests compare forecasts with it.
struct DemoDrain
{
    const char *gpsId;
    double kgPerHour;
    double phaseHours; // shifts the refill times apart
};
inline constexpr int DemoDrainFull = 30000;
inline constexpr int DemoDrainRefillAt = 4000;
inline constexpr DemoDrain DemoDrains[] = {
    {"100025", 2400, 5}, {"100026", 600, 13}, {"100027", 1200, 3},
    {"100029", 3600, 2}, {"100032", 1500, 0}, {"100034", 900, 11},
};
// Hours since a drained tank's last refill, at a day number.
inline double DemoDrainHoursSinceRefill(const DemoDrain &d, double dayNumber)
{
    return std::fmod(dayNumber * 24.0 + d.phaseHours, (DemoDrainFull - DemoDrainRefillAt) / d.kgPerHour);
}
// The exact weight of a drained tank at a day number.
inline double DemoDrainWeight(const DemoDrain &d, double dayNumber)
{
    return DemoDrainFull - d.kgPerHour * DemoDrainHoursSinceRefill(d, dayNumber);
}
inline double DemoDrainLastRefill(const DemoDrain &d, double dayNumber)
{
    return dayNumber - DemoDrainHoursSinceRefill(d, dayNumber) / 24.0;
}
const DemoDrain *FindDemoDrain(const QString &gpsId);

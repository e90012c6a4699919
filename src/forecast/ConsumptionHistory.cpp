/*
 * Keeps each tank's samples in a map from GPS ID to a time-ordered vector. Add appends live
 * samples at the back, AddOlder puts earlier ones in front, and both then trim through DropOld.
 * Each returns what it kept, so the caller can write the same change to the file.
 */
#include "forecast/ConsumptionHistory.h"

#include <algorithm>
#include <cmath>

namespace {
// The spacing as a fraction of a day, because sample times are day numbers.
constexpr double Spacing = TConsumptionHistory::SpacingMinutes / 1440.0;

void DropOld(std::vector<STWeightPoint> &v, double now)
{
    const double cutoff = now - TConsumptionHistory::KeepDays;
    auto keep = std::find_if(v.begin(), v.end(), [cutoff](const STWeightPoint &p) { return p.Time >= cutoff; });
    // Caps the count at MaxSamplesPerTank (7*24*60/5 + 16 = 2032), keeping the newest samples.
    if (v.end() - keep > TConsumptionHistory::MaxSamplesPerTank)
        keep = v.end() - TConsumptionHistory::MaxSamplesPerTank;
    v.erase(v.begin(), keep);
}
} // namespace

STHistoryChange TConsumptionHistory::Add(const QString &gpsId, const STWeightPoint &point, double now)
{
    if (gpsId.isEmpty() || !std::isfinite(point.Time) || point.Time < now - KeepDays)
        return {};
    std::vector<STWeightPoint> &v = m_tanks[gpsId];
    if (!v.empty() && point.Time <= v.back().Time)
        return {};
    STHistoryChange change{gpsId, point, false, 0};
    const size_t n = v.size();
    // When the two newest samples are closer than the spacing, the newest is overwritten. With
    // 10:00 and 10:02 stored, 10:04 and then 10:06 replace the second one, and 10:08 is appended
    // again.
    if (n >= 2 && v[n - 1].Time - v[n - 2].Time < Spacing) {
        change.ReplacesNewest = true;
        change.ReplacedTime = v.back().Time;
        v.back() = point;
    } else {
        v.push_back(point);
    }
    DropOld(v, now);
    return change;
}

std::vector<STWeightPoint> TConsumptionHistory::AddOlder(const QString &gpsId, const std::vector<STWeightPoint> &points,
                                                         double now)
{
    std::vector<STWeightPoint> &v = m_tanks[gpsId];
    // With no samples yet, any time up to a day past now is accepted.
    const double before = v.empty() ? now + 1 : v.front().Time;
    const double cutoff = now - KeepDays;
    std::vector<STWeightPoint> taken;
    for (const STWeightPoint &p : points) {
        // A point must lie at least half a spacing before the tank's first sample. It must also be
        // a full spacing after the last point taken, which assumes the input is in time order.
        if (!std::isfinite(p.Time) || p.Time < cutoff || p.Time >= before - Spacing / 2)
            continue;
        if (!taken.empty() && p.Time < taken.back().Time + Spacing)
            continue;
        taken.push_back(p);
    }
    v.insert(v.begin(), taken.begin(), taken.end());
    DropOld(v, now);
    return taken;
}

void TConsumptionHistory::Prune(double now)
{
    for (auto it = m_tanks.begin(); it != m_tanks.end();) {
        DropOld(it->second, now);
        it = it->second.empty() ? m_tanks.erase(it) : std::next(it);
    }
}

const std::vector<STWeightPoint> &TConsumptionHistory::Samples(const QString &gpsId) const
{
    // An unknown tank gets a shared empty vector, so a reference can still be returned.
    static const std::vector<STWeightPoint> none;
    const auto it = m_tanks.find(gpsId);
    return it == m_tanks.end() ? none : it->second;
}

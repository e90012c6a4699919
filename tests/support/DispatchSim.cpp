/*
 * Builds a dispatch simulation from the demo seed and runs it. DispatchSimStart picks an hour at
 * which every demo drain is at least 4 h from shortage, DispatchSimTanks lays out the demo tanks
 * plus 90 generated ones on the sites, and RunDispatchSim steps through time, feeding each step's
 * weights through DispatchSimInput to PlanDispatch. Each tank's weight is a straight line between
 * refills, kept as a reference time and weight that a refill resets. Runs that set off become
 * fixed runs passed back into later plans, and each shortage is judged against when the planner
 * first listed the tank as late.
 */
#include "DispatchSim.h"

#include "../../server/DemoSeed.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// The demo's sites (raw GPS positions), as the demo seed places them.
struct SimSite
{
    const char *Name;
    double Lng, Lat;
};
// Tank placement indexes this array by position, so its order decides which tank lands on which
// site.
const SimSite Sites[] = {
    {"鄞州万达工地", 121.5790, 29.8270}, {"海曙天一工地", 121.5440, 29.8760}, {"江北老外滩工地", 121.5620, 29.9210},
    {"北仑港区工地", 121.8410, 29.9040}, {"镇海新城工地", 121.7120, 29.9540}, {"奉化溪口工地", 121.4060, 29.6610},
    {"余姚阳明工地", 121.1490, 30.0410}, {"慈溪滨海工地", 121.2630, 30.1740}, {"宁海西店工地", 121.4260, 29.2940},
    {"象山石浦工地", 121.8680, 29.4770},
};
constexpr int SiteCount = int(std::size(Sites));
// Day numbers count in days, so one hour is 1/24.
constexpr double Hour = 1.0 / 24;
} // namespace

double DispatchSimStart()
{
    // Scans whole hours from day 46000 until every drain, after its 6000 kg shortage point, has at
    // least 4 h of draining left; e.g. 14000 kg at 2000 kg/h gives (14000 - 6000) / 2000 = 4 h,
    // just enough. The loop has no upper bound.
    for (int h = 0;; ++h) {
        const double at = 46000.0 + h * Hour;
        bool ok = true;
        for (const DemoDrain &d : DemoDrains)
            ok = ok && (DemoDrainWeight(d, at) - 6000) / d.kgPerHour >= 4;
        if (ok)
            return at;
    }
}

TDispatchSettings DispatchSimSettings()
{
    TDispatchSettings s;
    s.StationLat = 29.8500; // the mixing plant in Yinzhou
    s.StationLng = 121.6000;
    s.PayloadKg = 25000;
    s.SpeedKmh = 50;
    s.LoadingMinutes = 30;
    s.DischargeMinutes = 20;
    s.MarginMinutes = 60;
    s.HorizonHours = 24;
    s.RoadFactor = 1.4;
    s.DefaultCapacityKg = 30000;
    return s;
}

std::vector<STSimTank> DispatchSimTanks(double start)
{
    std::vector<STSimTank> out;
    // The demo's drained tanks on their own sites (the seed puts tank i on site (i * 7) % 10), from their
    // saw-tooth at the start.
    for (const DemoDrain &d : DemoDrains) {
        // Demo GPS ids count up from 100001, so i is the tank's 0-based number; i * 7 mod 10
        // spreads consecutive tanks over the sites, e.g. i = 3 goes to site 1.
        const int i = QString::fromLatin1(d.gpsId).toInt() - 100001;
        const SimSite &site = Sites[(i * 7) % SiteCount];
        STSimTank t;
        t.GpsId = QString::fromLatin1(d.gpsId);
        t.Site = QString::fromUtf8(site.Name);
        t.Lat = site.Lat;
        t.Lng = site.Lng;
        t.Rate = d.kgPerHour;
        // Starts each demo tank at the demo seed's own weight for the start time.
        t.StartWeight = DemoDrainWeight(d, start);
        out.push_back(t);
    }
    // 90 more, rates spread evenly over 300..3600 kg/h and shuffled over the sites; each starts at least
    // 4 h above its shortage point.
    quint32 seed = 20261213;
    // A linear congruential generator with a fixed seed, so every run gets the same tanks; the top
    // 24 bits of the state map to a value in [0, 1).
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 90; ++i) {
        STSimTank t;
        // Steps through the sites by 3 and shifts by one every ten tanks; e.g. i = 12 gives (36 +
        // 1) % 10 = site 7.
        const SimSite &site = Sites[(i * 3 + i / 10) % SiteCount];
        t.GpsId = QString::number(300001 + i);
        t.Site = QString::fromUtf8(site.Name);
        // Offsets of up to 0.005 degrees each way keep tanks on one site apart.
        t.Lat = site.Lat + (next() - 0.5) * 0.01;
        t.Lng = site.Lng + (next() - 0.5) * 0.01;
        // 37 and 90 share no factor, so (i * 37) % 90 takes each value 0..89 once and the rates
        // cover 90 evenly spaced steps from 300 to 3600 kg/h; e.g. i = 1 gives 300 + 3300 * 37 /
        // 89, about 1672 kg/h.
        t.Rate = 300 + 3300.0 * ((i * 37) % 90) / 89.0;
        // The start weight lies between 4 h above the shortage point and the capacity; at 1000
        // kg/h with the defaults 6000 and 30000, between 10000 and 30000 kg.
        const double low = t.ShortagePoint + 4 * t.Rate;
        t.StartWeight = low + next() * (t.Capacity - low);
        out.push_back(t);
    }
    return out;
}

std::vector<STDispatchTank> DispatchSimInput(const std::vector<STSimTank> &tanks, const std::vector<double> &weights,
                                             double now)
{
    std::vector<STDispatchTank> out;
    for (size_t i = 0; i < tanks.size(); ++i) {
        const STSimTank &s = tanks[i];
        STDispatchTank t;
        t.GpsId = s.GpsId;
        t.Name = s.GpsId;
        t.Site = s.Site;
        t.HasPosition = true;
        t.Lat = s.Lat;
        t.Lng = s.Lng;
        // The planner gets whole kilograms, rounded down, while the simulation keeps fractional
        // weights.
        t.Weight = int(std::floor(weights[i]));
        t.ShortagePoint = s.ShortagePoint;
        t.Capacity = s.Capacity;
        t.Forecast.Weight = t.Weight;
        t.Forecast.ShortagePoint = s.ShortagePoint;
        t.Forecast.RateKgPerHour = s.Rate;
        // Compared on the unrounded weight; otherwise the shortage is forecast at now plus the
        // hours left, in days, e.g. 8000 kg at 2000 kg/h gives now + 1 h.
        if (weights[i] < s.ShortagePoint) {
            t.Forecast.Kind = TForecastKind::AlreadyShort;
        } else {
            t.Forecast.Kind = TForecastKind::Forecast;
            t.Forecast.ShortageAt = now + (weights[i] - s.ShortagePoint) / s.Rate * Hour;
        }
        out.push_back(t);
    }
    return out;
}

STSimResult RunDispatchSim(const TDispatchSettings &settings, const std::vector<STSimTank> &tanks, double start,
                           double days, double stepMinutes,
                           const std::function<void(double, const STDispatchPlan &)> &watch)
{
    STSimResult result;
    const size_t n = tanks.size();
    std::map<QString, size_t> index;
    for (size_t i = 0; i < n; ++i)
        index[tanks[i].GpsId] = i;
    // Each tank's weight falls along a line from (refT, refW) at Rate kg/h; times are in days,
    // hence the factor 24 in weightAt.
    std::vector<double> refT(n, start), refW(n);
    for (size_t i = 0; i < n; ++i)
        refW[i] = tanks[i].StartWeight;
    const auto weightAt = [&](size_t i, double t) { return refW[i] - tanks[i].Rate * (t - refT[i]) * 24.0; };
    std::vector<bool> isShort(n, false);
    // When the planner first listed the tank as late, or -1 if it has not since the last refill.
    std::vector<double> announced(n, -1);

    struct Active
    {
        STDispatchRun Run;
        int Delivered = 0;
    };
    std::vector<Active> active;
    double loadSum = 0;

    // Counts a shortage as unannounced when the tank was never listed late or was listed less than
    // 2 h before; the 1e-9 keeps exactly 2 h from failing on rounding.
    const auto shortage = [&](size_t i, double at) {
        ++result.Shortages;
        if (announced[i] < 0 || at - announced[i] < 2 * Hour - 1e-9) {
            ++result.Unannounced;
            if (result.FirstFault.isEmpty())
                result.FirstFault =
                    QStringLiteral("%1 short at +%2 h, announced %3")
                        .arg(tanks[i].GpsId)
                        .arg((at - start) * 24, 0, 'f', 2)
                        .arg(announced[i] < 0 ? QStringLiteral("never")
                                              : QStringLiteral("at +%1 h").arg((announced[i] - start) * 24, 0, 'f', 2));
        }
    };
    const auto checkShort = [&](size_t i, double at) {
        if (!isShort[i] && weightAt(i, at) < tanks[i].ShortagePoint) {
            isShort[i] = true;
            // The shortage time is where the weight line crosses the shortage point, not the
            // moment it was noticed; e.g. 7000 kg at 2000 kg/h crosses at refT + 0.5 h. isShort
            // keeps it counted once until a refill.
            shortage(i, refT[i] + (refW[i] - tanks[i].ShortagePoint) / tanks[i].Rate * Hour);
        }
    };

    const double step = stepMinutes / 1440.0;
    const double end = start + days;
    // The 1e-9 stops accumulated rounding in t from adding an extra step at the end.
    for (double t = start; t < end - 1e-9; t += step) {
        std::vector<double> weights(n);
        for (size_t i = 0; i < n; ++i)
            weights[i] = weightAt(i, t);
        std::vector<STDispatchRun> fixed;
        for (const Active &a : active)
            fixed.push_back(a.Run);
        // Runs under way go in as fixed, so the planner plans around trucks that are out.
        const STDispatchPlan plan = PlanDispatch(settings, DispatchSimInput(tanks, weights, t), fixed, t);
        ++result.Plans;
        if (watch)
            watch(t, plan);
        for (const STUnserved &u : plan.Unserved) {
            const size_t i = index.at(u.GpsId);
            // Only the first Late listing since the last refill is kept, so the 2 h warning is
            // measured from it.
            if (u.Reason == TUnservedReason::Late && announced[i] < 0)
                announced[i] = t;
        }
        // Each free truck sets off on its next run when that starts before the next plan.
        for (const STDispatchRun &r : plan.Runs) {
            // Fixed runs are already active, and runs starting after this step are left to a later
            // plan that may change them.
            if (r.Fixed || r.Start >= t + step)
                continue;
            bool busy = false;
            for (const Active &a : active)
                busy = busy || (a.Run.Truck == r.Truck && a.Run.Return > r.Start + 1e-9);
            if (busy)
                continue;
            Active a;
            a.Run = r;
            a.Run.Fixed = true;
            active.push_back(a);
        }
        // The refills of this period in time order.
        std::vector<std::pair<double, std::pair<size_t, size_t>>> arrivals; // (time, (active, stop))
        for (size_t a = 0; a < active.size(); ++a)
            for (size_t s = 0; s < active[a].Run.Stops.size(); ++s)
                if (!active[a].Run.Stops[s].Done && active[a].Run.Stops[s].Arrival < t + step)
                    arrivals.push_back({active[a].Run.Stops[s].Arrival, {a, s}});
        // Sorted by time so each tank's line is advanced in order when several stops reach it in
        // one step.
        std::sort(arrivals.begin(), arrivals.end());
        for (const auto &[at, where] : arrivals) {
            STDispatchStop &stop = active[where.first].Run.Stops[where.second];
            const size_t i = index.at(stop.GpsId);
            // A shortage before the truck arrives is counted first, at its crossing time.
            checkShort(i, at);
            const double w = std::max(0.0, weightAt(i, at));
            result.LowestMarginHours = std::min(result.LowestMarginHours, (w - tanks[i].ShortagePoint) / tanks[i].Rate);
            // The load is capped by the room left and never negative; e.g. 25000 kg onto 12000 kg
            // in a 30000 kg tank delivers 18000.
            const double q = std::max(0.0, std::min(double(tanks[i].Capacity) - w, double(stop.LoadKg)));
            refT[i] = at;
            refW[i] = w + q;
            active[where.first].Delivered += int(std::lround(q));
            // A refill that lifts the tank back over its shortage point clears both the shortage
            // and its Late listing, so a later shortage is judged afresh.
            if (refW[i] >= tanks[i].ShortagePoint) {
                isShort[i] = false;
                announced[i] = -1;
            }
            stop.Done = true;
        }
        // Tanks not refilled in this step are checked at its end.
        for (size_t i = 0; i < n; ++i)
            checkShort(i, t + step);
        // Trucks back at the station.
        for (auto it = active.begin(); it != active.end();) {
            if (it->Run.Return <= t + step) {
                ++result.Runs;
                // Each run's load is what it delivered over the payload; e.g. 18000 of 25000 kg
                // gives 0.72.
                loadSum += double(it->Delivered) / settings.PayloadKg;
                it = active.erase(it);
            } else {
                ++it;
            }
        }
    }
    result.AverageLoad = result.Runs > 0 ? loadSum / result.Runs : 0;
    return result;
}

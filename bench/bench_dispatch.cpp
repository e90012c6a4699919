// The refill dispatch plan: one plan for 400 tanks and 20 trucks (fewest-trucks figure included), and
// the simulated week the tests run, with its figures.
#include "BenchSupport.h"

#include "dispatch/DispatchPlanner.h"
#include "support/DispatchSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

using namespace velkbench;

namespace {
// 400 tanks over the simulation's sites, rates 300..3600 kg/h, each at least 4 h from short.
std::vector<STDispatchTank> BenchTanks(double now)
{
    // Tank i copies sim[i % size], so tanks beyond the simulation's count repeat its sites and
    // differ only by the random jitter and rate.
    const std::vector<STSimTank> sim = DispatchSimTanks(now);
    std::vector<STSimTank> tanks;
    std::vector<double> weights;
    quint32 seed = 4001;
    // A linear congruential generator with a fixed seed, so every run gets the same tanks; the top
    // 24 of the 32 bits divided by 2^24 give a value in [0, 1).
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < BenchUnits; ++i) {
        STSimTank t = sim[size_t(i) % sim.size()];
        t.GpsId = QString::number(200001 + i);
        // Each coordinate shifts by at most ±0.01.
        t.Lat += (next() - 0.5) * 0.02;
        t.Lng += (next() - 0.5) * 0.02;
        t.Rate = 300 + 3300 * next();
        // low is the shortage point plus four hours of draining; with rate 1000 and shortage point
        // 5000 it is 9000, and the start weight is drawn between low and the capacity.
        const double low = t.ShortagePoint + 4 * t.Rate;
        weights.push_back(low + next() * (t.Capacity - low));
        tanks.push_back(t);
    }
    return DispatchSimInput(tanks, weights, now);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double now = DispatchSimStart();

    TDispatchSettings settings = DispatchSimSettings();
    settings.Trucks = 20;
    const std::vector<STDispatchTank> tanks = BenchTanks(now);
    std::vector<double> times;
    STDispatchPlan plan;
    // Fifteen timed plans over the same input; only the last plan feeds the counts printed below.
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        plan = PlanDispatch(settings, tanks, {}, now);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    Info(QStringLiteral("plan for 400 tanks, 20 trucks: runs"), double(plan.Runs.size()), QString(),
         QStringLiteral("%1 unserved, fewest trucks %2").arg(plan.Unserved.size()).arg(plan.FewestTrucks));
    Figure(QStringLiteral("one dispatch plan, 400 tanks and 20 trucks"), Median(times), QStringLiteral("ms"), 1000,
           QStringLiteral("median of 15, fewest trucks included; max %1 ms")
               .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 1));

    // The simulated week: the demo's drains and 90 tanks, a plan every 15 minutes.
    const std::vector<STSimTank> sim = DispatchSimTanks(now);
    std::vector<double> weights;
    for (const STSimTank &t : sim)
        weights.push_back(t.StartWeight);
    TDispatchSettings s = DispatchSimSettings();
    s.Trucks = 1;
    // This plan still searches for the fewest trucks; the week then runs with that fleet, one
    // fewer and two fewer.
    const int fewest = PlanDispatch(s, DispatchSimInput(sim, weights, now), {}, now).FewestTrucks;
    Info(QStringLiteral("simulated week: fewest trucks the plan asks for"), fewest, QStringLiteral("trucks"));
    // The search is switched off for the simulated weeks, after the count has been taken.
    s.FindFewestTrucks = false;
    for (int fewer = 0; fewer <= 2; ++fewer) {
        s.Trucks = fewest - fewer;
        QElapsedTimer t;
        t.start();
        const STSimResult r = RunDispatchSim(s, sim, now, 7);
        const QString fleet = QStringLiteral("simulated week, %1 trucks").arg(s.Trucks);
        Info(fleet + QStringLiteral(": shortages"), r.Shortages, QString(),
             QStringLiteral("%1 not announced 2 h before; %2 runs, %3 plans in %4 s")
                 .arg(r.Unannounced)
                 .arg(r.Runs)
                 .arg(r.Plans)
                 .arg(t.elapsed() / 1000.0, 0, 'f', 2));
        // AverageLoad is a fraction shown as a percentage with one decimal: 0.8734 gives 873.4,
        // rounded to 873, then 87.3.
        Info(fleet + QStringLiteral(": average load"), std::round(r.AverageLoad * 1000) / 10, QStringLiteral("%"),
             QStringLiteral("of the payload"));
    }
    return 0;
}

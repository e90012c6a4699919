#include "dispatch/DispatchPlanner.h"

#include "net/DayNumber.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

// The rule: every tank gets a job whose deadline is its shortage time minus the margin; a fast tank
// gets further jobs within the horizon, each from the refill before it (and not before the tank has room
// for most of a load). Jobs go earliest deadline first to the truck that is free latest yet still
// arrives in time (others stay free for the urgent ones), leaving as early as that truck can; tanks that
// take a good share of what is left of the payload and whose detour costs less than a run of their own
// are inserted while every deadline in the run holds. Then each run is moved as late as its deadlines,
// the truck's next run, the tank's next refill and the payload allow (tanks are lower when the truck
// arrives, so it carries more), and single-tank runs are folded into another run where that saves road.
// Tanks no truck reaches in time still get the earliest arrival and are listed "来不及".

namespace {

constexpr double Eps = 1e-9;
constexpr double WorthwhileShare = 0.8;
// A tank joins another's run only when it takes at least this share of a load (or of its own range):
// a small top-up brings its next refill only a little later and costs a stop.
constexpr double InsertShare = 0.4;
constexpr size_t MaxStops = 4;

struct Tank
{
    const STDispatchTank *Src = nullptr;
    double StationKm = 0; // road km from the station
    int Capacity = 0;
    int ShortagePoint = 0;
    double Rate = 0; // kg/h, >= 0
    // Timeline: weight RefW at RefT (hours from now), falling at Rate.
    double RefT = 0;
    double RefW = 0;
    double Release = 0; // no arrival before this (a dispatched refill comes first)
    bool Short = false; // short already: due now

    double WeightAt(double t) const { return std::max(0.0, RefW - Rate * (t - RefT)); }
};

struct Job
{
    int TankIndex = 0;
    double Deadline = 0; // hours from now
    double Release = 0;
    double Ready = 0; // a further refill waits until the tank has room for most of a load
    // The tank's timeline this job starts from.
    double RefT = 0;
    double RefW = 0;
    int Predecessor = -1;
    int Successor = -1;
    double Arrival = 0;
    int Run = -1;
};

struct Run
{
    int Truck = 0;
    double Start = 0;
    std::vector<int> Jobs;
    std::vector<double> Arrivals;
    double Return = 0;
    double Km = 0;
    bool Removed = false;
};

class Planner
{
public:
    Planner(const TDispatchSettings &s, std::vector<Tank> tanks, std::vector<double> distances, double payload)
        : m_s(s), m_tanks(std::move(tanks)), m_dist(std::move(distances)), m_payload(payload)
    {
        m_horizon = s.HorizonHours;
        m_margin = s.MarginMinutes / 60.0;
        m_loading = s.LoadingMinutes / 60.0;
        m_discharge = s.DischargeMinutes / 60.0;
        m_speed = std::max(1.0, s.SpeedKmh);
        m_smallestInsert = m_payload;
        for (const Tank &t : m_tanks)
            m_smallestInsert =
                std::min(m_smallestInsert, InsertShare * std::min(m_payload, double(t.Capacity - t.ShortagePoint)));
    }

    // One pass: jobs earliest deadline first onto trucks free at the given times. Returns the late jobs.
    int Forward(std::vector<double> truckFree);
    void Push();
    void Relocate();
    void SettleLoads(std::vector<int> &loads);

    const std::vector<Job> &Jobs() const { return m_jobs; }
    const std::vector<Run> &Runs() const { return m_runs; }
    const std::vector<Tank> &Tanks() const { return m_tanks; }
    double StopKm(int a, int b) const // -1: the station
    {
        if (a < 0 && b < 0)
            return 0;
        if (a < 0)
            return m_tanks[size_t(b)].StationKm;
        if (b < 0)
            return m_tanks[size_t(a)].StationKm;
        return m_dist[size_t(a) * m_tanks.size() + size_t(b)];
    }
    double Hours(double km) const { return km / m_speed; }
    double Loading() const { return m_loading; }
    double Discharge() const { return m_discharge; }

private:
    double DeadlineFrom(const Tank &t, double refT, double refW) const
    {
        if (t.Rate <= 0)
            return 1e18;
        return refT + (refW - t.ShortagePoint) / t.Rate - m_margin;
    }
    // When the tank has room for WorthwhileShare of a load (or of its own range, if smaller).
    double ReadyFrom(const Tank &t, double refT, double refW) const
    {
        if (t.Rate <= 0)
            return refT;
        const double worthwhile = WorthwhileShare * std::min(m_payload, double(t.Capacity - t.ShortagePoint));
        return refT + std::max(0.0, refW - (t.Capacity - worthwhile)) / t.Rate;
    }
    double NeedAt(const Job &j, double t) const
    {
        const Tank &k = m_tanks[size_t(j.TankIndex)];
        const double w = std::max(0.0, j.RefW - k.Rate * (t - j.RefT));
        return std::max(0.0, k.Capacity - w);
    }
    // Arrivals of the stops in this order from a start; returns the return time, fills km.
    double Time(double start, const std::vector<int> &jobs, std::vector<double> &arrivals, double &km) const;
    // The stops keep their deadlines and releases, and the loads fit.
    bool Holds(const std::vector<int> &jobs, const std::vector<double> &arrivals) const;
    // A tank's next refill goes with a run that leaves no earlier than the one bringing the refill
    // before it, so runs are dispatched in the order of each tank's refills.
    double PredecessorStart(const Job &j) const
    {
        if (j.Predecessor < 0 || m_jobs[size_t(j.Predecessor)].Run < 0)
            return -1e18;
        return m_runs[size_t(m_jobs[size_t(j.Predecessor)].Run)].Start;
    }
    double InsertNeed(const Job &j) const
    {
        const Tank &t = m_tanks[size_t(j.TankIndex)];
        return InsertShare * std::min(m_payload, double(t.Capacity - t.ShortagePoint));
    }
    void AddSuccessor(int jobIndex, double room);

    const TDispatchSettings &m_s;
    std::vector<Tank> m_tanks;
    std::vector<double> m_dist;
    double m_payload;
    double m_horizon, m_margin, m_loading, m_discharge, m_speed;
    std::vector<Job> m_jobs;
    std::vector<Run> m_runs;
    std::set<std::pair<double, int>> m_pending; // (deadline, job)
    double m_smallestInsert = 0;
};

double Planner::Time(double start, const std::vector<int> &jobs, std::vector<double> &arrivals, double &km) const
{
    arrivals.resize(jobs.size());
    double t = start + m_loading;
    km = 0;
    int at = -1;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const int tank = m_jobs[size_t(jobs[i])].TankIndex;
        const double d = StopKm(at, tank);
        km += d;
        t += Hours(d);
        arrivals[i] = t;
        t += m_discharge;
        at = tank;
    }
    const double back = StopKm(at, -1);
    km += back;
    return t + Hours(back);
}

bool Planner::Holds(const std::vector<int> &jobs, const std::vector<double> &arrivals) const
{
    double load = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job &j = m_jobs[size_t(jobs[i])];
        if (arrivals[i] > j.Deadline + Eps || arrivals[i] < j.Release - Eps)
            return false;
        load += NeedAt(j, arrivals[i]);
    }
    // One tank alone may need more than a load: it gets the full payload.
    return jobs.size() == 1 || load <= m_payload + Eps;
}

// The tank's next job within the horizon, from the refill as the forward pass has it. Later moves only
// bring that refill later, which makes the next shortage later too (SettleLoads works the deadlines
// out again from the refills as finally planned).
void Planner::AddSuccessor(int jobIndex, double room)
{
    Job &j = m_jobs[size_t(jobIndex)];
    const Tank &t = m_tanks[size_t(j.TankIndex)];
    if (t.Rate <= 0)
        return;
    const double at = j.Arrival;
    const double w = std::max(0.0, j.RefW - t.Rate * (at - j.RefT));
    Job next;
    next.TankIndex = j.TankIndex;
    next.RefT = at;
    next.RefW = std::min(double(t.Capacity), w + std::min(room, t.Capacity - w));
    next.Deadline = DeadlineFrom(t, next.RefT, next.RefW);
    next.Release = j.Arrival;
    next.Ready = std::min(next.Deadline, ReadyFrom(t, next.RefT, next.RefW));
    next.Predecessor = jobIndex;
    if (next.Deadline > m_horizon)
        return;
    const int index = int(m_jobs.size());
    j.Successor = index;
    m_jobs.push_back(next);
    m_pending.insert({next.Deadline, index});
}

int Planner::Forward(std::vector<double> truckFree)
{
    m_jobs.clear();
    m_runs.clear();
    m_pending.clear();
    for (size_t i = 0; i < m_tanks.size(); ++i) {
        const Tank &t = m_tanks[i];
        Job j;
        j.TankIndex = int(i);
        j.RefT = t.RefT;
        j.RefW = t.RefW;
        j.Release = t.Release;
        j.Deadline = t.Short ? 0 : DeadlineFrom(t, t.RefT, t.RefW);
        if (j.Deadline > m_horizon)
            continue;
        m_pending.insert({j.Deadline, int(m_jobs.size())});
        m_jobs.push_back(j);
    }

    int late = 0;
    std::vector<double> trial;
    std::vector<int> jobs;
    while (!m_pending.empty()) {
        const int first = m_pending.begin()->second;
        m_pending.erase(m_pending.begin());
        const Job &job = m_jobs[size_t(first)];
        const double out = m_loading + Hours(m_tanks[size_t(job.TankIndex)].StationKm);
        // Best fit: the truck free latest that still arrives in time; else the earliest arrival.
        int truck = -1;
        bool inTime = false;
        double bestStart = 0;
        double bestArrival = 0;
        for (size_t k = 0; k < truckFree.size(); ++k) {
            const double start =
                std::max({truckFree[k], std::max(job.Release, job.Ready) - out, PredecessorStart(job)});
            const double arrival = start + out;
            const bool ok = arrival <= job.Deadline + Eps;
            if (truck < 0 || (ok && (!inTime || start > bestStart + Eps)) ||
                (!ok && !inTime && arrival < bestArrival - Eps)) {
                truck = int(k);
                inTime = ok;
                bestStart = start;
                bestArrival = arrival;
            }
        }
        if (truck < 0)
            break; // no trucks at all
        Run run;
        run.Truck = truck;
        run.Start = bestStart;
        run.Jobs = {first};
        run.Return = Time(run.Start, run.Jobs, run.Arrivals, run.Km);

        while (inTime && run.Jobs.size() < MaxStops) {
            double load = 0;
            for (size_t i = 0; i < run.Jobs.size(); ++i)
                load += NeedAt(m_jobs[size_t(run.Jobs[i])], run.Arrivals[i]);
            const double room = m_payload - load;
            if (room < m_smallestInsert - Eps)
                break;
            int bestJob = -1;
            size_t bestPos = 0;
            double bestDetour = 0;
            for (const auto &[deadline, candidate] : m_pending) {
                const Job &c = m_jobs[size_t(candidate)];
                // The need only grows: what it needs now already has to fit.
                if (InsertNeed(c) > room + Eps || NeedAt(c, run.Start) > room + Eps)
                    continue;
                bool sameTank = false;
                for (int j : run.Jobs)
                    sameTank = sameTank || m_jobs[size_t(j)].TankIndex == c.TankIndex;
                if (sameTank || PredecessorStart(c) > run.Start + Eps)
                    continue;
                const double ownRun = 2 * m_tanks[size_t(c.TankIndex)].StationKm;
                // From the end: on equal detours the stops keep their deadline order.
                for (size_t pos = run.Jobs.size() + 1; pos-- > 0;) {
                    const int before = pos == 0 ? -1 : m_jobs[size_t(run.Jobs[pos - 1])].TankIndex;
                    const int after = pos == run.Jobs.size() ? -1 : m_jobs[size_t(run.Jobs[pos])].TankIndex;
                    const double detour =
                        StopKm(before, c.TankIndex) + StopKm(c.TankIndex, after) - StopKm(before, after);
                    if (detour >= ownRun || (bestJob >= 0 && detour >= bestDetour - Eps))
                        continue;
                    jobs.assign(run.Jobs.begin(), run.Jobs.end());
                    jobs.insert(jobs.begin() + std::ptrdiff_t(pos), candidate);
                    double km = 0;
                    Time(run.Start, jobs, trial, km);
                    if (!Holds(jobs, trial) || NeedAt(c, trial[pos]) < InsertNeed(c))
                        continue;
                    bestJob = candidate;
                    bestPos = pos;
                    bestDetour = detour;
                }
            }
            if (bestJob < 0)
                break;
            m_pending.erase({m_jobs[size_t(bestJob)].Deadline, bestJob});
            run.Jobs.insert(run.Jobs.begin() + std::ptrdiff_t(bestPos), bestJob);
            run.Return = Time(run.Start, run.Jobs, run.Arrivals, run.Km);
        }

        truckFree[size_t(truck)] = run.Return;
        const int runIndex = int(m_runs.size());
        double room = m_payload;
        for (size_t i = 0; i < run.Jobs.size(); ++i) {
            Job &j = m_jobs[size_t(run.Jobs[i])];
            j.Arrival = run.Arrivals[i];
            j.Run = runIndex;
            if (j.Arrival > j.Deadline + Eps)
                ++late;
            const double delivered = std::min(NeedAt(j, j.Arrival), room);
            AddSuccessor(run.Jobs[i], room); // may move m_jobs: j is not used after it
            room -= delivered;
        }
        m_runs.push_back(std::move(run));
    }
    return late;
}

void Planner::Push()
{
    std::vector<int> order(m_runs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return m_runs[size_t(a)].Start > m_runs[size_t(b)].Start ||
               (m_runs[size_t(a)].Start == m_runs[size_t(b)].Start && a > b);
    });
    // The start of the truck's next run, among those already settled.
    std::map<int, double> nextStart;
    for (int r : order) {
        Run &run = m_runs[size_t(r)];
        double shift = 1e18;
        double load = 0;
        double rate = 0;
        for (size_t i = 0; i < run.Jobs.size(); ++i) {
            const Job &j = m_jobs[size_t(run.Jobs[i])];
            shift = std::min(shift, j.Deadline - run.Arrivals[i]);
            // The tank's next refill stays after this one (it may itself still move later, never earlier).
            if (j.Successor >= 0 && m_jobs[size_t(j.Successor)].Run >= 0) {
                shift = std::min(shift, m_jobs[size_t(j.Successor)].Arrival - run.Arrivals[i] - m_discharge);
                if (m_jobs[size_t(j.Successor)].Run != r)
                    shift = std::min(shift, m_runs[size_t(m_jobs[size_t(j.Successor)].Run)].Start - run.Start);
            }
            load += NeedAt(j, run.Arrivals[i]);
            rate += m_tanks[size_t(j.TankIndex)].Rate;
        }
        const auto it = nextStart.find(run.Truck);
        if (it != nextStart.end())
            shift = std::min(shift, it->second - run.Return);
        if (run.Jobs.size() > 1 && rate > 0)
            shift = std::min(shift, (m_payload - load) / rate);
        if (shift > Eps && shift < 1e17) {
            run.Start += shift;
            run.Return += shift;
            for (size_t i = 0; i < run.Jobs.size(); ++i) {
                run.Arrivals[i] += shift;
                m_jobs[size_t(run.Jobs[i])].Arrival = run.Arrivals[i];
            }
        }
        nextStart[run.Truck] = run.Start;
    }
}

void Planner::Relocate()
{
    // What each run carries, to pass over the full ones at once.
    std::vector<double> carried(m_runs.size(), 0.0);
    bool open = false;
    for (size_t r = 0; r < m_runs.size(); ++r) {
        for (size_t i = 0; i < m_runs[r].Jobs.size(); ++i)
            carried[r] += NeedAt(m_jobs[size_t(m_runs[r].Jobs[i])], m_runs[r].Arrivals[i]);
        open = open || carried[r] + m_smallestInsert <= m_payload + Eps;
    }
    if (!open)
        return;
    // The start of each run's next run on its truck: a run may grow only into the gap before it.
    std::vector<size_t> order(m_runs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const Run &x = m_runs[a], &y = m_runs[b];
        return x.Truck < y.Truck || (x.Truck == y.Truck && (x.Start < y.Start || (x.Start == y.Start && a < b)));
    });
    std::vector<double> nextStart(m_runs.size(), 1e18);
    for (size_t i = 0; i + 1 < order.size(); ++i)
        if (m_runs[order[i]].Truck == m_runs[order[i + 1]].Truck)
            nextStart[order[i]] = m_runs[order[i + 1]].Start;
    std::vector<double> trial;
    std::vector<int> jobs;
    for (size_t x = 0; x < m_runs.size(); ++x) {
        Run &from = m_runs[x];
        if (from.Removed || from.Jobs.size() != 1)
            continue;
        const int jobIndex = from.Jobs[0];
        const Job &job = m_jobs[size_t(jobIndex)];
        if (job.Successor >= 0 || job.Arrival > job.Deadline + Eps)
            continue;
        int bestRun = -1;
        size_t bestPos = 0;
        double bestDetour = from.Km;
        for (size_t y = 0; y < m_runs.size(); ++y) {
            const Run &to = m_runs[y];
            if (y == x || to.Removed || to.Jobs.size() >= MaxStops ||
                carried[y] + std::max(InsertNeed(job), NeedAt(job, to.Start)) > m_payload + Eps)
                continue;
            bool sameTank = false;
            for (int j : to.Jobs)
                sameTank = sameTank || m_jobs[size_t(j)].TankIndex == job.TankIndex;
            if (sameTank)
                continue;
            for (size_t pos = to.Jobs.size() + 1; pos-- > 0;) {
                const int before = pos == 0 ? -1 : m_jobs[size_t(to.Jobs[pos - 1])].TankIndex;
                const int after = pos == to.Jobs.size() ? -1 : m_jobs[size_t(to.Jobs[pos])].TankIndex;
                const double detour =
                    StopKm(before, job.TankIndex) + StopKm(job.TankIndex, after) - StopKm(before, after);
                if (detour >= bestDetour - Eps)
                    continue;
                jobs.assign(to.Jobs.begin(), to.Jobs.end());
                jobs.insert(jobs.begin() + std::ptrdiff_t(pos), jobIndex);
                double km = 0;
                const double ret = Time(to.Start, jobs, trial, km);
                if (ret > nextStart[y] + Eps || !Holds(jobs, trial) || NeedAt(job, trial[pos]) < InsertNeed(job))
                    continue;
                if (job.Predecessor >= 0 && (trial[pos] < m_jobs[size_t(job.Predecessor)].Arrival + m_discharge ||
                                             to.Start < PredecessorStart(job)))
                    continue;
                // A later refill for a tank planned again afterwards must stay before that one.
                bool order = true;
                for (size_t i = 0; i < jobs.size(); ++i) {
                    const Job &j = m_jobs[size_t(jobs[i])];
                    if (j.Successor >= 0 && trial[i] + m_discharge > m_jobs[size_t(j.Successor)].Arrival + Eps)
                        order = false;
                }
                if (!order)
                    continue;
                bestRun = int(y);
                bestPos = pos;
                bestDetour = detour;
            }
        }
        if (bestRun < 0)
            continue;
        Run &to = m_runs[size_t(bestRun)];
        to.Jobs.insert(to.Jobs.begin() + std::ptrdiff_t(bestPos), jobIndex);
        to.Return = Time(to.Start, to.Jobs, to.Arrivals, to.Km);
        carried[size_t(bestRun)] = 0;
        for (size_t i = 0; i < to.Jobs.size(); ++i)
            carried[size_t(bestRun)] += NeedAt(m_jobs[size_t(to.Jobs[i])], to.Arrivals[i]);
        for (size_t i = 0; i < to.Jobs.size(); ++i) {
            m_jobs[size_t(to.Jobs[i])].Arrival = to.Arrivals[i];
            m_jobs[size_t(to.Jobs[i])].Run = bestRun;
        }
        from.Removed = true;
        from.Jobs.clear();
    }
}

// The loads as the trucks will deliver them, in arrival order, each tank from its refill before;
// the deadlines of later jobs follow the refills actually planned.
void Planner::SettleLoads(std::vector<int> &loads)
{
    loads.assign(m_jobs.size(), 0);
    std::vector<std::pair<double, int>> byArrival;
    for (size_t j = 0; j < m_jobs.size(); ++j)
        if (m_jobs[j].Run >= 0 && !m_runs[size_t(m_jobs[j].Run)].Removed)
            byArrival.push_back({m_jobs[j].Arrival, int(j)});
    std::sort(byArrival.begin(), byArrival.end());
    std::vector<double> room(m_runs.size(), m_payload);
    std::vector<Tank> state = m_tanks;
    for (const auto &[arrival, j] : byArrival) {
        Job &job = m_jobs[size_t(j)];
        Tank &t = state[size_t(job.TankIndex)];
        if (job.Predecessor >= 0)
            job.Deadline = DeadlineFrom(t, t.RefT, t.RefW);
        const double w = t.WeightAt(arrival);
        double &left = room[size_t(job.Run)];
        const double delivered = std::max(0.0, std::min(t.Capacity - w, left));
        left -= delivered;
        loads[size_t(j)] = int(std::lround(delivered));
        t.RefT = arrival;
        t.RefW = w + delivered;
    }
}

double ToHours(double day, double now)
{
    return (day - now) * 24.0;
}

double ToDay(double hours, double now)
{
    return now + hours / 24.0;
}

} // namespace

int STDispatchRun::LoadKg() const
{
    int sum = 0;
    for (const STDispatchStop &s : Stops)
        sum += s.LoadKg;
    return sum;
}

double STDispatchRun::PayloadShare(int payloadKg) const
{
    return payloadKg > 0 ? double(LoadKg()) / payloadKg : 0;
}

bool STDispatchRun::Late() const
{
    for (const STDispatchStop &s : Stops)
        if (!s.Done && s.Arrival > s.Deadline + 1e-9)
            return true;
    return false;
}

QString STUnserved::Text() const
{
    switch (Reason) {
    case TUnservedReason::Late:
        return QStringLiteral("来不及(晚%1)").arg(DispatchDurationText(LateHours));
    case TUnservedReason::NoData:
        return QStringLiteral("数据不足");
    case TUnservedReason::Flat:
        return QStringLiteral("无消耗");
    case TUnservedReason::NoPosition:
        break;
    }
    return QStringLiteral("无位置");
}

std::vector<const STDispatchRun *> STDispatchPlan::RunsOf(int truck) const
{
    std::vector<const STDispatchRun *> out;
    for (const STDispatchRun &r : Runs)
        if (r.Truck == truck)
            out.push_back(&r);
    return out;
}

double STDispatchPlan::AverageLoadShare(int payloadKg) const
{
    double sum = 0;
    int n = 0;
    for (const STDispatchRun &r : Runs) {
        if (r.LoadKg() <= 0)
            continue;
        sum += r.PayloadShare(payloadKg);
        ++n;
    }
    return n > 0 ? sum / n : 0;
}

double HaversineKm(double lat1, double lng1, double lat2, double lng2)
{
    constexpr double R = 6371.0088;
    constexpr double Rad = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * Rad;
    const double dLng = (lng2 - lng1) * Rad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * Rad) * std::cos(lat2 * Rad) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return 2 * R * std::asin(std::min(1.0, std::sqrt(a)));
}

int CapacityFromHistory(const std::vector<STWeightPoint> &samples, int defaultCapacity, int refillRiseKg)
{
    int best = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i].Weight - samples[i - 1].Weight <= refillRiseKg)
            continue;
        // A refill may take a few readings: the top of the rise counts.
        int top = samples[i].Weight;
        for (size_t k = i + 1; k < samples.size() && samples[k].Weight >= samples[k - 1].Weight; ++k)
            top = samples[k].Weight;
        best = std::max(best, top);
    }
    return best > 0 ? best : defaultCapacity;
}

STDispatchPlan PlanDispatch(const TDispatchSettings &settings, const std::vector<STDispatchTank> &tanks,
                            const std::vector<STDispatchRun> &fixed, double now)
{
    STDispatchPlan plan;
    plan.Now = now;
    plan.Trucks = std::max(0, settings.Trucks);
    const double margin = settings.MarginMinutes / 60.0;
    const double roadFactor = std::max(1.0, settings.RoadFactor);

    // The refills already on their way, by tank.
    std::map<QString, const STDispatchStop *> coming;
    std::vector<double> truckFree(size_t(plan.Trucks), 0.0);
    for (const STDispatchRun &r : fixed) {
        if (r.Truck >= 0 && r.Truck < plan.Trucks)
            truckFree[size_t(r.Truck)] = std::max(truckFree[size_t(r.Truck)], ToHours(r.Return, now));
        for (const STDispatchStop &s : r.Stops)
            if (!s.Done && (!coming.count(s.GpsId) || s.Arrival < coming[s.GpsId]->Arrival))
                coming[s.GpsId] = &s;
    }

    std::vector<Tank> work;
    for (const STDispatchTank &t : tanks) {
        const TForecastKind kind = t.Forecast.Kind;
        if (kind == TForecastKind::NoData || kind == TForecastKind::Flat) {
            STUnserved u{t.GpsId, t.Name,
                         t.Site,  kind == TForecastKind::NoData ? TUnservedReason::NoData : TUnservedReason::Flat,
                         0,       0};
            plan.Unserved.push_back(u);
            continue;
        }
        Tank w;
        w.Src = &t;
        w.Capacity = t.Capacity > 0 ? t.Capacity : settings.DefaultCapacityKg;
        w.ShortagePoint = t.ShortagePoint;
        w.Rate = std::max(0.0, t.Forecast.RateKgPerHour);
        if (kind == TForecastKind::Forecast && w.Rate > 0) {
            w.RefT = ToHours(t.Forecast.ShortageAt, now);
            w.RefW = t.ShortagePoint;
        } else {
            w.Short = true;
            w.RefT = 0;
            w.RefW = t.Weight;
        }
        const auto c = coming.find(t.GpsId);
        const double due = w.Short ? 0 : w.RefT + (w.RefW - w.ShortagePoint) / std::max(w.Rate, 1e-9) - margin;
        // A refill on its way counts only when it arrives before the tank is due; a later one (a top-up
        // planned after another refill) leaves the tank to be planned as it is now.
        if (c != coming.end() && ToHours(c->second->Arrival, now) <= due + 1e-9) {
            const double at = ToHours(c->second->Arrival, now);
            w.RefW = std::min(double(w.Capacity), w.WeightAt(at) + c->second->LoadKg);
            w.RefT = at;
            w.Release = at;
            w.Short = false;
            if (w.Rate <= 0)
                continue; // nothing more to plan until the weights move
        }
        const double deadline = w.Short ? 0 : w.RefT + (w.RefW - w.ShortagePoint) / std::max(w.Rate, 1e-9) - margin;
        if (deadline > settings.HorizonHours)
            continue;
        if (!t.HasPosition) {
            plan.Unserved.push_back({t.GpsId, t.Name, t.Site, TUnservedReason::NoPosition, 0, 0});
            continue;
        }
        w.StationKm = HaversineKm(settings.StationLat, settings.StationLng, t.Lat, t.Lng) * roadFactor;
        work.push_back(w);
    }
    const size_t n = work.size();
    std::vector<double> dist(n * n, 0.0);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            dist[a * n + b] = dist[b * n + a] =
                HaversineKm(work[a].Src->Lat, work[a].Src->Lng, work[b].Src->Lat, work[b].Src->Lng) * roadFactor;

    const double payload = std::max(1, settings.PayloadKg);
    Planner planner(settings, work, dist, payload);

    if (settings.FindFewestTrucks && !work.empty()) {
        // The fewest trucks that keep every deadline a truck can keep at all; busy trucks first in line
        // as the least busy ones.
        std::vector<double> free = truckFree;
        std::sort(free.begin(), free.end());
        const auto fleet = [&free](int k) {
            std::vector<double> f(size_t(k), 0.0);
            for (int i = 0; i < k && size_t(i) < free.size(); ++i)
                f[size_t(i)] = free[size_t(i)];
            return f;
        };
        int high = std::max(plan.Trucks, int(work.size()));
        const int unavoidable = planner.Forward(fleet(high));
        int low = 1;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (planner.Forward(fleet(mid)) <= unavoidable)
                high = mid;
            else
                low = mid + 1;
        }
        plan.FewestTrucks = low;
    } else if (work.empty()) {
        plan.FewestTrucks = settings.FindFewestTrucks ? 0 : -1;
    }

    if (plan.Trucks > 0) {
        planner.Forward(truckFree);
        planner.Push();
        planner.Relocate();
    }
    std::vector<int> loads;
    planner.SettleLoads(loads);

    for (const STDispatchRun &r : fixed) {
        STDispatchRun copy = r;
        copy.Fixed = true;
        plan.Runs.push_back(copy);
    }
    const auto &jobs = planner.Jobs();
    std::map<int, STUnserved> late; // first late job per tank
    for (const Run &run : planner.Runs()) {
        if (run.Removed)
            continue;
        STDispatchRun out;
        out.Truck = run.Truck;
        out.Start = ToDay(run.Start, now);
        out.Depart = ToDay(run.Start + planner.Loading(), now);
        out.Return = ToDay(run.Return, now);
        out.Km = run.Km;
        for (size_t i = 0; i < run.Jobs.size(); ++i) {
            const Job &j = jobs[size_t(run.Jobs[i])];
            const Tank &t = planner.Tanks()[size_t(j.TankIndex)];
            STDispatchStop s;
            s.GpsId = t.Src->GpsId;
            s.TankName = t.Src->Name;
            s.Site = t.Src->Site;
            s.Arrival = ToDay(run.Arrivals[i], now);
            s.Deadline = ToDay(j.Deadline, now);
            s.ShortageAt = ToDay(t.Short && j.Predecessor < 0 ? 0 : j.Deadline + margin, now);
            s.LoadKg = loads[size_t(run.Jobs[i])];
            out.Stops.push_back(s);
            if (run.Arrivals[i] > j.Deadline + Eps && !late.count(j.TankIndex))
                late[j.TankIndex] = {
                    s.GpsId, s.TankName, s.Site, TUnservedReason::Late, run.Arrivals[i] - j.Deadline, s.ShortageAt};
        }
        plan.Runs.push_back(std::move(out));
    }
    std::stable_sort(plan.Runs.begin(), plan.Runs.end(), [](const STDispatchRun &a, const STDispatchRun &b) {
        return a.Truck < b.Truck || (a.Truck == b.Truck && a.Start < b.Start);
    });

    std::vector<STUnserved> lateList;
    for (auto &[tank, u] : late)
        lateList.push_back(u);
    std::stable_sort(lateList.begin(), lateList.end(),
                     [](const STUnserved &a, const STUnserved &b) { return a.ShortageAt < b.ShortageAt; });
    std::stable_sort(plan.Unserved.begin(), plan.Unserved.end(), [](const STUnserved &a, const STUnserved &b) {
        return int(a.Reason) < int(b.Reason) || (a.Reason == b.Reason && a.GpsId < b.GpsId);
    });
    plan.Unserved.insert(plan.Unserved.begin(), lateList.begin(), lateList.end());
    return plan;
}

QString DispatchTimeText(double when, double now)
{
    // Rounded to the minute first, so 23:59:40 does not read as the next day's 00:00 on today's date.
    const double rounded = std::round(when * 1440.0) / 1440.0 + 1e-7;
    const bool today = std::floor(rounded) == std::floor(now);
    return FormatDayNumber(rounded, today ? u"hh:mm" : u"MM-dd hh:mm");
}

QString DispatchDurationText(double hours)
{
    const long minutes = std::max(0L, std::lround(std::fabs(hours) * 60.0));
    if (minutes < 60)
        return QStringLiteral("%1分").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1小时").arg(minutes / 60);
    return QStringLiteral("%1小时%2分").arg(minutes / 60).arg(minutes % 60);
}

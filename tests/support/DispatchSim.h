#pragma once
// A week of a station's refills driven by the dispatch plan: the demo's drained tanks plus 90 tanks at
// 300..3600 kg/h over the demo's sites, trucks that carry out each plan (a tank is refilled when its
// truck arrives) and a new plan every 15 simulated minutes. The test and the benchmark share it.
#include "dispatch/DispatchPlanner.h"

#include <QString>
#include <functional>
#include <vector>

struct STSimTank
{
    QString GpsId;
    QString Site;
    double Lat = 0;
    double Lng = 0;
    double Rate = 0; // kg/h
    int Capacity = 30000;
    int ShortagePoint = 6000;
    double StartWeight = 0;
};

struct STSimResult
{
    int Plans = 0;
    int Runs = 0;           // runs carried out
    int Shortages = 0;      // times a tank fell below its shortage point
    int Unannounced = 0;    // of those, not listed "来不及" at least 2 h before
    double AverageLoad = 0; // delivered over payload, mean of the runs
    double LowestMarginHours = 1e9;
    QString FirstFault; // the first shortage not announced in time, for the failure message
};

// A whole hour from which every demo drain has at least 4 h to its shortage point.
double DispatchSimStart();
// The tanks and the station position of the simulation; the start is a day number.
std::vector<STSimTank> DispatchSimTanks(double start);
TDispatchSettings DispatchSimSettings();
// Plans with the fleet's trucks for days, re-planning every stepMinutes.
STSimResult RunDispatchSim(const TDispatchSettings &settings, const std::vector<STSimTank> &tanks, double start,
                           double days, double stepMinutes = 15,
                           const std::function<void(double, const STDispatchPlan &)> &watch = {});
// The tanks as the planner takes them at a moment, from their weights then.
std::vector<STDispatchTank> DispatchSimInput(const std::vector<STSimTank> &tanks, const std::vector<double> &weights,
                                             double now);

#pragma once
// The refill dispatch plan: which truck leaves the station when, for which tanks, so that each tank is
// refilled before its shortage time minus a margin. Plain structs in, plain structs out; no clock, no
// server, no widgets: the window, velk-cli and the simulation feed it the same way.
// Times are day numbers (as the forecast has them), weights kg, distances km.
#include "forecast/ForecastRule.h"

#include <QString>
#include <vector>

struct TDispatchSettings
{
    double StationLat = 0;
    double StationLng = 0;
    int Trucks = 4;
    int PayloadKg = 25000;
    double SpeedKmh = 50;
    double LoadingMinutes = 30;   // at the station, before each run
    double DischargeMinutes = 20; // at each tank
    double MarginMinutes = 60;    // arrive at least this long before the shortage time
    double HorizonHours = 24;     // tanks short later than this are not planned yet
    double RoadFactor = 1.4;      // road distance over straight-line distance
    int DefaultCapacityKg = 30000;
    // The fewest-trucks figure costs a dozen extra planning passes; a caller that re-plans often may
    // skip it.
    bool FindFewestTrucks = true;
};

struct STDispatchTank
{
    QString GpsId;
    QString Name;
    QString Site;
    bool HasPosition = false;
    double Lat = 0;
    double Lng = 0;
    int Weight = 0; // newest reading
    int ShortagePoint = 6000;
    int Capacity = 0;   // 0: the default capacity
    TForecast Forecast; // Kind, RateKgPerHour, ShortageAt
};

struct STDispatchStop
{
    QString GpsId;
    QString TankName;
    QString Site;
    double Arrival = 0;
    double Deadline = 0;   // shortage time minus the margin
    double ShortageAt = 0; // as forecast (already short: the plan's time)
    int LoadKg = 0;
    bool Done = false;         // a fixed run's stop whose refill the weights already show
    int WeightAtDispatch = -1; // the tank's weight when the run was marked dispatched

    // Hours between the arrival and the deadline; negative when late.
    double MarginLeftHours() const { return (Deadline - Arrival) * 24.0; }
};

struct STDispatchRun
{
    int Truck = 0;    // 0-based
    double Start = 0; // loading begins
    double Depart = 0;
    double Return = 0;
    double Km = 0;
    std::vector<STDispatchStop> Stops;
    bool Fixed = false; // dispatched already ("已派出"): kept as it is

    int LoadKg() const;
    double PayloadShare(int payloadKg) const; // 0..1
    bool Late() const;
};

enum class TUnservedReason {
    Late,       // "来不及": no truck arrives before the deadline
    NoData,     // "数据不足"
    Flat,       // "无消耗"
    NoPosition, // "无位置": the tank's position is unknown
};

struct STUnserved
{
    QString GpsId;
    QString TankName;
    QString Site;
    TUnservedReason Reason = TUnservedReason::Late;
    double LateHours = 0;  // Late: earliest arrival minus the deadline
    double ShortageAt = 0; // Late: the forecast shortage time

    // "来不及(晚1小时20分)", "数据不足", "无消耗", "无位置".
    QString Text() const;
};

struct STDispatchPlan
{
    double Now = 0;
    std::vector<STDispatchRun> Runs;  // by truck, then start
    std::vector<STUnserved> Unserved; // late ones first (soonest shortage first), then the others
    int FewestTrucks = -1;            // -1: not worked out
    int Trucks = 0;

    std::vector<const STDispatchRun *> RunsOf(int truck) const;
    // Mean load of the runs that carry anything, over the payload (0..1); 0 without runs.
    double AverageLoadShare(int payloadKg) const;
};

// Straight-line distance over the earth's surface, km.
double HaversineKm(double lat1, double lng1, double lat2, double lng2);

// A tank's capacity: the highest weight right after a refill (a rise of more than refillRiseKg between
// two samples) in its history, else the default.
int CapacityFromHistory(const std::vector<STWeightPoint> &samples, int defaultCapacity, int refillRiseKg = 1000);

// fixed: runs already dispatched, kept as they are; their trucks are busy until they return, and their
// tanks are planned from the refill they bring (stops marked Done are taken as delivered already).
STDispatchPlan PlanDispatch(const TDispatchSettings &settings, const std::vector<STDispatchTank> &tanks,
                            const std::vector<STDispatchRun> &fixed, double now);

// "HH:mm" of a day number; with "MM-dd " in front when it is not on now's date.
QString DispatchTimeText(double when, double now);
// "1小时20分", "35分".
QString DispatchDurationText(double hours);

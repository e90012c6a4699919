#pragma once
// When a tank reaches its shortage point: a straight-line fit of the weights since the last refill,
// and the texts the windows show for it. Times are day numbers (local time), weights kg.
#include <QString>
#include <vector>

struct STWeightPoint
{
    double Time = 0; // day number
    int Weight = 0;  // kg
};

struct TForecastParams
{
    int MinSamples = 6;              // fewer since the last refill: not enough data
    double MinSpanMinutes = 20;      // the fitted samples must cover at least this much time
    double WindowHours = 12;         // only the newest samples of this period are fitted
    int RefillRiseKg = 1000;         // a rise of more than this between two samples is a refill
    double MaxAgeHours = 2;          // newest sample older than this (tank offline): not enough data
    double MinRateKgPerHour = 20;    // slower discharge counts as flat
    double MaxRelativeError = 0.25;  // standard error of the rate over the rate: above it the fit is noise
    int DefaultShortagePoint = 6000; // the tree's shortage limit, used where the tank has no threshold
};

enum class TForecastKind {
    NoData,       // too few samples, too short, stale or noisy: "数据不足"
    Flat,         // flat or rising: no forecast
    Forecast,     // ShortageAt is when the weight reaches the shortage point
    AlreadyShort, // the newest weight is below the shortage point
};

struct TForecast
{
    TForecastKind Kind = TForecastKind::NoData;
    double RateKgPerHour = 0; // discharge rate, positive while the tank empties
    double ShortageAt = 0;    // day number (Forecast only)
    int Weight = 0;           // newest weight
    int ShortagePoint = 0;
    int Samples = 0; // samples the fit used

    bool HasTime() const { return Kind == TForecastKind::Forecast; }
    // Hours from now until ShortageAt (negative once passed).
    double HoursLeft(double now) const { return (ShortageAt - now) * 24.0; }
};

// The alarm threshold where set (> 0), else the default shortage point.
int ShortagePointFor(int alarmThreshold, const TForecastParams &params = {});

// samples in time order (older first); now as a day number.
TForecast ForecastShortage(const std::vector<STWeightPoint> &samples, int shortagePoint, double now,
                           const TForecastParams &params = {});

// "今天HH:mm" when the point falls on today's date, else "约N小时"; "数据不足", "无消耗", "已缺料".
QString ForecastText(const TForecast &f, double now);
// The same with "预计缺料: " in front, as the card and the details window show it.
QString ForecastLine(const TForecast &f, double now);
// Sort key: the shortage time, already short first, then flat, then no data.
double ForecastSortKey(const TForecast &f);

/*
 * Fits a least-squares line to a tank's newest samples and turns it into a TForecast, then into
 * short texts and a sort key. ForecastShortage decides the kind in this order: no samples or
 * stale, already short, too few samples or too short a span, flat, too noisy, and otherwise a
 * forecast time.
 */
#include "forecast/ForecastRule.h"

#include <algorithm>
#include <cmath>

int ShortagePointFor(int alarmThreshold, const TForecastParams &params)
{
    return alarmThreshold > 0 ? alarmThreshold : params.DefaultShortagePoint;
}

TForecast ForecastShortage(const std::vector<STWeightPoint> &samples, int shortagePoint, double now,
                           const TForecastParams &params)
{
    TForecast f;
    f.ShortagePoint = shortagePoint;
    if (samples.empty())
        return f;
    const STWeightPoint &last = samples.back();
    f.Weight = last.Weight;
    if ((now - last.Time) * 24.0 > params.MaxAgeHours || !std::isfinite(last.Time))
        return f; // offline: what it holds now is unknown
    // Short below the point, as the tree has it (6000 kg itself is still enough).
    if (last.Weight < shortagePoint) {
        f.Kind = TForecastKind::AlreadyShort;
        return f;
    }

    // The estimate starts again after a refill and looks back at most one window.
    const double windowStart = last.Time - params.WindowHours / 24.0;
    size_t start = 0;
    // Walks back from the newest sample and stops at the first refill rise or at the first pair
    // reaching before the window; the fit starts after that point. For weights 8000, 7900, 9500,
    // 9400, the fit starts at 9500, after a 1600 kg rise.
    for (size_t i = samples.size() - 1; i > 0; --i) {
        if (samples[i].Weight - samples[i - 1].Weight > params.RefillRiseKg || samples[i - 1].Time < windowStart) {
            start = i;
            break;
        }
    }
    const size_t n = samples.size() - start;
    f.Samples = int(n);
    if (int(n) < params.MinSamples || (last.Time - samples[start].Time) * 1440.0 < params.MinSpanMinutes)
        return f;

    // Least squares in hours relative to the newest sample.
    double sx = 0, sy = 0;
    for (size_t i = start; i < samples.size(); ++i) {
        sx += (samples[i].Time - last.Time) * 24.0;
        sy += samples[i].Weight;
    }
    const double mx = sx / double(n), my = sy / double(n);
    double sxx = 0, sxy = 0;
    for (size_t i = start; i < samples.size(); ++i) {
        const double dx = (samples[i].Time - last.Time) * 24.0 - mx;
        sxx += dx * dx;
        sxy += dx * (samples[i].Weight - my);
    }
    if (sxx <= 0)
        return f;
    const double slope = sxy / sxx; // kg per hour
    // level is the fitted weight at the newest sample's time, because x is 0 there.
    const double level = my - slope * mx;
    double sse = 0;
    for (size_t i = start; i < samples.size(); ++i) {
        const double x = (samples[i].Time - last.Time) * 24.0;
        const double r = samples[i].Weight - (level + slope * x);
        sse += r * r;
    }
    // Standard error of the slope, with n - 2 degrees of freedom for the two fitted parameters.
    const double slopeError = std::sqrt(sse / double(n - 2) / sxx);
    const double rate = -slope;
    f.RateKgPerHour = rate;
    if (rate < params.MinRateKgPerHour) {
        f.Kind = TForecastKind::Flat;
        return f;
    }
    if (slopeError / rate > params.MaxRelativeError)
        return f;
    f.Kind = TForecastKind::Forecast;
    // Takes the hours to fall from level to the point and converts them to days. Level 9000, point
    // 6000 and rate 500 kg/h give 6 h, 0.25 day after the newest sample. A level already below the
    // point gives that sample's time.
    f.ShortageAt = last.Time + std::max(0.0, level - shortagePoint) / rate / 24.0;
    return f;
}

QString ForecastText(const TForecast &f, double now)
{
    switch (f.Kind) {
    case TForecastKind::NoData:
        return QStringLiteral("数据不足");
    case TForecastKind::Flat:
        return QStringLiteral("无消耗");
    case TForecastKind::AlreadyShort:
        return QStringLiteral("已缺料");
    case TForecastKind::Forecast:
        break;
    }
    // For today or an earlier date, shows the clock time of the later of the point and now, so a
    // past point reads as the current minute. The cap of 1439 keeps a time that rounds up to
    // midnight at 23:59.
    if (std::floor(f.ShortageAt) <= std::floor(now)) {
        const double at = std::max(f.ShortageAt, now);
        const int minutes = std::min(1439, int(std::lround((at - std::floor(at)) * 1440.0)));
        return QStringLiteral("今天%1:%2")
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    // For later dates, shows the hours left, at least 1.
    const long hours = std::max(1L, std::lround(f.HoursLeft(now)));
    return QStringLiteral("约%1小时").arg(hours);
}

QString ForecastLine(const TForecast &f, double now)
{
    return QStringLiteral("预计缺料: ") + ForecastText(f, now);
}

double ForecastSortKey(const TForecast &f)
{
    switch (f.Kind) {
    case TForecastKind::AlreadyShort:
        // Keys far below and above real day numbers place these kinds before and after every
        // forecast.
        return -1e9;
    case TForecastKind::Forecast:
        return f.ShortageAt;
    case TForecastKind::Flat:
        return 1e9;
    case TForecastKind::NoData:
        break;
    }
    return 2e9;
}

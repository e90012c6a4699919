/*
 * Computes the sums, maxima and scale of the day and month production charts from parallel fill
 * and discharge arrays, and maps amounts to point heights or bar tops. PeriodFigures sets the
 * Scale that DayPointY, MonthBarTop and PeriodAxisLabels then take.
 */
#include "stats/PeriodGeometry.h"

#include <cmath>
#include <cstdlib>

TPeriodFigures PeriodFigures(const qint32 *fill, const qint32 *discharge, int count)
{
    TPeriodFigures f;
    for (int i = 0; i < count; ++i) {
        // Discharges count by absolute value, clamped so that INT32_MIN still fits in qint32.
        const qint32 d = qint32(std::min<qint64>(std::llabs(qint64(discharge[i])), INT32_MAX));
        f.FillSum += fill[i];
        f.DischargeSum += d;
        if (fill[i] > f.FillMax)
            f.FillMax = fill[i];
        if (d > f.DischargeMax)
            f.DischargeMax = d;
    }
    f.Scale = float(f.FillMax > f.DischargeMax ? f.FillMax : f.DischargeMax);
    return f;
}

QStringList PeriodAxisLabels(float scale)
{
    const double step = double(scale) / 1000.0 / 9.0;
    QStringList labels;
    for (int k = 1; k <= 9; ++k)
        labels << QString::asprintf("%0.2f", k * step);
    return labels;
}

QString FormatTons(qint64 kg)
{
    return QString::asprintf("%.2f", double(kg) / 1000.0);
}

int DayPointY(qint32 v, float scale, int chartHeight)
{
    // A day without amounts has nothing to scale: its points lie on the axis, as zeros do on any day.
    if (scale == 0.0f)
        return chartHeight;
    // Example: with scale 1000 and height 200, v = 250 gives d = 750 and y = 150; a v equal to the
    // scale gives y = 0, the top.
    const double d = std::trunc(double(scale) - double(v));
    if (d == 0.0)
        return 0;
    return int(std::trunc(double(chartHeight) * d / double(scale)));
}

int MonthBarTop(qint32 v, float scale, int chartHeight)
{
    if (scale == 0.0f)
        return chartHeight;
    double d = std::trunc(double(scale) - double(v));
    // A bar at the maximum keeps d = 1, so its top is height / scale rather than 0: height 200
    // with scale 100 gives 2, and with scale 1000 gives trunc(0.2) = 0.
    if (d == 0.0)
        d = 1.0;
    return int(std::trunc(double(chartHeight) * d / double(scale)));
}

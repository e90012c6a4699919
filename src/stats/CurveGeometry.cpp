/*
 * Computes the figures, pixel geometry and texts of a weight-curve chart from a series of signed
 * kg values, where positive values are fills and zero or negative values are discharges.
 * CurveFigures sets the Scale that CurveValueToY uses to map each value above or below the middle
 * line. CurvePointX and CurvePointCapacity lay points out 4 px apart from x = 40. The marker and
 * hover helpers place small boxes and labels around those points.
 */
#include "stats/CurveGeometry.h"

#include <cmath>
#include <cstdlib>

TCurveFigures CurveFigures(const std::vector<qint32> &values)
{
    TCurveFigures f;
    for (qint32 v : values) {
        if (v > 0) {
            ++f.FillCount;
            // A fill sets the maximum only above 50 kg, so a series of small amounts keeps both
            // maxima 0 and the scale falls back to 1000.
            if (v > f.FillMax && v > 50)
                f.FillMax = v;
            f.FillSum += v;
        } else {
            ++f.DischargeCount;
            // Zero lands in this branch and counts as a discharge; negating in 64 bits keeps
            // INT32_MIN representable before the stored maximum is clamped to INT32_MAX.
            const qint64 a = -qint64(v);
            if (a > f.DischargeMax && a > 50)
                f.DischargeMax = qint32(std::min<qint64>(a, INT32_MAX));
            f.DischargeSum += v;
        }
    }
    f.Scale = f.FillMax > f.DischargeMax ? f.FillMax : f.DischargeMax;
    if (f.Scale == 0)
        f.Scale = 1000;
    return f;
}

int CurvePointCapacity(int chartWidth)
{
    // Example: a 440 px chart holds (440 - 40) / 4 = 100 points.
    return (chartWidth - 40) / 4;
}

int CurvePointX(int index)
{
    return 40 + 4 * index;
}

int CurveValueToY(qint32 value, int mid, qint32 scale)
{
    // Example: with mid 100 and scale 2000 the ratio is 0.05, so a fill of 1000 lands at y = 50
    // above the middle and a discharge of -1000 lands at y = 150 below it.
    const float ratio = scale != 0 ? float(mid) / float(scale) : 0.0f;
    if (value > 0)
        return int(std::trunc(double(mid) - double(value) * double(ratio)));
    return mid + std::abs(int(std::trunc(double(value) * double(ratio))));
}

TMarkerRect CurveMarkerRect(int x, int y, int chartHeight)
{
    TMarkerRect r{x - 2, 0, x + 2, 0};
    // A point within 3 px of the top or bottom gets its 4 px marker pushed inside the chart; any
    // other point gets a marker centred on it.
    if (y > 3 && chartHeight - y > 3) {
        r.Top = y - 2;
        r.Bottom = y + 2;
    } else if (y > 3) {
        r.Top = chartHeight - 4;
        r.Bottom = chartHeight;
    } else {
        r.Top = y;
        r.Bottom = y + 4;
    }
    return r;
}

QString CurveAxisLabel(int k, qint32 scale)
{
    // Example: with scale 2000, k = 1 gives 2 * 0.8 = "1.60", k = 5 gives "0.00" and k = 9 gives
    // "-1.60".
    return QString::asprintf("%0.2f", double(scale) / 1000.0 * (1.0 - 0.2 * k));
}

QString CurveSummaryText(bool realtime, const TCurveFigures &f)
{
    if (realtime)
        return QStringLiteral(" 数据个数:%1  最大值:%2kg ").arg(f.FillCount).arg(f.FillMax);
    return QStringLiteral(" 充料次数:%1  放料次数:%2  充料最大值:%3kg  放料最大值:%4kg")
        .arg(f.FillCount)
        .arg(f.DischargeCount)
        .arg(f.FillMax)
        .arg(f.DischargeMax);
}

QString CurveTotalsText(bool realtime, qint64 fillSum, qint64 dischargeSum)
{
    if (realtime)
        return QString();
    return QStringLiteral(" 充料总量:%1吨  放料总量:%2吨")
        .arg(ShortestDecimal(double(fillSum) / 1000.0), ShortestDecimal(std::fabs(double(dischargeSum)) / 1000.0));
}

QString CurveHoverText(qint32 value, const QString &timeText)
{
    return QString::asprintf("%0.2f", double(value) / 1000.0) + QStringLiteral(" 吨(") + timeText + QLatin1Char(')');
}

void CurveHoverLabelPos(int x, int y, int chartWidth, int *labelX, int *labelY)
{
    // Within 149 px of the right edge, the label goes 150 px to the left of the pointer. Otherwise
    // it sits above and right, or drops below when the pointer is near the top.
    if (chartWidth - x > 149) {
        if (y > 9) {
            *labelX = x + 3;
            *labelY = y - 12;
        } else {
            *labelX = x + 20;
            *labelY = y + 5;
        }
    } else {
        *labelX = x - 150;
        *labelY = y - 12;
    }
}

QString ShortestDecimal(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // no "-0"
    return QString::number(value, 'g', 15);
}

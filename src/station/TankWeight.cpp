#include "station/TankWeight.h"

#include <climits>
#include <cmath>

TTankWeight TTankWeight::Parse(const QString &text)
{
    TTankWeight w;
    w.Text = text.trimmed();
    // Sign, digits, at most one point with digits around it: nothing else an instrument sends.
    qsizetype i = 0;
    const qsizetype n = w.Text.size();
    if (i < n && (w.Text.at(i) == QLatin1Char('-') || w.Text.at(i) == QLatin1Char('+')))
        ++i;
    qsizetype digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = w.Text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            return w;
    }
    // A lone sign or point such as "-" or "." passes the shape loop but has no digits, so it is
    // refused here.
    if (digits == 0)
        return w;
    bool ok = false;
    const double kg = w.Text.toDouble(&ok);
    if (!ok || !std::isfinite(kg))
        return w;
    w.HasReading = true;
    w.Kg = kg;
    return w;
}

namespace {
// Values beyond int's range saturate: 3e9 gives INT_MAX and -3e9 gives INT_MIN, so they are never
// converted out of range.
int ClampToInt(double v)
{
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}
} // namespace

int TTankWeight::WholeKg() const
{
    return HasReading ? ClampToInt(std::trunc(Kg)) : 0;
}

int TTankWeight::RoundedKg() const
{
    return HasReading ? ClampToInt(std::round(Kg)) : 0;
}

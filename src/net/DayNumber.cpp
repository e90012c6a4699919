/*
 * Converts between QDateTime and wire day numbers. The integer part counts days from the epoch,
 * and the fraction's magnitude is the time of day, so negative values go back in whole days but
 * forward in time. Values outside the bounds give an invalid QDateTime.
 */
#include "net/DayNumber.h"

#include "platform/Now.h"

#include <cmath>

namespace {
constexpr qint64 MsPerDay = 86400000;
// 9999-12-31 and 0100-01-01; beyond them no date is given.
constexpr double MaxDayNumber = 2958466.0;
constexpr double MinDayNumber = -657435.0;

QDate Epoch()
{
    return QDate(1899, 12, 30);
}
} // namespace

QDateTime DayNumberToDateTime(double dayNumber)
{
    if (!std::isfinite(dayNumber) || dayNumber >= MaxDayNumber || dayNumber <= MinDayNumber)
        return {};
    double whole = 0;
    const double fraction = std::modf(dayNumber, &whole);
    qint64 days = qint64(whole);
    // E.g. -1.25: whole is -1 and fraction is -0.25, giving 21600000 ms, i.e. 1899-12-29 06:00.
    qint64 ms = std::llround(std::fabs(fraction) * double(MsPerDay));
    if (ms >= MsPerDay) {
        // Rounded up to the next midnight, which lies further from the epoch.
        ms = 0;
        days += dayNumber < 0 ? -1 : 1;
    }
    return QDateTime(Epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double DateTimeToDayNumber(const QDateTime &dateTime)
{
    // An invalid input gives 0, which is the same as the epoch's midnight.
    if (!dateTime.isValid())
        return 0;
    const QDateTime local = dateTime.toLocalTime();
    const qint64 days = Epoch().daysTo(local.date());
    const double fraction = double(local.time().msecsSinceStartOfDay()) / double(MsPerDay);
    // Mirrors the decoding: 1899-12-29 06:00 has days -1 and fraction 0.25, giving -1.25.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

double NowDayNumber()
{
    return DateTimeToDayNumber(Now());
}

QString FormatDayNumber(double dayNumber, QStringView format)
{
    const QDateTime dt = DayNumberToDateTime(dayNumber);
    if (!dt.isValid())
        return {};
    return dt.toString(format.toString());
}

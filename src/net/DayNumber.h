#pragma once
// Times on the wire: float64 days since 1899-12-30 local time, the fraction being the time of day.
// Before the epoch the integer part counts the day and the fraction's magnitude gives the time.
#include <QDateTime>
#include <QString>
#include <QStringView>

inline constexpr QStringView DayNumberDisplayFormat = u"yyyy-MM-dd hh:mm:ss";
inline constexpr QStringView DayNumberFileFormat = u"yyyyMMddhhmmss";

// Invalid for values that are not finite or lie beyond the year 9999.
QDateTime DayNumberToDateTime(double dayNumber);
double DateTimeToDayNumber(const QDateTime &dateTime);
double NowDayNumber();
// Empty for a day number that has no date.
QString FormatDayNumber(double dayNumber, QStringView format = DayNumberDisplayFormat);

#pragma once
// The process clock held by a test and set and read as a day number, for parts that count in days.
#include "net/DayNumber.h"
#include "platform/Now.h"

class TDayClock
{
public:
    explicit TDayClock(double start) : m_clock(DayNumberToDateTime(start)) {}
    operator double() const { return DateTimeToDayNumber(m_clock.Time()); }
    TDayClock &operator=(double day)
    {
        m_clock.Set(DayNumberToDateTime(day));
        return *this;
    }
    TDayClock &operator+=(double days) { return *this = double(*this) + days; }

private:
    TTestClock m_clock;
};

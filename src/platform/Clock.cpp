/*
 * Parses the server's date-time reply by hand, following the matching rules of a scanf pattern,
 * and sets the system real-time clock where clock_settime exists. Parsing reads six integers with
 * fixed separators, then lets QDate and QTime reject impossible values. Setting the clock logs the
 * reason and returns false when it is refused or unsupported.
 */
#include "platform/Clock.h"

#include "platform/Log.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <time.h>
#endif

namespace {
// The scanf rules for one "%d": leading white space, an optional sign, at least one digit.
bool ReadNumber(const char *&p, int &value)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    qint64 n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Only the first nine digits build the value, so n stays far inside the int range. Later
        // digits are still consumed: "1234567890" ends with p past all ten digits and value
        // 123456789.
        if (n < 100000000)
            n = n * 10 + (*p - '0');
        ++p;
    }
    value = int(negative ? -n : n);
    return true;
}
} // namespace

std::optional<QDateTime> ParseServerTime(const QByteArray &text)
{
    // Cuts at the first NUL byte, so anything after an embedded terminator is never read, as with
    // a C string.
    const QByteArray z = text.left(qsizetype(qstrnlen(text.constData(), size_t(text.size()))));
    const char *p = z.constData();
    std::array<int, 6> v{};
    static constexpr std::array<char, 5> separators{'-', '-', ' ', ':', ':'};
    for (size_t i = 0; i < v.size(); ++i) {
        if (!ReadNumber(p, v[i]))
            return std::nullopt;
        // No separator is expected after the seconds; whatever follows them is ignored.
        if (i == v.size() - 1)
            break;
        if (separators[i] == ' ') {
            // A blank in the pattern takes any run of white space, none included.
            while (std::isspace(static_cast<unsigned char>(*p)))
                ++p;
        } else if (*p++ != separators[i]) {
            return std::nullopt;
        }
    }
    // Out-of-range parts fail here. For example, "2024-2-30 1:2:3" gives an invalid date and
    // nullopt.
    const QDate date(v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool SetLocalClock(const QDateTime &localTime)
{
    if (!localTime.isValid())
        return false;
#if defined(Q_OS_UNIX)
    timespec ts{};
    // The QDateTime holds local time, and toSecsSinceEpoch converts it through that zone to the
    // absolute count the kernel clock wants.
    ts.tv_sec = time_t(localTime.toSecsSinceEpoch());
    ts.tv_nsec = 0;
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
        Log(QStringLiteral("时间同步:无权设置系统时间(") + QString::fromLocal8Bit(std::strerror(errno)) +
                QLatin1Char(')'),
            LogNetTest);
        return false;
    }
    return true;
#else
    Log(QStringLiteral("时间同步:此系统不支持设置时间"), LogNetTest);
    return false;
#endif
}

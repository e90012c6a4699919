/*
 * Helpers behind a tank's evaluated state: the icon for its channel, data age, service state and
 * weight, plus the service text, a leading-integer parser, the alarm kind of an image and the age
 * between two day numbers.
 */
#include "station/TankState.h"

#include "station/ServiceState.h"

#include <climits>
#include <cmath>

STTankIcon ChooseTankIcon(bool gpsChannelConnected, qint64 minutesSinceData, int stateCode, int w)
{
    STTankIcon icon;
    // Offline is decided first, so an old reading shows the offline pictures even for a tank in
    // fault or arrears.
    if (!gpsChannelConnected || minutesSinceData >= 2)
        icon.Class = 2;
    else if (const TServiceState state = ServiceStateOf(stateCode);
             state == TServiceState::Fault || state == TServiceState::Arrears || state == TServiceState::Disabled)
        icon.Class = stateCode; // the fault, arrears and disabled pictures carry the state's number
    else if (w >= 6000)
        icon.Class = 1;
    else
        icon.Class = 3;

    auto set = [&icon](int image, int file) {
        icon.ImageIndex = image;
        icon.IconFile = QString::number(file) + QStringLiteral(".gif");
    };
    // Connected, 1 minute old, state 1, 25000 kg: class 1, image 12, "12.gif".
    switch (icon.Class) {
    case 1:
        if (w >= 40000)
            set(14, 14);
        else if (w >= 30000)
            set(13, 13);
        else if (w >= 20000)
            set(12, 12);
        else if (w >= 10000)
            set(11, 11);
        else
            set(10, 10);
        break;
    case 2:
        // Offline at 5000 kg falls through every band to image 2; at 100 kg it gets image 23.
        if (w >= 40000)
            set(19, 19);
        else if (w >= 30000)
            set(18, 18);
        else if (w >= 20000)
            set(17, 17);
        else if (w >= 10000)
            set(16, 16);
        else if (w >= 8000)
            set(15, 15);
        else if (w < -80000)
            set(21, 21);
        else if (w >= -13000 && w < 300)
            set(23, 23);
        else
            set(2, 15); // the in-between offline bands share the map picture of 8000 kg
        break;
    case 3:
        // Class 3 always sets the shortage flag, which Evaluate adds to the service text.
        icon.Shortage = true;
        if (w < -10000)
            set(20, 20);
        else if (w < 300)
            set(22, 22);
        else
            set(3, 3);
        break;
    // Classes 4 to 6 use the state code for both image and file: arrears gives 5 and "5.gif".
    default:
        set(icon.Class, icon.Class);
        break;
    }
    return icon;
}

QString ServiceStateText(int stateCode)
{
    switch (ServiceStateOf(stateCode)) {
    case TServiceState::Shortage:
        return QStringLiteral("缺料告警");
    case TServiceState::Fault:
        return QStringLiteral("故障报修");
    case TServiceState::Arrears:
        return QStringLiteral("欠费停机");
    case TServiceState::Disabled:
        return QStringLiteral("永久停用");
    // Normal and every unlisted code read as normal service.
    default:
        return QStringLiteral("正常服务");
    }
}

int LeadingInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    // No whitespace is skipped, and the digits end at the first non-digit. "-12kg" gives -12,
    // while "abc" or "+" gives 0.
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // The cap at INT_MAX + 1 stops the value from overflowing and still lets "-2147483648"
        // reach INT_MIN. Longer texts clamp to INT_MAX or INT_MIN.
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    return int(qBound(qint64(INT_MIN), value, qint64(INT_MAX)));
}

// 10 to 14 give 1, 15 to 19 give 2, and 0 to 3 give themselves. The rest, 4 to 6 and 20 to 23
// included, give 0.
int AlarmKindForImage(int imageIndex)
{
    if (imageIndex >= 10 && imageIndex <= 14)
        return 1;
    if (imageIndex >= 15 && imageIndex <= 19)
        return 2;
    if (imageIndex >= 0 && imageIndex <= 3)
        return imageIndex;
    return 0;
}

qint64 SecondsBetween(double a, double b)
{
    // The gap is absolute, in seconds; a non-finite or huge gap is capped at 1e15.
    const double seconds = std::fabs(a - b) * 86400.0;
    if (!std::isfinite(seconds) || seconds > 1e15)
        return qint64(1e15);
    // Rounded to the millisecond first so that exactly 3 minutes does not come out as 2:59.999.
    return qint64(std::llround(seconds * 1000.0) / 1000);
}

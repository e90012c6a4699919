/*
 * Derives display values from raw wire records: trimmed GPS IDs as join keys, voltage from the low
 * byte of voltage, signal strength and keyboard lock from the truncated status, and weight parsed
 * from its text.
 */
#include "net/Records.h"

#include <cmath>
#include <limits>

bool IsLoginRefusal(const char (&userName)[10])
{
    return GetBytes(userName) == QByteArrayLiteral("!ok");
}

QString GpsKey(const STGpsRealtimeData &gps)
{
    return GetTrimmed(gps.gpsId);
}

QString GpsKey(const STTankInfo &tank)
{
    return GetTrimmed(tank.gpsId);
}

double VoltageValue(const STGpsRealtimeData &gps)
{
    // Only the low byte counts, read as signed: 0x1FF keeps 0xFF, which is -1, giving -0.07874;
    // 0x64 gives 7.874.
    const auto low = static_cast<qint8>(static_cast<quint8>(gps.voltage & 0xFF));
    return double(low) * 0.07874;
}

QString VoltageText(const STGpsRealtimeData &gps)
{
    return QString::number(VoltageValue(gps), 'f', 2);
}

int StatusWord(double status)
{
    if (!std::isfinite(status))
        return 0;
    // NaN, infinity and values outside int give 0; 37.9 truncates to 37, so signal 5 with keyboard
    // locked.
    const double t = std::trunc(status);
    if (t > double(std::numeric_limits<int>::max()) || t < double(std::numeric_limits<int>::min()))
        return 0;
    return int(t);
}

int SignalStrength(const STGpsRealtimeData &gps)
{
    return StatusWord(gps.status) & 31;
}

bool KeyboardLocked(const STGpsRealtimeData &gps)
{
    return (StatusWord(gps.status) & 32) != 0;
}

double WeightKg(const STGpsRealtimeData &gps)
{
    bool ok = false;
    const double v = GetTrimmed(gps.weight).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

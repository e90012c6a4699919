// Every station record as it arrives: the fields the client reads from it, decoded as the client does.
#include "FuzzTarget.h"

#include "net/DayNumber.h"
#include "net/Records.h"
#include "station/TankState.h"

#include <cmath>
#include <cstring>

namespace {
// Text is instantiated once per field size, so N is the exact byte width of each char array. It
// checks three things: the raw bytes never exceed N, trimming never lengthens the text, and the
// decoded text never has more characters than N.
template <size_t N> void Text(const char (&field)[N])
{
    VELK_FUZZ_CHECK(GetBytes(field).size() <= qsizetype(N));
    const QString text = GetText(field);
    const QString trimmed = GetTrimmed(field);
    VELK_FUZZ_CHECK(trimmed.size() <= text.size());
    // A field never yields more characters than it has bytes.
    VELK_FUZZ_CHECK(text.size() <= qsizetype(N));
}

// Day runs a day number through both the date-time decoder and the formatter. A date that does not
// decode must format as empty text. Any date that does decode must read back to the same day
// number.
void Day(double value)
{
    const QDateTime t = DayNumberToDateTime(value);
    const QString shown = FormatDayNumber(value);
    VELK_FUZZ_CHECK(t.isValid() || shown.isEmpty());
    // The file-format result is thrown away; the call is made only so that this path runs on every
    // input.
    FormatDayNumber(value, DayNumberFileFormat);
    if (!t.isValid())
        return;
    // Back to a day number within a second. Between -1 and 0 the integer part names the epoch's own day,
    // so the time there reads back as the same time after the epoch.
    constexpr double Second = 1.0 / 86400.0;
    // For example, -0.25 reads back as 0.25, six hours after the epoch. Then back + value is 0,
    // which is within a second, so the second branch of the check accepts it.
    const double back = DateTimeToDayNumber(t);
    VELK_FUZZ_CHECK(std::fabs(back - value) <= Second ||
                    (value > -1 && value < 0 && std::fabs(back + value) <= Second));
}

// Take copies byte by byte into the record, so the input's alignment does not matter. When fewer
// than sizeof(T) bytes remain it returns false and consumes nothing, so a partial record at the
// end is ignored.
template <typename T> bool Take(const std::uint8_t *&data, std::size_t &size, T &record)
{
    if (size < sizeof(T))
        return false;
    std::memcpy(&record, data, sizeof(T));
    data += sizeof(T);
    size -= sizeof(T);
    return true;
}
} // namespace

VELK_FUZZ_TARGET(records)
{
    if (size < 1)
        return 0;
    // The first byte picks the record kind and is not part of any record. For example, a byte of
    // 13 gives 13 % 8 = 5, which means role records. Kind 7 falls to the default case, which reads
    // four record types in turn.
    const int kind = data[0] % 8;
    ++data;
    --size;
    switch (kind) {
    case 0: {
        SiteRecord r;
        // As many whole records are decoded as the input holds, each checked in the same way.
        while (Take(data, size, r)) {
            Text(r.stationId);
            Text(r.siteName);
            Text(r.manager);
            Text(r.phone);
            Text(r.remark);
            Day(r.createDate);
        }
        break;
    }
    case 1: {
        STGpsRealtimeData r;
        while (Take(data, size, r)) {
            Text(r.gpsId);
            Text(r.weight);
            Text(r.longitude);
            Text(r.latitude);
            GpsKey(r);
            VoltageText(r);
            const int signal = SignalStrength(r);
            // The decoded signal strength must land in 0..31, whatever bytes the record carries.
            VELK_FUZZ_CHECK(signal >= 0 && signal <= 31);
            KeyboardLocked(r);
            WeightKg(r);
            Day(r.dataTime);
        }
        break;
    }
    case 2: {
        STTankInfo r;
        while (Take(data, size, r)) {
            Text(r.gpsId);
            Text(r.tankName);
            Text(r.iconNumber);
            Text(r.materialName);
            Text(r.materialGrade);
            Text(r.simNumber);
            Text(r.remark);
            Day(r.firstPowerOn);
            Day(r.expiry);
            Day(r.moveInDate);
            ServiceStateText(r.stateCode);
            LeadingInteger(GetTrimmed(r.iconNumber));
            // Both connection states are tried, so each branch of ChooseTankIcon runs for the same
            // record. Every icon index must be in 0..23 before it is mapped to an alarm kind.
            for (bool connected : {false, true}) {
                const STTankIcon icon = ChooseTankIcon(connected, qint64(r.reserved36), r.stateCode, r.alarmThreshold);
                VELK_FUZZ_CHECK(icon.ImageIndex >= 0 && icon.ImageIndex <= 23);
                AlarmKindForImage(icon.ImageIndex);
            }
            SecondsBetween(r.firstPowerOn, r.moveInDate);
        }
        break;
    }
    case 3: {
        STLoginReply r;
        while (Take(data, size, r)) {
            IsLoginRefusal(r.userName);
            Text(r.userName);
            Text(r.userId);
        }
        break;
    }
    case 4: {
        STWarnMessageServer r;
        while (Take(data, size, r)) {
            Text(r.gpsId);
            Text(r.tankName);
            Text(r.kindText);
            Text(r.stationId);
            Day(r.raisedAt);
        }
        break;
    }
    case 5: {
        STRoleManage r;
        while (Take(data, size, r)) {
            Text(r.roleName);
            Text(r.permissions);
            Text(r.stationId);
            Text(r.remark);
        }
        break;
    }
    case 6: {
        STStationInfo r;
        while (Take(data, size, r)) {
            Text(r.stationId);
            Text(r.stationName);
            Text(r.manager);
            Text(r.hiddenField);
            Text(r.phone);
            Text(r.city);
            Text(r.operatorId);
            Text(r.operatorName);
            Text(r.operatorPhone);
            Text(r.remark);
        }
        break;
    }
    default: {
        STLoginUser u;
        STOperationLogItem o;
        STGetTankMoveData m;
        STStatisticsOfTank s;
        // The && chain stops at the first record that does not fit. Bytes already taken for the
        // earlier records of an incomplete group are consumed, but that group is never checked.
        while (Take(data, size, u) && Take(data, size, o) && Take(data, size, m) && Take(data, size, s)) {
            Text(u.userId);
            Text(u.userName);
            Text(u.password);
            Text(u.phone);
            Text(u.stationId);
            Text(u.remark);
            Text(o.userName);
            Text(o.userId);
            Text(o.operationText);
            Day(o.time);
            Text(m.tankNumber);
            Text(m.gpsId);
            Text(m.siteName);
            Text(m.moveInDate);
            Text(s.siteName);
            Text(s.tankNumber);
            Text(s.gpsNumber);
        }
        break;
    }
    }
    return 0;
}

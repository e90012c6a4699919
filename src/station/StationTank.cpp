/*
 * Decodes a tank's two records into its fields and derives its texts and evaluated state from
 * them. DecodeRecords applies the tank record first and then the reading. Evaluate reads the
 * DataTime, StateCode and weight that decoding sets, so it has to follow decoding.
 */
#include "station/StationTank.h"

#include "net/DayNumber.h"
#include "net/Records.h"
#include "net/WireText.h"
#include "station/ServiceState.h"

bool TStationTank::Arrears() const
{
    return ServiceStateOf(StateCode) == TServiceState::Arrears;
}

QString TStationTank::DisplayName() const
{
    const QString name = TankName.trimmed();
    // A name made only of spaces shows as the GPS ID.
    return name.isEmpty() ? GpsId : name;
}

QString TStationTank::Label() const
{
    if (Arrears())
        return DisplayName() + QStringLiteral("(欠费停机)");
    // Example: the name " T1 " with weight text "5200" gives "T1(5200kg)".
    return DisplayName() + QLatin1Char('(') + Weight.Text + QStringLiteral("kg)");
}

QString TStationTank::MarkerWeightText() const
{
    return Arrears() ? QStringLiteral("欠费停机") : Weight.Text + QStringLiteral("kg");
}

int TStationTank::IconWeightKg() const
{
    return Arrears() ? 0 : Weight.WholeKg();
}

void TStationTank::DecodeReading(const STGpsRealtimeData &g)
{
    // This only fills an empty ID, so the ID from the tank record, decoded first, is kept.
    if (GpsId.isEmpty())
        GpsId = GetTrimmed(g.gpsId);
    Weight = TTankWeight::Parse(GetText(g.weight));
    DataTime = g.dataTime;
    Voltage = g.voltage;
    VoltageText = ::VoltageText(g);
    // The status word is kept in one byte before its bits are read.
    const quint8 status = quint8(StatusWord(g.status));
    // The low five bits are the signal and bit 5 is the key lock: a status byte of 37 gives signal
    // 5, locked.
    Signal = status & 31;
    KeyboardLocked = ((status >> 5) & 1) != 0;
    // Status keeps the full value, not the byte.
    Status = float(g.status);
    Longitude = GetTrimmed(g.longitude);
    Latitude = GetTrimmed(g.latitude);
}

void TStationTank::DecodeRecords(const STGpsRealtimeData *gps, const STTankInfo *tank)
{
    // Without a tank record, the record fields keep their values.
    if (tank) {
        GpsId = GetTrimmed(tank->gpsId);
        DataId = tank->dataId;
        TankName = GetText(tank->tankName);
        SiteId = tank->siteId;
        Material = GetText(tank->materialName);
        MaterialGrade = GetText(tank->materialGrade);
        SimNumber = GetText(tank->simNumber);
        Remark = GetText(tank->remark);
        StateCode = tank->stateCode;
        AlarmThreshold = tank->alarmThreshold;
        FirstPowerOn = tank->firstPowerOn;
        Expiry = tank->expiry;
        MoveInDate = tank->moveInDate;
        IconNumber = GetTrimmed(tank->iconNumber);
    }
    if (gps)
        DecodeReading(*gps);
}

void TStationTank::Evaluate(double now, bool deviceChannelUp)
{
    // The difference is absolute, so a data time ahead of the clock also counts as age.
    SecondsSinceData = SecondsBetween(now, DataTime);
    const qint64 minutes = SecondsSinceData / 60;
    // Whole minutes: 119 s gives 1 (online), 120 s gives 2 (offline).
    Online = minutes < 2;
    Icon = ChooseTankIcon(deviceChannelUp, minutes, StateCode, IconWeightKg());
    ServiceText = ServiceStateText(StateCode) + (Icon.Shortage ? QStringLiteral(";缺料告警") : QString());
}

bool TStationTank::operator==(const TStationTank &o) const
{
    // SecondsSinceData is left out, so a tank that only aged compares equal.
    return GpsId == o.GpsId && DataId == o.DataId && TankName == o.TankName && SiteId == o.SiteId &&
           Material == o.Material && MaterialGrade == o.MaterialGrade && SimNumber == o.SimNumber &&
           Remark == o.Remark && StateCode == o.StateCode && AlarmThreshold == o.AlarmThreshold &&
           FirstPowerOn == o.FirstPowerOn && Expiry == o.Expiry && MoveInDate == o.MoveInDate &&
           IconNumber == o.IconNumber && Weight.Text == o.Weight.Text && DataTime == o.DataTime &&
           Voltage == o.Voltage && Status == o.Status && Longitude == o.Longitude && Latitude == o.Latitude &&
           Online == o.Online && Icon.ImageIndex == o.Icon.ImageIndex && Icon.IconFile == o.Icon.IconFile &&
           ServiceText == o.ServiceText && MapLng == o.MapLng && MapLat == o.MapLat;
}

#pragma once
// One tank of the station as every reader sees it: its instrument's GPS unit and its tank record,
// decoded once per download, and the state that follows from them (online, icon, service text, map
// position). A plain value: readers hold copies, never pointers into records a download rewrites.
#include "station/TankState.h"
#include "station/TankWeight.h"

#include <QString>
#include <QtGlobal>

struct STGpsRealtimeData;
struct STTankInfo;

struct TStationTank
{
    // The tank record (9843).
    QString GpsId; // trimmed
    qint32 DataId = 0;
    // Texts as stored (not trimmed): the map and the alarms carry them so.
    QString TankName;
    qint32 SiteId = 0; // < 1: not assigned
    QString Material;
    QString MaterialGrade;
    QString SimNumber;
    QString Remark;
    qint32 StateCode = 0;
    qint32 AlarmThreshold = 0; // kg
    double FirstPowerOn = 0;   // day number; 0 = never powered
    double Expiry = 0;         // day number; 0 = none
    double MoveInDate = 0;
    QString IconNumber; // the number the server keeps, trimmed

    // The instrument's latest reading (9825, or a single-tank refresh).
    TTankWeight Weight;
    double DataTime = 0; // day number
    qint32 Voltage = 0;
    QString VoltageText; // volts, two decimals
    int Signal = 0;      // 0..31
    bool KeyboardLocked = false;
    float Status = 0;
    QString Longitude; // as the unit reports them, trimmed
    QString Latitude;

    // Evaluated when the model applies a download.
    qint64 SecondsSinceData = 0;
    bool Online = false; // data younger than two minutes
    STTankIcon Icon;
    QString ServiceText; // the state word, ";缺料告警" added in the shortage class
    QString MapLng;      // the last position the map service converted; empty before the first
    QString MapLat;

    bool Arrears() const;
    // Trimmed tank name, or the GPS ID when the name is empty.
    QString DisplayName() const;
    // The tree's text and the tank part of its marker's label: display name + "(" + weight + "kg)", or
    // display name + "(欠费停机)" while the tank is suspended for arrears.
    QString Label() const;
    // The marker's weight line: weight + "kg", or "欠费停机".
    QString MarkerWeightText() const;
    // The weight the icon bands count: 0 while suspended or without a reading.
    int IconWeightKg() const;

    // Reads the two records (either may be null); leaves the evaluated part alone.
    void DecodeRecords(const STGpsRealtimeData *gps, const STTankInfo *tank);
    void DecodeReading(const STGpsRealtimeData &gps);
    // Online state, icon and service text for this moment.
    void Evaluate(double nowDayNumber, bool deviceChannelUp);

    // Every field a reader can see, the evaluated ones included.
    bool operator==(const TStationTank &other) const;
};

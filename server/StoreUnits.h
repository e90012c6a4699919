#pragma once
// GPS units, the tanks on them and their instruments as the server keeps them, and their wire records.
#include "net/Records.h"

#include <QString>

struct GpsRow
{
    QString gpsId, stationId;
    QString weight; // decimal text, may be negative
    int voltage = 0;
    QString lng, lat;
    double dataTime = 0;
    double status = 0;
};

struct TankRow
{
    int dataId = 0;
    QString stationId, gpsId, name;
    int carried36 = 0;
    int serviceState = 1;
    double firstPower = 0, expiry = 0;
    QString icon;
    int siteId = 0;
    QString carried84, material, grade, sim, remark;
    int alarmThreshold = 0;
    double movedIn = 0;
};

struct InstrumentState
{
    QString gpsId;
    bool locked = false;
    QString lastCode;
    QString fullRange, emptyWeight, sensitivity, totalRange, zeroRange;
};

STGpsRealtimeData ToRecord(const GpsRow &row);
STTankInfo ToRecord(const TankRow &row);
// The tank with the editable fields of an update applied.
TankRow WithEdits(TankRow row, const STTankInfoUpdate &update);

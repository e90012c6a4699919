#pragma once
// Alarms, the operation log, tank moves, weight samples and statistics rows as the server keeps them,
// and their wire records.
#include "net/Records.h"

#include <QString>

struct AlarmRow
{
    int recordNo = 0;
    QString gpsId, tankName;
    int kind = 0;
    QString kindText;
    double time = 0;
    int state = 0;
    QString stationId;
};

struct OperationRow
{
    int type = 0;
    QString stationId, userName, userId, text, gpsId;
    double time = 0;
};

struct TankMoveRow
{
    QString tankName, gpsId, siteName, stationId;
    double time = 0;
};

struct SampleRow
{
    int value = 0;
    double time = 0;
};

struct SiteAmountRow
{
    QString siteName;
    int fill = 0, discharge = 0, remaining = 0;
};

struct TankAmountRow
{
    QString siteName; // set only on a site row
    int tankCount = 0;
    QString tankName, gpsId;
    int fill = 0, discharge = 0, remaining = 0;
};

STWarnMessageServer ToRecord(const AlarmRow &row);
STOperationLogItem ToRecord(const OperationRow &row);
STGetTankMoveData ToRecord(const TankMoveRow &row);
STWeightSample ToRecord(const SampleRow &row);
STStatisticsOfConstruction ToRecord(const SiteAmountRow &row);
STStatisticsOfTank ToRecord(const TankAmountRow &row);
// Records to store; the time of an operation or move is the server's, set by the caller.
AlarmRow AlarmFromRecord(const STWarnMessageServer &record);
OperationRow OperationFromRecord(const STOperationLog &record);
TankMoveRow TankMoveFromRecord(const STTankMoveLog &record);

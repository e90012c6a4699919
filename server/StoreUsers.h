#pragma once
// Stations, their roles and users as the server keeps them, and their wire records.
#include "net/Records.h"

#include <QByteArray>
#include <QString>

// Texts are Unicode here and become GBK only on the wire.
struct StationRow
{
    int recordNo = 0;
    QString stationId, name, manager;
    QByteArray hidden; // the 10-byte field the client carries unchanged
    QString phone, city, operatorId, operatorName, operatorPhone, remark;
};

struct RoleRow
{
    int recordNo = 0;
    QString stationId;
    int roleNo = 0;
    QString name, permissions, remark;
};

struct UserRow
{
    int dataId = -1;
    QString stationId, userId, userName, password;
    int roleNo = 0;
    QString phone, remark;
};

STStationInfo ToRecord(const StationRow &row);
STRoleManage ToRecord(const RoleRow &row);
STLoginUser ToRecord(const UserRow &row);
// The fields a station update may change, for the station the request names.
StationRow StationFromRecord(const QString &stationId, const STStationInfo &record);
RoleRow RoleFromRecord(const STRoleManage &record);
UserRow UserFromRecord(const STLoginUser &record);

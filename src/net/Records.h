#pragma once
// Byte layouts of every record that crosses the wire. They are read and written as raw bytes, so the
// sizes and offsets below are binding; value-initialise with `T r{};` so gaps stay zero.
#include "net/WireText.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "records are little-endian in memory");
static_assert(sizeof(double) == 8 && sizeof(qint32) == 4);

#define VELK_FIELD(T, field, offset) static_assert(offsetof(T, field) == (offset), #T "::" #field)

#pragma pack(push, 1)

// One construction site (9840 replies, 9841/9842 requests).
struct SiteRecord
{
    qint32 dataId;
    char stationId[12];
    qint32 siteId;
    char siteName[20];
    char manager[10];
    char phone[15];
    char remark[100];
    double createDate; // unaligned
    char pad173[3];
};
static_assert(sizeof(SiteRecord) == 176);
VELK_FIELD(SiteRecord, dataId, 0);
VELK_FIELD(SiteRecord, stationId, 4);
VELK_FIELD(SiteRecord, siteId, 16);
VELK_FIELD(SiteRecord, siteName, 20);
VELK_FIELD(SiteRecord, manager, 40);
VELK_FIELD(SiteRecord, phone, 50);
VELK_FIELD(SiteRecord, remark, 65);
VELK_FIELD(SiteRecord, createDate, 165);
VELK_FIELD(SiteRecord, pad173, 173);

// The latest report of one GPS unit (9825, 9856).
struct STGpsRealtimeData
{
    char gpsId[10];
    char weight[10]; // kg as decimal text
    qint32 voltage;  // low byte, signed, x 0.07874
    char longitude[12];
    char latitude[12];
    double dataTime;
    double status; // truncated: bits 0-4 signal, bit 5 keyboard locked
};
static_assert(sizeof(STGpsRealtimeData) == 64);
VELK_FIELD(STGpsRealtimeData, gpsId, 0);
VELK_FIELD(STGpsRealtimeData, weight, 10);
VELK_FIELD(STGpsRealtimeData, voltage, 20);
VELK_FIELD(STGpsRealtimeData, longitude, 24);
VELK_FIELD(STGpsRealtimeData, latitude, 36);
VELK_FIELD(STGpsRealtimeData, dataTime, 48);
VELK_FIELD(STGpsRealtimeData, status, 56);

// One mortar tank (9843).
struct STTankInfo
{
    qint32 dataId;
    char gpsId[10];
    char tankName[20];
    char pad34[2];
    qint32 reserved36;   // carried unchanged
    qint32 stateCode;    // 1 normal, 3 shortage, 4 fault, 5 arrears, 6 disabled
    double firstPowerOn; // 0 = never powered
    double expiry;       // 0 = none
    char iconNumber[20];
    qint32 siteId;       // < 1 = not assigned
    char reserved84[10]; // carried unchanged
    char materialName[20];
    char materialGrade[20];
    char simNumber[25];
    char remark[101];
    qint32 alarmThreshold; // kg
    double moveInDate;
};
static_assert(sizeof(STTankInfo) == 272);
VELK_FIELD(STTankInfo, dataId, 0);
VELK_FIELD(STTankInfo, gpsId, 4);
VELK_FIELD(STTankInfo, tankName, 14);
VELK_FIELD(STTankInfo, pad34, 34);
VELK_FIELD(STTankInfo, reserved36, 36);
VELK_FIELD(STTankInfo, stateCode, 40);
VELK_FIELD(STTankInfo, firstPowerOn, 44);
VELK_FIELD(STTankInfo, expiry, 52);
VELK_FIELD(STTankInfo, iconNumber, 60);
VELK_FIELD(STTankInfo, siteId, 80);
VELK_FIELD(STTankInfo, reserved84, 84);
VELK_FIELD(STTankInfo, materialName, 94);
VELK_FIELD(STTankInfo, materialGrade, 114);
VELK_FIELD(STTankInfo, simNumber, 134);
VELK_FIELD(STTankInfo, remark, 159);
VELK_FIELD(STTankInfo, alarmThreshold, 260);
VELK_FIELD(STTankInfo, moveInDate, 264);

// The editable part of a tank record (9827).
struct STTankInfoUpdate
{
    qint32 dataId;
    char tankName[20];
    char materialName[20];
    char materialGrade[20];
    qint32 alarmThreshold;
    char remark[100];
    char simNumber[28];
};
static_assert(sizeof(STTankInfoUpdate) == 196);
VELK_FIELD(STTankInfoUpdate, dataId, 0);
VELK_FIELD(STTankInfoUpdate, tankName, 4);
VELK_FIELD(STTankInfoUpdate, materialName, 24);
VELK_FIELD(STTankInfoUpdate, materialGrade, 44);
VELK_FIELD(STTankInfoUpdate, alarmThreshold, 64);
VELK_FIELD(STTankInfoUpdate, remark, 68);
VELK_FIELD(STTankInfoUpdate, simNumber, 168);

// Query of a tank's move history (9855).
struct STTankMoveQuery
{
    char gpsId[20];
    char startTime[20]; // "yyyy-MM-dd 00:00:00"
    char endTime[20];   // "yyyy-MM-dd hh:mm:ss"
    char stationId[10];
};
static_assert(sizeof(STTankMoveQuery) == 70);
VELK_FIELD(STTankMoveQuery, gpsId, 0);
VELK_FIELD(STTankMoveQuery, startTime, 20);
VELK_FIELD(STTankMoveQuery, endTime, 40);
VELK_FIELD(STTankMoveQuery, stationId, 60);

// One entry of a tank's move history (9855 reply).
struct STGetTankMoveData
{
    char tankNumber[30];
    char gpsId[10];
    char siteName[30];
    char moveInDate[20]; // text, shown as received
};
static_assert(sizeof(STGetTankMoveData) == 90);
VELK_FIELD(STGetTankMoveData, tankNumber, 0);
VELK_FIELD(STGetTankMoveData, gpsId, 30);
VELK_FIELD(STGetTankMoveData, siteName, 40);
VELK_FIELD(STGetTankMoveData, moveInDate, 70);

// The station record (9813, 9814).
struct STStationInfo
{
    qint32 recordId; // kept as received; 0 in updates
    char stationId[10];
    char stationName[30];
    char manager[20];
    char hiddenField[10]; // not shown; the value read last is sent back
    char phone[15];
    char city[10];
    char operatorId[10];
    char operatorName[30];
    char operatorPhone[15];
    char remark[102];
};
static_assert(sizeof(STStationInfo) == 256);
VELK_FIELD(STStationInfo, recordId, 0);
VELK_FIELD(STStationInfo, stationId, 4);
VELK_FIELD(STStationInfo, stationName, 14);
VELK_FIELD(STStationInfo, manager, 44);
VELK_FIELD(STStationInfo, hiddenField, 64);
VELK_FIELD(STStationInfo, phone, 74);
VELK_FIELD(STStationInfo, city, 89);
VELK_FIELD(STStationInfo, operatorId, 99);
VELK_FIELD(STStationInfo, operatorName, 109);
VELK_FIELD(STStationInfo, operatorPhone, 139);
VELK_FIELD(STStationInfo, remark, 154);

// One role (9850 reply, 9851 request).
struct STRoleManage
{
    qint32 recordId; // the server's number, sent back unchanged
    char roleName[20];
    qint32 roleNumber;
    char permissions[100]; // decimal codes separated by ","
    char stationId[10];
    char remark[102];
};
static_assert(sizeof(STRoleManage) == 240);
VELK_FIELD(STRoleManage, recordId, 0);
VELK_FIELD(STRoleManage, roleName, 4);
VELK_FIELD(STRoleManage, roleNumber, 24);
VELK_FIELD(STRoleManage, permissions, 28);
VELK_FIELD(STRoleManage, stationId, 128);
VELK_FIELD(STRoleManage, remark, 138);

// One user of the station (9816, 9817, 9819).
struct STLoginUser
{
    qint32 dataId; // -1 when adding
    char userId[10];
    char userName[20];
    char password[10];
    qint32 roleNumber;
    char phone[15];
    char stationId[10];
    char remark[103];
};
static_assert(sizeof(STLoginUser) == 176);
VELK_FIELD(STLoginUser, dataId, 0);
VELK_FIELD(STLoginUser, userId, 4);
VELK_FIELD(STLoginUser, userName, 14);
VELK_FIELD(STLoginUser, password, 34);
VELK_FIELD(STLoginUser, roleNumber, 44);
VELK_FIELD(STLoginUser, phone, 48);
VELK_FIELD(STLoginUser, stationId, 63);
VELK_FIELD(STLoginUser, remark, 73);

// One alarm (9831 request, 9832 reply).
struct STWarnMessageServer
{
    qint32 recordId; // 0 when sent
    char gpsId[10];
    char tankName[20];
    qint32 kind; // 3 to 6
    char kindText[20];
    double raisedAt;
    qint32 state; // 1 ignored, 2 shielded
    char stationId[10];
};
static_assert(sizeof(STWarnMessageServer) == 80);
VELK_FIELD(STWarnMessageServer, recordId, 0);
VELK_FIELD(STWarnMessageServer, gpsId, 4);
VELK_FIELD(STWarnMessageServer, tankName, 14);
VELK_FIELD(STWarnMessageServer, kind, 34);
VELK_FIELD(STWarnMessageServer, kindText, 38);
VELK_FIELD(STWarnMessageServer, raisedAt, 58);
VELK_FIELD(STWarnMessageServer, state, 66);
VELK_FIELD(STWarnMessageServer, stationId, 70);

// An instrument operation to record (9834).
struct STOperationLog
{
    qint32 operationType;
    char stationId[10];
    char userName[20];
    char userId[10];
    char operationText[100];
    char gpsId[12];
};
static_assert(sizeof(STOperationLog) == 156);
VELK_FIELD(STOperationLog, operationType, 0);
VELK_FIELD(STOperationLog, stationId, 4);
VELK_FIELD(STOperationLog, userName, 14);
VELK_FIELD(STOperationLog, userId, 34);
VELK_FIELD(STOperationLog, operationText, 44);
VELK_FIELD(STOperationLog, gpsId, 144);

// One line of the operation history (9835 reply).
struct STOperationLogItem
{
    char userName[20];
    char userId[8];
    char operationText[100];
    double time;
};
static_assert(sizeof(STOperationLogItem) == 136);
VELK_FIELD(STOperationLogItem, userName, 0);
VELK_FIELD(STOperationLogItem, userId, 20);
VELK_FIELD(STOperationLogItem, operationText, 28);
VELK_FIELD(STOperationLogItem, time, 128);

// A tank move to record (9854).
struct STTankMoveLog
{
    char tankName[30];
    char gpsId[10];
    char siteName[30];
    char stationId[10];
};
static_assert(sizeof(STTankMoveLog) == 80);
VELK_FIELD(STTankMoveLog, tankName, 0);
VELK_FIELD(STTankMoveLog, gpsId, 30);
VELK_FIELD(STTankMoveLog, siteName, 40);
VELK_FIELD(STTankMoveLog, stationId, 70);

// Statistics rows (9844, 9845, 9846); amounts in kg, discharges negative.
struct STStatisticsOfConstruction
{
    char siteName[20];
    qint32 fill;
    qint32 discharge;
    qint32 remaining;
};
static_assert(sizeof(STStatisticsOfConstruction) == 32);
VELK_FIELD(STStatisticsOfConstruction, siteName, 0);
VELK_FIELD(STStatisticsOfConstruction, fill, 20);
VELK_FIELD(STStatisticsOfConstruction, discharge, 24);
VELK_FIELD(STStatisticsOfConstruction, remaining, 28);

struct STStatisticsOfYear
{
    char year[12];
    qint32 fill;
    qint32 discharge;
};
static_assert(sizeof(STStatisticsOfYear) == 20);
VELK_FIELD(STStatisticsOfYear, year, 0);
VELK_FIELD(STStatisticsOfYear, fill, 12);
VELK_FIELD(STStatisticsOfYear, discharge, 16);

struct STStatisticsOfTank
{
    char siteName[32]; // empty in tank rows
    qint32 tankCount;
    char tankNumber[30];
    char gpsNumber[10];
    qint32 fill;
    qint32 discharge;
    qint32 remaining;
};
static_assert(sizeof(STStatisticsOfTank) == 88);
VELK_FIELD(STStatisticsOfTank, siteName, 0);
VELK_FIELD(STStatisticsOfTank, tankCount, 32);
VELK_FIELD(STStatisticsOfTank, tankNumber, 36);
VELK_FIELD(STStatisticsOfTank, gpsNumber, 66);
VELK_FIELD(STStatisticsOfTank, fill, 76);
VELK_FIELD(STStatisticsOfTank, discharge, 80);
VELK_FIELD(STStatisticsOfTank, remaining, 84);

// Day production (9829): hour slots 0 to 24.
struct STStatisticsOfDay
{
    qint32 fill[25];
    qint32 discharge[25];
    qint32 remaining;
};
static_assert(sizeof(STStatisticsOfDay) == 204);
VELK_FIELD(STStatisticsOfDay, fill, 0);
VELK_FIELD(STStatisticsOfDay, discharge, 100);
VELK_FIELD(STStatisticsOfDay, remaining, 200);

// Month production (9830): months 1 to 12.
struct STStatisticsOfMonth
{
    qint32 fill[12];
    qint32 discharge[12];
    qint32 remaining;
};
static_assert(sizeof(STStatisticsOfMonth) == 100);
VELK_FIELD(STStatisticsOfMonth, fill, 0);
VELK_FIELD(STStatisticsOfMonth, discharge, 48);
VELK_FIELD(STStatisticsOfMonth, remaining, 96);

// One point of a weight curve (9836, 9838).
struct STWeightSample
{
    qint32 value; // kg
    double time;
};
static_assert(sizeof(STWeightSample) == 12);
VELK_FIELD(STWeightSample, value, 0);
VELK_FIELD(STWeightSample, time, 4);

// Login request (9811), sent as one 30-byte block.
struct STLoginRequest
{
    char stationId[10];
    char userName[10];
    char password[10];
};
static_assert(sizeof(STLoginRequest) == 30);
VELK_FIELD(STLoginRequest, stationId, 0);
VELK_FIELD(STLoginRequest, userName, 10);
VELK_FIELD(STLoginRequest, password, 20);

// Login reply (9811), received field by field: 10, 10, 4, 4 bytes.
struct STLoginReply
{
    char userName[10]; // "!ok" = refused
    char userId[10];
    qint32 roleNumber;
    qint32 loginNumber; // -100 = already logged in
};
static_assert(sizeof(STLoginReply) == 28);
VELK_FIELD(STLoginReply, userName, 0);
VELK_FIELD(STLoginReply, userId, 10);
VELK_FIELD(STLoginReply, roleNumber, 20);
VELK_FIELD(STLoginReply, loginNumber, 24);

#pragma pack(pop)
#undef VELK_FIELD

template <typename T>
inline constexpr bool IsWireRecord = std::is_trivially_copyable_v<T> &&std::is_standard_layout_v<T>;

template <typename T> QByteArray RecordBytes(const T &record)
{
    static_assert(IsWireRecord<T>);
    return QByteArray(reinterpret_cast<const char *>(&record), qsizetype(sizeof(T)));
}

// Bytes missing at the end stay zero; extra bytes are ignored.
template <typename T> T RecordFromBytes(const QByteArray &bytes)
{
    static_assert(IsWireRecord<T>);
    T record{};
    std::memcpy(&record, bytes.constData(), size_t(qMin(bytes.size(), qsizetype(sizeof(T)))));
    return record;
}

inline constexpr int LoginAlreadyActive = -100;

// The login reply's first field reads exactly "!ok" when the login is refused.
bool IsLoginRefusal(const char (&userName)[10]);

// Join keys: GPS IDs trimmed, so " 123456" in a tank record meets "123456" in a GPS record.
QString GpsKey(const STGpsRealtimeData &gps);
QString GpsKey(const STTankInfo &tank);

// Displays derived from the GPS report.
double VoltageValue(const STGpsRealtimeData &gps); // low byte as signed 8-bit x 0.07874
QString VoltageText(const STGpsRealtimeData &gps); // two decimals
int StatusWord(double status);                     // truncated; 0 when it has no integer value
int SignalStrength(const STGpsRealtimeData &gps);  // bits 0-4
bool KeyboardLocked(const STGpsRealtimeData &gps); // bit 5
double WeightKg(const STGpsRealtimeData &gps);     // the weight text as a number; 0 when it is none

#pragma once
// Tank details: the texts the window shows, the request a save sends and what follows an accepted save.
#include "net/Records.h"
#include "tree/SingleNode.h"

#include <QString>

class QStandardItem;
class TTreeManage;

struct STTankDetailsTexts
{
    QString GpsId; // real-time record
    QString Lng;   // first 10 characters of the trimmed raw longitude
    QString Lat;
    QString Weight;  // trimmed weight text
    QString Voltage; // "%0.2f(%0.2f)": weight x 0.000125, voltage
    QString DataTime;
    QString Signal;
    QString Lock;   // "已加锁" / "未加锁"
    QString DataId; // tank record
    QString TankGpsId;
    QString Service;
    QString FirstOnline; // "未通电" when never
    QString Expiry;
    QString SiteName;    // empty for a tank without site
    QString DeviceState; // "GPS在线" when the data is less than 2 whole minutes old
    // Editable fields, trimmed.
    QString TankName, Material, MaterialGrade, Remark, Threshold, Sim;
};

STTankDetailsTexts MakeTankDetailsTexts(const SingleNode &n, double now);
// The service line from the state code and the weight label's text; first match wins.
QString TankServiceText(qint32 stateCode, const QString &weightText);

struct STTankInput
{
    qint32 DataId = 0;
    QString TankName, Material, MaterialGrade, Remark, Sim;
    qint32 Threshold = 0;
};

// Names as typed; remark and SIM card number trimmed.
STTankInfoUpdate BuildTankUpdate(const STTankInput &input);

// An accepted save: the client's tank record, the old marker removed, the tank published again and the
// node's text from the saved name.
void ApplyTankUpdate(TTreeManage &tree, QStandardItem *tankNode, const STTankInput &input);
// The record half of it (the caller holds DownloadLock): the fields the save sent, trimmed.
void CopyTankUpdate(STTankInfo &held, const STTankInput &input);
// The GUI half: node text, old marker removed, tank published again.
void ShowTankUpdate(TTreeManage &tree, QStandardItem *tankNode);

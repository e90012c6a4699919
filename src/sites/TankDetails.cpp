/*
 * Builds the tank detail window's texts from a node's real-time, tank and site records, and maps a
 * state code plus weight to a service line. It also builds the save request and applies an
 * accepted save. ApplyTankUpdate runs CopyTankUpdate, then ShowTankUpdate, so the marker, image
 * and node text are made from the record already holding the saved values.
 */
#include "sites/TankDetails.h"

#include "net/DayNumber.h"
#include "station/ServiceState.h"
#include "tree/TTreeViewManageUnit.h"
#include "station/TankState.h"

namespace {
QString TimeOrNever(double day)
{
    // A day number of 0 means the event never happened; any other value is formatted.
    return day == 0 ? QStringLiteral("未通电") : FormatDayNumber(day);
}
} // namespace

QString TankServiceText(qint32 stateCode, const QString &weightText)
{
    // A normal state wins before the weight is consulted.
    const TServiceState state = ServiceStateOf(stateCode);
    if (state == TServiceState::Normal)
        return QStringLiteral("GPS正常服务");
    bool ok = false;
    int weight = weightText.trimmed().toInt(&ok);
    // Unparsable weight counts as 6000, which is low material; for example, "" gives 6000 and
    // "缺料报警".
    if (!ok)
        weight = 6000;
    // Any non-normal state with weight at most 6000 reports low material first; Fault with "5000"
    // gives "缺料报警", with "7000" gives "设备故障".
    if (weight <= 6000)
        return QStringLiteral("缺料报警");
    switch (state) {
    case TServiceState::Fault:
        return QStringLiteral("设备故障");
    case TServiceState::Arrears:
        return QStringLiteral("欠费停机");
    case TServiceState::Disabled:
        return QStringLiteral("停用");
    default:
        // Other states with weight above 6000 give empty text.
        return {};
    }
}

STTankDetailsTexts MakeTankDetailsTexts(const SingleNode &n, double now)
{
    STTankDetailsTexts t;
    if (n.Realtime) {
        const STGpsRealtimeData &g = *n.Realtime;
        t.GpsId = GetTrimmed(g.gpsId);
        t.Lng = GetTrimmed(g.longitude).left(10);
        t.Lat = GetTrimmed(g.latitude);
        t.Weight = GetTrimmed(g.weight);
        // The first value is the weight scaled by 0.000125; 8000 kg, for example, shows as 1.00
        // before the voltage in brackets.
        t.Voltage = QString::asprintf("%0.2f(%0.2f)", WeightKg(g) * 0.000125, VoltageValue(g));
        t.DataTime = FormatDayNumber(g.dataTime);
        const int v = StatusWord(g.status);
        // The low five bits are the signal (0–31) and bit 5 the lock; a status word of 45 gives
        // signal 13, locked.
        t.Signal = QString::number(v & 31);
        t.Lock = (v & 32) ? QStringLiteral("已加锁") : QStringLiteral("未加锁");
        t.DeviceState =
            SecondsBetween(now, g.dataTime) / 60 < 2 ? QStringLiteral("GPS在线") : QStringLiteral("GPS离线");
    }
    if (n.Tank) {
        const STTankInfo &k = *n.Tank;
        t.DataId = QString::number(k.dataId);
        t.TankGpsId = GetTrimmed(k.gpsId);
        // Uses t.Weight from the real-time block; without a real-time record the weight is empty,
        // so any non-normal state reads as low material.
        t.Service = TankServiceText(k.stateCode, t.Weight);
        t.FirstOnline = TimeOrNever(k.firstPowerOn);
        t.Expiry = TimeOrNever(k.expiry);
        t.TankName = GetTrimmed(k.tankName);
        t.Material = GetTrimmed(k.materialName);
        t.MaterialGrade = GetTrimmed(k.materialGrade);
        t.Remark = GetTrimmed(k.remark);
        t.Threshold = QString::number(k.alarmThreshold);
        t.Sim = GetTrimmed(k.simNumber);
    }
    if (n.Site) {
        const QString name = GetTrimmed(n.Site->siteName);
        // An empty site name falls back to the GPS ID, which is itself empty without a real-time
        // record.
        t.SiteName = name.isEmpty() ? t.GpsId : name;
    }
    return t;
}

STTankInfoUpdate BuildTankUpdate(const STTankInput &input)
{
    // Value-initialised, so fields not set below are zero.
    STTankInfoUpdate r{};
    r.dataId = input.DataId;
    // Names are passed untrimmed here, while CopyTankUpdate trims them for the client's record.
    SetText(r.tankName, input.TankName);
    SetText(r.materialName, input.Material);
    SetText(r.materialGrade, input.MaterialGrade);
    r.alarmThreshold = input.Threshold;
    SetText(r.remark, input.Remark.trimmed());
    SetText(r.simNumber, input.Sim.trimmed());
    return r;
}

void CopyTankUpdate(STTankInfo &k, const STTankInput &input)
{
    SetText(k.tankName, input.TankName.trimmed());
    SetText(k.materialName, input.Material.trimmed());
    SetText(k.materialGrade, input.MaterialGrade.trimmed());
    k.alarmThreshold = input.Threshold;
    SetText(k.remark, input.Remark.trimmed());
    SetText(k.simNumber, input.Sim.trimmed());
}

void ShowTankUpdate(TTreeManage &tree, QStandardItem *tankNode)
{
    SingleNode *n = TTreeManage::NodeData(tankNode);
    if (!n || !n->Tank)
        return;
    // The record holds the saved values by now; the page drops the marker it has under the old label.
    tree.RemoveTankMarker(TTreeManage::GpsIdOf(tankNode));
    // PublishTank returns the image index that the node's icon takes.
    tree.SetImage(tankNode, tree.PublishTank(n));
    tankNode->setText(TTreeManage::TankText(*n));
}

void ApplyTankUpdate(TTreeManage &tree, QStandardItem *tankNode, const STTankInput &input)
{
    SingleNode *n = TTreeManage::NodeData(tankNode);
    if (!n || !n->Tank)
        return;
    // The record is updated first so that ShowTankUpdate publishes and labels from the saved
    // values.
    CopyTankUpdate(*n->Tank, input);
    ShowTankUpdate(tree, tankNode);
}

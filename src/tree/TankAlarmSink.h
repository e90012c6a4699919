#pragma once
// What the tree offers the alarm manager for every tank it evaluates. Kinds below 3 mean "no alarm";
// the manager decides what it lists.
#include <QByteArray>

struct STTankAlarmOffer
{
    qint8 Kind = 0;
    QByteArray GpsId;    // GBK bytes as stored, up to 10
    QByteArray TankName; // GBK bytes as stored, up to 20
    double Time = 0;     // day number, local time
};

class ITankAlarmSink
{
public:
    virtual ~ITankAlarmSink() = default;
    virtual void AddWarnMessage(const STTankAlarmOffer &offer) = 0;
};

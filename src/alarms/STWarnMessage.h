#pragma once
// One alarm as the client keeps it: a plain record with zero-terminated GBK texts, the same
// fields the tree fills in and the cache file stores.
#include <QString>

struct STWarnMessage
{
    qint8 Kind = 0;      // 3 shortage, 4 fault, 5 arrears, 6 deactivated; below 3 = no alarm
    char GpsID[10] = {}; // zero-terminated
    char TankName[20] = {};
    double Time = 0;  // raise time, day number, local time
    qint32 State = 0; // 0 open, 1 ignored, 2 shielded
    char KindText[10] = {};
    qint32 Serial = 0; // position in the open list when it was listed

    QString gpsId() const;
    QString tankName() const;
    QString kindText() const;
    void setGpsId(const QString &text);
    void setTankName(const QString &text);
    void setKindText(const QString &text);
};

enum WarnState : qint32 {
    WarnOpen = 0,
    WarnIgnored = 1,
    WarnShielded = 2,
};

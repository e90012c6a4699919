#pragma once
// State evaluation of one tank: the icon class, tree image and map picture that follow from the
// channel, the age of the data, the service state code and the weight.
#include <QString>
#include <QtGlobal>

struct STTankIcon
{
    int Class = 0;         // 1 online, 2 offline, 3 shortage, 4 fault, 5 arrears, 6 deactivated
    int ImageIndex = 0;    // tree image 0..23
    QString IconFile;      // map marker picture
    bool Shortage = false; // ";缺料告警" follows the service state
};

STTankIcon ChooseTankIcon(bool gpsChannelConnected, qint64 minutesSinceData, int stateCode, int weight);

// "缺料告警", "故障报修", "欠费停机", "永久停用" for 3..6, "正常服务" otherwise.
QString ServiceStateText(int stateCode);

// The integer a text starts with ("5000kg" -> 5000, "-12.5kg" -> -12, "欠费停机" -> 0), clamped to int.
int LeadingInteger(const QString &text);

// Alarm kind offered for a tree image: 1 for 10-14, 2 for 15-19, the index for 0-3, else 0.
int AlarmKindForImage(int imageIndex);

// Whole seconds between two day numbers, whichever is later.
qint64 SecondsBetween(double dayNumberA, double dayNumberB);

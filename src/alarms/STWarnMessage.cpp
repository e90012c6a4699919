/*
 * Gives QString access to the fixed-size char text fields of STWarnMessage, converting through
 * GetText and SetText on every get and set.
 */
#include "alarms/STWarnMessage.h"

#include "net/WireText.h"

QString STWarnMessage::gpsId() const
{
    return GetText(GpsID);
}

QString STWarnMessage::tankName() const
{
    return GetText(TankName);
}

QString STWarnMessage::kindText() const
{
    return GetText(KindText);
}

void STWarnMessage::setGpsId(const QString &text)
{
    SetText(GpsID, text);
}

void STWarnMessage::setTankName(const QString &text)
{
    SetText(TankName, text);
}

void STWarnMessage::setKindText(const QString &text)
{
    SetText(KindText, text);
}

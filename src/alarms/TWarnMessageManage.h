#pragma once
// The alarm manager: the open alarms waiting for an operator, the ignored and shielded ones
// remembered for their suppression periods (kept in "velk.cache"), the toolbar count and the tune.
#include "alarms/STWarnMessage.h"
#include "tree/TankAlarmSink.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QObject;
class TAlarmSound;

struct TWarnMessageManageOptions
{
    QString CachePath;                // empty: "velk.cache" in the user's data folder
    TAlarmSound *Sound = nullptr;     // empty: the program's player
    QObject *CountReceiver = nullptr; // empty: the main window at the time of posting
};

class TWarnMessageManage : public ITankAlarmSink
{
public:
    static constexpr int MaxOpen = 20;

    TWarnMessageManage();
    explicit TWarnMessageManage(TWarnMessageManageOptions options);

    // Offer a newly detected alarm (kind, GPS ID, tank name and raise time filled in).
    void AddWarnMessage(STWarnMessage &alarm);
    void AddWarnMessage(const STTankAlarmOffer &offer) override;
    // The operator ignored (1) or shielded (2) the open alarm of this GPS ID.
    void HandleWarnMessage(const QString &gpsId, qint32 state);

    int Count() const { return int(m_open.size()); }
    const STWarnMessage &Item(int index) const { return m_open.at(index); }
    QList<STWarnMessage> OpenList() const { return m_open; }
    const QList<STWarnMessage> &HandledList() const { return m_handled; }

    // Both return false when the file could not be written or read whole (logged).
    bool SaveHandledList();
    bool LoadHandledList();
    QString CachePath() const { return m_cachePath; }
    static QString DefaultCachePath();

    // Sends WM_WARN_COUNT with n to the count receiver (the alarm window uses it too).
    void PostCount(int n) const;

private:
    bool IsSuppressed(const STWarnMessage &alarm);
    bool IsActive(const STWarnMessage &alarm) const;
    void FollowSound();

    QList<STWarnMessage> m_open;
    QList<STWarnMessage> m_handled;
    QString m_cachePath;
    TAlarmSound *m_sound;
    QPointer<QObject> m_countReceiver;
};

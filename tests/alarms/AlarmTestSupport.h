/*
 * Gives the alarm tests a receiver that gathers the open-alarm counts the manager posts, and a
 * fixture that wires one manager to a cache file, a silent player, that receiver and a movable day
 * clock. Tests move the clock by assigning to now, offer alarms through offer, and build a second
 * manager on the same file with makeManager to act out a restart.
 */
#pragma once
// Helpers shared by the alarm tests: a count receiver and a manager on a temporary cache file
// with a clock the test moves.
#include "alarms/STWarnMessage.h"
#include "alarms/TAlarmSound.h"
#include "alarms/TWarnMessageManage.h"
#include "net/DayNumber.h"
#include "platform/AppMessages.h"
#include "platform/Now.h"
#include "support/DayClock.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <memory>

// Keeps the wParam of each WM_WARN_COUNT event in arrival order, and hands every other event on to
// QObject.
class TCountReceiver : public QObject
{
public:
    QList<qint64> counts;
    QList<qint64> take()
    {
        // The counts come as posted events, so the queued ones are delivered first; take then
        // returns everything posted so far and starts a fresh list.
        QCoreApplication::sendPostedEvents(this);
        QList<qint64> out = counts;
        counts.clear();
        return out;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Type(WM_WARN_COUNT)) {
            counts << static_cast<AppMessageEvent *>(e)->wParam;
            return true;
        }
        return QObject::event(e);
    }
};

inline STWarnMessage MakeAlarm(int kind, const QString &gpsId, const QString &tankName, double time)
{
    STWarnMessage m;
    m.Kind = qint8(kind);
    m.setGpsId(gpsId);
    m.setTankName(tankName);
    m.Time = time;
    return m;
}

// One minute as a fraction of a day, the unit the clock and alarm times are kept in; 120 * Minute
// is two hours.
inline constexpr double Minute = 1.0 / 1440.0;

struct TManagerFixture
{
    explicit TManagerFixture(const QString &cachePath, double start = 45000.25) : now(start)
    {
        sound = std::make_unique<TAlarmSound>();
        sound->SetSoundEnableReader([] { return true; }); // no tune threads in these tests
        manager = makeManager(cachePath);
    }
    // Uses the fixture's sound and receiver, so a second manager on the same path sees the same
    // player and counts.
    std::unique_ptr<TWarnMessageManage> makeManager(const QString &cachePath)
    {
        TWarnMessageManageOptions o;
        o.CachePath = cachePath;
        o.Sound = sound.get();
        o.CountReceiver = &receiver;
        return std::make_unique<TWarnMessageManage>(o);
    }
    // Offers an alarm raised "now".
    void offer(int kind, const QString &gpsId, const QString &tank = QStringLiteral("罐"))
    {
        STWarnMessage m = MakeAlarm(kind, gpsId, tank, now);
        manager->AddWarnMessage(m);
    }
    QStringList openIds() const
    {
        QStringList ids;
        for (const STWarnMessage &m : manager->OpenList())
            ids << m.gpsId();
        return ids;
    }

    TDayClock now; // every part of the process reads it
    TCountReceiver receiver;
    std::unique_ptr<TAlarmSound> sound;
    // Declared last, so it is destroyed before the sound and receiver it holds pointers to.
    std::unique_ptr<TWarnMessageManage> manager;
};

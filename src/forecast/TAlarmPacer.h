#pragma once
// Paces desktop notifications of new alarms: each new alarm gets its own notification while fewer than
// three went out in the last minute; beyond that the rest wait for one summary, at most one a minute.
#include <QString>
#include <QtGlobal>
#include <deque>
#include <vector>

struct STAlarmNote
{
    QString Title;
    QString Text;
    bool Summary = false;
};

class TAlarmPacer
{
public:
    static constexpr int SingleNotesPerMinute = 3;
    static constexpr qint64 MinuteMs = 60000;

    // New alarms at a time in ms (any steady clock); returns what to show now.
    std::vector<STAlarmNote> Offer(const std::vector<STAlarmNote> &alarms, qint64 nowMs);
    // Called now and then: the waiting summary once its minute has come.
    std::vector<STAlarmNote> Tick(qint64 nowMs);
    int Waiting() const { return m_waiting; }

private:
    std::deque<qint64> m_singles; // times of single notes within the last minute
    qint64 m_lastSummary = -1;
    int m_waiting = 0;
    QString m_lastTitle;
};

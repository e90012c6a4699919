/*
 * Decides which alarm notes show now. An alarm gets its own note while the one-minute window has
 * room and nothing is waiting; otherwise it only raises a count, which Tick later turns into one
 * summary.
 */
#include "forecast/TAlarmPacer.h"

std::vector<STAlarmNote> TAlarmPacer::Offer(const std::vector<STAlarmNote> &alarms, qint64 nowMs)
{
    // Drops the times of single notes that are a minute or more old, so the deque holds only the
    // current window.
    while (!m_singles.empty() && nowMs - m_singles.front() >= MinuteMs)
        m_singles.pop_front();
    std::vector<STAlarmNote> out;
    for (const STAlarmNote &a : alarms) {
        // Once anything is waiting, later alarms wait too, even when the window has room, so
        // singles never overtake a pending summary. Example: four alarms at once give three
        // singles and m_waiting 1.
        if (m_waiting == 0 && int(m_singles.size()) < SingleNotesPerMinute) {
            m_singles.push_back(nowMs);
            out.push_back(a);
        } else {
            ++m_waiting;
            m_lastTitle = a.Title;
        }
    }
    for (STAlarmNote &n : Tick(nowMs))
        out.push_back(std::move(n));
    return out;
}

std::vector<STAlarmNote> TAlarmPacer::Tick(qint64 nowMs)
{
    if (m_waiting == 0 || (m_lastSummary >= 0 && nowMs - m_lastSummary < MinuteMs))
        return {};
    // The summary waits a minute after the last single note too, so three singles and a summary never
    // arrive together.
    if (!m_singles.empty() && nowMs - m_singles.back() < MinuteMs)
        return {};
    STAlarmNote n{QStringLiteral("新告警%1条").arg(m_waiting),
                  QStringLiteral("另有%1条新告警(最近:%2),请打开告警信息查看").arg(m_waiting).arg(m_lastTitle), true};
    m_waiting = 0;
    m_lastSummary = nowMs;
    return {n};
}

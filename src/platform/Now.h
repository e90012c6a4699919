#pragma once
// The one clock every part reads. Tests put their own time in place of the wall clock for the whole
// process (every thread sees it), and restore it when the guard goes.
#include <QDateTime>
#include <atomic>
#include <functional>

QDateTime Now();

// Replaces the wall clock until reset with an empty function. Returns a number naming this setting.
int SetNowForTest(std::function<QDateTime()> now);
// Back to the wall clock, unless another setting came after the one named.
void ResetNowForTest(int setting);

// A test's clock: stands still until the test moves it; safe to move while workers read it.
class TTestClock
{
public:
    explicit TTestClock(const QDateTime &start) : m_msecs(start.toMSecsSinceEpoch())
    {
        m_setting = SetNowForTest([this] { return Time(); });
    }
    // A clock made while this one still lives (a test's fixture replaced) stays in force.
    ~TTestClock() { ResetNowForTest(m_setting); }
    TTestClock(const TTestClock &) = delete;
    TTestClock &operator=(const TTestClock &) = delete;

    void Set(const QDateTime &time) { m_msecs = time.toMSecsSinceEpoch(); }
    void AddSecs(qint64 secs) { m_msecs += secs * 1000; }
    void AddDays(qint64 days) { Set(Time().addDays(days)); }
    QDateTime Time() const { return QDateTime::fromMSecsSinceEpoch(m_msecs); }

private:
    std::atomic<qint64> m_msecs;
    int m_setting = 0;
};

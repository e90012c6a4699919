#pragma once
#include "platform/Log.h"

#include <QDateTime>
#include <QString>
#include <mutex>

// Log lines about refused peers at most once a second each throttle; the next line tells how many
// were left out, so a flood of refusals cannot become a flood of log lines.
class LogThrottle
{
public:
    void log(const QString &line, int category)
    {
        std::lock_guard<std::mutex> g(m_lock);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - m_last < 1000) {
            ++m_skipped;
            return;
        }
        Log(m_skipped > 0 ? line + QStringLiteral(" (%1 more like it not logged)").arg(m_skipped) : line, category);
        m_last = now;
        m_skipped = 0;
    }

private:
    std::mutex m_lock;
    qint64 m_last = 0;
    int m_skipped = 0;
};

#pragma once
// Small helpers the robustness tests share: open-file count, channel notices, collected log lines.
#include "net/TSocketClientTool.h"
#include "platform/AppMessages.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPair>
#include <QStringList>
#include <sys/resource.h>

namespace robust {

inline int OpenFileCount()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// CPU time (user + system) the process used so far, in milliseconds.
inline qint64 CpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// The access classes set their channels up at construction; a new Setup takes a shorter time-out for
// every later wait.
inline void ShortenTimeout(TSocketClientTool &channel, int ms)
{
    channel.TimeoutMs = ms;
    channel.Setup(channel.Host(), channel.Port());
}

// Stands in for the main window: keeps the channel notices (wParam = channel number, lParam = 2 broken,
// 3 restored) and counts the rest.
struct MainWindowStandIn : QObject
{
    MainWindowStandIn() { SetMainWindowHandle(this); }
    ~MainWindowStandIn() override { SetMainWindowHandle(nullptr); }
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<AppMessageEvent *>(e)) {
            if (e->type() == QEvent::Type(WM_CHANNEL_STATE))
                notices.append({m->wParam, m->lParam});
            else
                ++others;
            return true;
        }
        return QObject::event(e);
    }
    bool has(qint64 channel, qint64 state)
    {
        QCoreApplication::processEvents();
        return notices.contains({channel, state});
    }
    QList<QPair<qint64, qint64>> notices;
    int others = 0;
};

struct LogLines
{
    LogLines()
    {
        SetLogSink(&receiver, [this](const QString &line, int) { lines.append(line); });
        SetLogEnabled(true);
    }
    ~LogLines()
    {
        SetLogEnabled(false);
        SetLogSink(nullptr, {});
    }
    int count(const QString &text)
    {
        QCoreApplication::processEvents();
        int n = 0;
        for (const QString &line : std::as_const(lines))
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool has(const QString &text) { return count(text) > 0; }
    QString all() const { return lines.join(QLatin1Char('\n')); }
    QObject receiver;
    QStringList lines;
};

} // namespace robust

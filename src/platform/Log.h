#pragma once
#include <QString>
#include <functional>

class QObject;

// Log categories; the debug window's filter list uses the same numbers.
enum LogCategory : int {
    LogNone = 0,            // "无" (filter only)
    LogAll = 1,             // "全部信息" (filter only)
    LogDataThread = 2,      // scan timer and heartbeats
    LogTreeThread = 3,      // tree threads and network state
    LogServerIo = 4,
    LogServerIoError = 5,   // transfer errors of the channels
    LogNetTest = 6,         // reconnection tests and download steps
    LogTankInfo = 7,
    LogGpsInfo = 8,         // as a filter: shows every line
    LogMemory = 9,
    LogTreeNode = 10,
    LogCoordCache = 11,
    LogMapUpdate = 12,
};
inline constexpr int LogCategoryCount = 13;

// Receives whole log lines on the receiver's thread.
using LogSink = std::function<void(const QString &line, int category)>;

// Installs the one listener (the debug window). receiver decides the thread the sink runs on;
// nullptr removes it. While no listener is enabled, Log() costs one atomic load.
void SetLogSink(QObject *receiver, LogSink sink);
void SetLogEnabled(bool enabled);
bool LogEnabled();

// "%-40s\t\t%-25s": text padded to 40 characters, two tabs, the time padded to 25.
QString FormatLogLine(const QString &text);

// Callable from any thread. Returns 0 when nothing was handed over, 1 otherwise. Each line travels
// whole in its own queued call, so concurrent callers never mix.
int Log(const QString &text, int category);

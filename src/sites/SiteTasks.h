#pragma once
// What the site and tank windows share when they run an exchange through RunServerTask: the records the
// download worker merges into are written only under DownloadLock, by the task's worker (which may wait
// for it, giving up when the task is cancelled) or by the GUI thread when it gets the lock without waiting.
#include <QObject>
#include <functional>

class TaskCancel;
class TSocketClientTool;

// Waits for DownloadLock on a worker, then runs write while holding it. Returns false without running it
// when the task was cancelled before or while waiting (the window closed: nothing is changed).
bool WriteRecordsLocked(TaskCancel &cancel, const std::function<void()> &write);

// GUI thread: runs apply now when DownloadLock is free, else again every RetryMs on context's thread until
// it is (a download holds it for its whole run). Never waits; dropped when context goes away.
void WhenRecordsFree(QObject *context, std::function<void()> apply);
inline constexpr int RecordsRetryMs = 25;

// A window's channel closed by an earlier failure connects again with the next exchange.
void ReconnectOnNextExchange(TSocketClientTool &channel);

#pragma once
#include <QEvent>
#include <QString>

class QObject;

// The program's custom messages. Each is a Qt event whose type is the message number
// (WM_APP = 32768), carrying the same wParam/lParam pair.
inline constexpr int WM_APP_BASE = 32768;
enum AppMessage : int {
    WM_WARN_IGNORE_ALL = WM_APP_BASE + 309,
    WM_WARN_COUNT = WM_APP_BASE + 310,
    WM_DOWNLOAD_FILE_PROGRESS = WM_APP_BASE + 701,
    WM_CONNECT_TEST = WM_APP_BASE + 900,
    WM_DOWNLOAD_PROGRESS = WM_APP_BASE + 1000,
    WM_CENTER_CITY = WM_APP_BASE + 1001,
    WM_CHANNEL_STATE = WM_APP_BASE + 1003,
    WM_LOG_LINE = WM_APP_BASE + 1004,
    WM_AUTO_UPDATE = WM_APP_BASE + 1005,
    WM_TOOLS_HIDDEN = WM_APP_BASE + 1006,
    WM_NEW_VERSION = WM_APP_BASE + 1007,
    WM_INIT_PROGRESS = WM_APP_BASE + 1010,
    WM_UPDATE_PROGRESS = WM_APP_BASE + 1011,
    WM_CLOCK_TICK = WM_APP_BASE + 1018,
};

class AppMessageEvent : public QEvent
{
public:
    AppMessageEvent(int message, qint64 wParam, qint64 lParam, QString text = {})
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam), text(std::move(text))
    {
    }
    qint64 wParam;
    qint64 lParam;
    QString text; // replaces the old shared text buffer (new station name)
};

// The main window registers itself here; channels and workers address it without knowing it.
void SetMainWindowHandle(QObject *window);
QObject *MainWindowHandle();

// Queued: returns at once, from any thread. No-op for a null target.
void PostAppMessage(QObject *target, int message, qint64 wParam, qint64 lParam, const QString &text = {});
// Delivered before returning: directly on the target's thread, otherwise the caller blocks until the
// target's thread has handled it. Returns false for a null target.
bool SendAppMessage(QObject *target, int message, qint64 wParam, qint64 lParam, const QString &text = {});

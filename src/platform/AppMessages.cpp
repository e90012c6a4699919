#include "platform/AppMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace {
QPointer<QObject> g_mainWindow;
}

void SetMainWindowHandle(QObject *window)
{
    g_mainWindow = window;
}

QObject *MainWindowHandle()
{
    return g_mainWindow.data();
}

void PostAppMessage(QObject *target, int message, qint64 wParam, qint64 lParam, const QString &text)
{
    if (!target)
        return;
    QCoreApplication::postEvent(target, new AppMessageEvent(message, wParam, lParam, text));
}

bool SendAppMessage(QObject *target, int message, qint64 wParam, qint64 lParam, const QString &text)
{
    if (!target)
        return false;
    if (target->thread() == QThread::currentThread()) {
        AppMessageEvent ev(message, wParam, lParam, text);
        QCoreApplication::sendEvent(target, &ev);
        return true;
    }
    QPointer<QObject> guard(target);
    return QMetaObject::invokeMethod(
        target,
        [guard, message, wParam, lParam, text]() {
            if (!guard)
                return;
            AppMessageEvent ev(message, wParam, lParam, text);
            QCoreApplication::sendEvent(guard.data(), &ev);
        },
        Qt::BlockingQueuedConnection);
}

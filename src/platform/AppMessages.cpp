/*
 * Delivers the program's custom messages as AppMessageEvents and keeps a guarded pointer to the
 * main window for others to look up. A post on the target's own thread goes through Qt's event
 * queue. A post from another thread, and every send, builds the event and delivers it on the
 * target's thread through PostCall or SendCall.
 */
#include "platform/AppMessages.h"
#include "platform/Handover.h"

#include <QCoreApplication>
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
    if (target->thread() == QThread::currentThread()) {
        QCoreApplication::postEvent(target, new AppMessageEvent(message, wParam, lParam, text));
        return;
    }
    // From another thread the event is made and delivered on the target's thread, in its turn among
    // what is queued there.
    QPointer<QObject> guard(target);
    PostCall(target, [guard, message, wParam, lParam, text]() {
        // The target may be deleted before its thread reaches this call; the guard then turns the
        // delivery into nothing.
        if (!guard)
            return;
        AppMessageEvent ev(message, wParam, lParam, text);
        QCoreApplication::sendEvent(guard.data(), &ev);
    });
}

bool SendAppMessage(QObject *target, int message, qint64 wParam, qint64 lParam, const QString &text)
{
    if (!target)
        return false;
    QPointer<QObject> guard(target);
    // The result is SendCall's: true once delivered, and false when the target's thread had ended
    // or the target was gone before the call could run.
    return SendCall(target, [guard, message, wParam, lParam, text]() {
        if (!guard)
            return;
        AppMessageEvent ev(message, wParam, lParam, text);
        QCoreApplication::sendEvent(guard.data(), &ev);
    });
}

#include "app/ui/MainEntry.h"

#include "alarms/ui/TToneBeeper.h"
#include "app/ui/MainWindows.h"
#include "app/ui/TfrmMain.h"
#include "ops/TControlCode.h"
#include "platform/Log.h"
#include "platform/ServerTask.h"
#include "platform/TerminationSignal.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

int RunMainWindow()
{
    InstallToneBeeper();
    QPointer<TfrmMain> window(new TfrmMain());
    window->setAttribute(Qt::WA_DeleteOnClose);
    InstallMainWindows(*window);
    // Covers the whole screen, without a frame.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->geometry());
    window->show();
    // A service manager's or terminal's stop logs out like the exit button.
    WatchTerminationSignals(window, [window] {
        if (window)
            window->BeginShutdown();
    });
    const int result = QApplication::exec();
    // The alarm manager goes with the window, before the player loses its tones.
    delete window.data();
    // Windows closed with the main window may still have workers ending their exchanges.
    ServerTasks::CancelAll();
    if (!ServerTasks::WaitAll(5000))
        Log(QStringLiteral("退出:仍有后台线程未结束"), LogDataThread);
    // The instrument command under way (queued ones were dropped) ends before the application object.
    DropInstrumentJobs();
    if (!WaitInstrumentJobs(5000))
        Log(QStringLiteral("退出:仪表命令未在5秒内结束"), LogDataThread);
    RemoveToneBeeper();
    return result;
}

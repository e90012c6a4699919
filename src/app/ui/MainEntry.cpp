#include "app/ui/MainEntry.h"

#include "app/ui/AutoLogin.h"
#include "app/ui/MainWindows.h"
#include "app/ui/TLeftPanel.h"
#include "app/ui/TfrmMain.h"
#include "controls/MessageBoxes.h"
#include "ops/TControlCode.h"
#include "platform/Log.h"
#include "platform/ServerTask.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {
QPointer<TfrmMain> g_running;

// Test runs only (VELK_TEST=1): lines on standard output say how far the client got, and VELK_TEST_MODAL
// opens a modal window once the data is shown, so a test can end the program from inside its loop.
void ArmTestLines(TfrmMain &main)
{
    if (qEnvironmentVariable("VELK_TEST") != QLatin1String("1"))
        return;
    PrintTestLine(QStringLiteral("main window shown"));
    const QString modal = qEnvironmentVariable("VELK_TEST_MODAL");
    TfrmMain *self = &main;
    QObject::connect(self, &TfrmMain::InitialDataShown, self, [self, modal] {
        PrintTestLine(QStringLiteral("data shown"));
        QTimer::singleShot(0, self, [self, modal] {
            if (modal == QLatin1String("station"))
                self->LeftPanel()->OpenTool(TLeftPanel::StationInfo);
            else if (modal == QLatin1String("exit"))
                self->ExitClicked();
            else if (modal == QLatin1String("box"))
                ShowInformation(self, QStringLiteral("测试"));
        });
    });
}
} // namespace

TfrmMain *RunningMainWindow()
{
    return g_running.data();
}

TMainWindowEnd RunMainWindow()
{
    // Not deleted on close: a close can come inside a dialog's own loop (a signal, the tray's exit), and
    // the dialogs the window parents live on their callers' stacks. The loops end first, then it goes.
    QPointer<TfrmMain> window(new TfrmMain());
    g_running = window;
    InstallMainWindows(*window);
    // Covers the whole screen, without a frame.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->geometry());
    // Ends every loop of the GUI thread, the modal windows' included; each returns to its caller, whose
    // stack then unwinds before the main loop returns here.
    QObject::connect(window, &TfrmMain::ShutdownFinished, qApp, [] { QCoreApplication::exit(0); });
    window->show();
    ArmTestLines(*window);
    const int result = QApplication::exec();
    TMainWindowEnd end{result, window ? window->ReloginReason() : QString()};
    g_running = nullptr;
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
    return end;
}

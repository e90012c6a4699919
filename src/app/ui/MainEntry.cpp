#include "app/ui/MainEntry.h"

#include "alarms/ui/TToneBeeper.h"
#include "app/ui/MainWindows.h"
#include "app/ui/TfrmMain.h"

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
    const int result = QApplication::exec();
    // The alarm manager goes with the window, before the player loses its tones.
    delete window.data();
    RemoveToneBeeper();
    return result;
}

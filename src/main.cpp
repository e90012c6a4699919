#include "alarms/ui/TToneBeeper.h"
#include "app/ui/AutoLogin.h"
#include "app/ui/MainEntry.h"
#include "app/ui/QtTranslations.h"
#include "app/ui/TfrmLogin.h"
#include "app/ui/TfrmMain.h"
#include "controls/Fonts.h"
#include "map/ui/WebEngineSetup.h"
#include "platform/LogFile.h"
#include "platform/TerminationSignal.h"
#include "platform/UserFolders.h"
#include "session/LoginSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <exception>

namespace {
// VELK_REPORT_PAINTED=1 (the start-up benchmark): once the login window's first paint is through, print
// that moment on the monotonic clock and end, so the benchmark times the shipped program itself.
class TPaintedReport : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            // The children paint in the same pass; the moment is taken once the whole pass is through.
            QTimer::singleShot(0, qApp, [] {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::printf("PAINTED %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

struct TStartOptions
{
    bool StartupCheck = false;
};

// 0 to go on; otherwise the exit code (help, version, a wrong option).
int ParseArguments(TStartOptions &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("岚拓云客户端: the desktop client of a station's mortar tank monitoring.\n"
                       "Settings live in the user's configuration folder (VelkClient/VelkClient.conf), the alarm "
                       "cache in the data folder, the warnings/errors log in its logs folder."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption autologin(
        QStringLiteral("demo-autologin"),
        QStringLiteral("Log in by itself with VELK_AUTOLOGIN_STATION, VELK_AUTOLOGIN_USER and "
                       "VELK_AUTOLOGIN_PASSWORD from the environment (demo and test runs)."));
    const QCommandLineOption check(QStringLiteral("startup-check"),
                                   QStringLiteral("Show the login window, print \"login window shown\" once it is "
                                                  "on screen and quit (checks an installation)."));
    parser.addOptions({help, version, autologin, check});
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "VelkClient: %s\n%s", qUtf8Printable(parser.errorText()),
                     qUtf8Printable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return -1;
    }
    if (parser.isSet(version)) {
        std::printf("VelkClient %s\n", VELK_VERSION);
        return -1;
    }
    options.StartupCheck = parser.isSet(check);
    return 0;
}

int Run(const TStartOptions &options)
{
    LoadStartupSettings();
    // The login window stays alive while the main window runs: it comes back when the server refuses the
    // held login.
    auto *login = new TfrmLogin();
    if (qEnvironmentVariable("VELK_REPORT_PAINTED") == QLatin1String("1"))
        login->installEventFilter(new TPaintedReport(login));
    if (options.StartupCheck) {
        login->show();
        QTimer::singleShot(0, login, [] {
            std::puts("login window shown");
            std::fflush(stdout);
            QApplication::exit(0);
        });
        const int code = QApplication::exec();
        delete login;
        return code;
    }
    if (AutoLoginWanted(QCoreApplication::arguments()))
        ArmAutoLogin(login);
    WatchModalWindowsForTests();
    InstallToneBeeper();
    for (;;) {
        if (login->exec() != QDialog::Accepted)
            break;
        QApplication::setApplicationDisplayName(QStringLiteral("岚拓云客户端"));
        const TMainWindowEnd end = RunMainWindow();
        if (end.ReloginReason.isEmpty())
            break;
        // The server refused the held login: the user types it again.
        login->ShowRefusal(end.ReloginReason);
    }
    // The tunes end before the application object takes the audio output with it.
    RemoveToneBeeper();
    delete login;
    return 0;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The packaged web engine frees one of its own objects (when the map page goes) through a base without
// a virtual destructor; that is inside the library, so sanitizer builds switch only that check off.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char *argv[])
{
    // Help and version need no display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "-v" || arg == "--version") {
            QCoreApplication app(argc, argv);
            TStartOptions options;
            const int code = ParseArguments(options);
            return code < 0 ? 0 : code;
        }
    }
    PrepareWebEngine();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELK_VERSION));
    TStartOptions options;
    if (const int code = ParseArguments(options); code != 0)
        return code < 0 ? 0 : code;
    OpenLogFile(QDir(UserLogFolder()).filePath(QStringLiteral("VelkClient.log")));
    InstallFontSubstitutions();
    InstallQtTranslations();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velk/app.svg")));
    // A service manager's or terminal's stop: the main window logs out like its exit button; before it
    // exists every loop ends (the login window's and any box over it), which ends the program.
    WatchTerminationSignals(&app, [] {
        if (TfrmMain *main = RunningMainWindow())
            main->BeginShutdown();
        else
            QCoreApplication::exit(0);
    });
    try {
        return Run(options);
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QStringLiteral("VelkClient"), QString::fromLocal8Bit(error.what()));
    }
    return 0;
}

#include "app/LoginSettings.h"
#include "app/ui/AutoLogin.h"
#include "app/ui/MainEntry.h"
#include "app/ui/TfrmLogin.h"
#include "controls/Fonts.h"
#include "map/ui/WebEngineSetup.h"

#include <QApplication>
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

int Run()
{
    LoadStartupSettings();
    // The login window stays alive after a successful login; only a refused start destroys it.
    auto *login = new TfrmLogin();
    if (qEnvironmentVariable("VELK_REPORT_PAINTED") == QLatin1String("1"))
        login->installEventFilter(new TPaintedReport(login));
    if (AutoLoginWanted(QCoreApplication::arguments()))
        ArmAutoLogin(login);
    if (login->exec() != QDialog::Accepted) {
        delete login;
        return 0;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("岚拓云客户端"));
    RunMainWindow();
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
    PrepareWebEngine();
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    try {
        return Run();
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QStringLiteral("VelkClient"), QString::fromLocal8Bit(error.what()));
    }
    return 0;
}

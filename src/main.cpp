#include "app/LoginSettings.h"
#include "app/ui/AutoLogin.h"
#include "app/ui/MainEntry.h"
#include "app/ui/TfrmLogin.h"
#include "controls/Fonts.h"
#include "map/ui/WebEngineSetup.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {
int Run()
{
    LoadStartupSettings();
    // The login window stays alive after a successful login; only a refused start destroys it.
    auto *login = new TfrmLogin();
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

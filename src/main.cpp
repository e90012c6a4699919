#include "app/LoginSettings.h"
#include "app/ui/AutoLogin.h"
#include "app/ui/MainEntry.h"
#include "app/ui/TfrmLogin.h"
#include "controls/Fonts.h"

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

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    try {
        return Run();
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QStringLiteral("VelkClient"), QString::fromLocal8Bit(error.what()));
    }
    return 0;
}

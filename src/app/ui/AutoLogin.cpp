/*
 * Test and demo helpers keyed on VELK_TEST=1. ArmAutoLogin fills the login form from the
 * environment and polls the window with a timer it owns. PrintTestLine and
 * WatchModalWindowsForTests write lines to standard output for a test harness.
 */
#include "app/ui/AutoLogin.h"

#include "app/ui/TfrmLogin.h"
#include "platform/Log.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <cstdio>

bool AutoLoginWanted(const QStringList &arguments)
{
    // Either the variable or the argument turns it on.
    return qEnvironmentVariable("VELK_TEST") == QLatin1String("1") ||
           arguments.contains(QStringLiteral("--demo-autologin"));
}

void ArmAutoLogin(TfrmLogin *login)
{
    const QString station = qEnvironmentVariable("VELK_AUTOLOGIN_STATION");
    const QString user = qEnvironmentVariable("VELK_AUTOLOGIN_USER");
    const QString password = qEnvironmentVariable("VELK_AUTOLOGIN_PASSWORD");
    // If any of the three is missing, nothing is filled and no timer starts.
    if (station.isEmpty() || user.isEmpty() || password.isEmpty())
        return;
    login->edtStationID->setText(station);
    login->edtUserName->setText(user);
    login->edtPassword->setText(password);
    Log(QStringLiteral("自动登录:") + station + QLatin1Char('/') + user, LogNetTest);
    // Waits for the connection test (asking again every 3 s while the server is not up); presses OK once.
    auto *timer = new QTimer(login);
    // 300 ms ticks; every 10th tick while not connected retests, which makes the 3 s.
    timer->setInterval(300);
    // The timer is a child of the login window, so it is destroyed with it; ticks lives in the
    // lambda.
    QObject::connect(timer, &QTimer::timeout, login, [login, timer, ticks = 0]() mutable {
        if (!login->IsConnected()) {
            if (++ticks % 10 == 0)
                login->TestConnection();
            return;
        }
        // Waits out a running exchange. The timer stops before OkClicked, so OK is pressed only
        // once.
        if (login->IsBusy())
            return;
        timer->stop();
        login->OkClicked();
    });
    timer->start();
}

void PrintTestLine(const QString &text)
{
    if (qEnvironmentVariable("VELK_TEST") != QLatin1String("1"))
        return;
    std::printf("VELK_TEST %s\n", qUtf8Printable(text));
    // Flushed so the line reaches a pipe at once instead of waiting in the buffer.
    std::fflush(stdout);
}

void WatchModalWindowsForTests()
{
    if (qEnvironmentVariable("VELK_TEST") != QLatin1String("1"))
        return;
    auto *watch = new QTimer(qApp);
    watch->setInterval(50);
    // last is a QPointer, so a closed window leaves it null rather than dangling.
    QObject::connect(watch, &QTimer::timeout, qApp, [last = QPointer<QWidget>()]() mutable {
        QWidget *open = QApplication::activeModalWidget();
        // No modal window, or the same one as last time, prints nothing.
        if (!open || open == last)
            return;
        last = open;
        PrintTestLine(QStringLiteral("modal ") + QString::fromLatin1(open->metaObject()->className()));
    });
    watch->start();
}

#pragma once
// Unattended login for test and demo runs: with VELK_TEST=1 (or the --demo-autologin argument) the
// login window takes station, user and password from VELK_AUTOLOGIN_STATION / _USER / _PASSWORD and
// presses OK once the server answers. Does nothing otherwise.
#include <QString>
#include <QStringList>

class TfrmLogin;

bool AutoLoginWanted(const QStringList &arguments);
void ArmAutoLogin(TfrmLogin *login);

// Test runs only (VELK_TEST=1): "VELK_TEST <text>" on standard output, at once.
void PrintTestLine(const QString &text);
// Test runs only: prints "VELK_TEST modal <class name>" each time another modal window becomes the
// active one, so a test can act on the program while that window's loop runs.
void WatchModalWindowsForTests();

#pragma once
// Unattended login for test and demo runs: with VELK_TEST=1 (or the --demo-autologin argument) the
// login window takes station, user and password from VELK_AUTOLOGIN_STATION / _USER / _PASSWORD and
// presses OK once the server answers. Does nothing otherwise.
#include <QStringList>

class TfrmLogin;

bool AutoLoginWanted(const QStringList &arguments);
void ArmAutoLogin(TfrmLogin *login);

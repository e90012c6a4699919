#pragma once
// Creates the main window after a successful login and runs the message loop until it closes. The tone
// player is installed around it by the caller (it outlives a return to the login window).
#include <QString>

class TfrmMain;

struct TMainWindowEnd
{
    int Code = 0;
    QString ReloginReason; // not empty: the server refused the held login; show the login window again
};

TMainWindowEnd RunMainWindow();
// The main window while RunMainWindow runs, else null (a stop signal ends it the orderly way).
TfrmMain *RunningMainWindow();

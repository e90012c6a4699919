#pragma once
// Hands the main window its node menu windows, the update check, the forecast and the tray.
class TfrmMain;

void InstallMainWindows(TfrmMain &main);

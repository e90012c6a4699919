#pragma once
// Hands the main window's toolbar, node menu and title bar the station's real windows.
class TfrmMain;

void InstallMainWindows(TfrmMain &main);

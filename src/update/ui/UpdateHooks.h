#pragma once
// Hands the main window its version check and update window, both on one TUpdateSoftware that asks
// the configured server's version port.
class TfrmMain;

void AttachUpdateSoftware(TfrmMain &main);

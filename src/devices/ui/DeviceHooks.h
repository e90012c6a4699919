#pragma once
// Puts the device management and renewal windows behind their left toolbar buttons.
class TLeftPanel;

void AttachDeviceWindows(TLeftPanel &panel);

#pragma once
#include <QString>

// The user's desktop folder, where saved logs and exports go. VELK_DESKTOP_DIR or SetDesktopFolder
// point it elsewhere (tests, kiosk set-ups).
QString DesktopFolder();
void SetDesktopFolder(const QString &folder); // empty: back to the default

#pragma once
// Shared test helpers. Fixtures here never touch the real home folder.
#include <QString>

namespace velktest {
// A fresh temporary folder for settings and cache files; points QSettings at it.
QString IsolateSettings();
} // namespace velktest

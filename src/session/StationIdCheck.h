#pragma once
#include <QString>

// The station ID check of the login window: the whole text against "^\d{5}$" (PCRE2).
bool IsStationIdText(const QString &text);

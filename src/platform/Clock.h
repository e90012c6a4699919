#pragma once
// The computer clock. Setting it is allowed only to a process with the right to do so; everywhere
// else the request does nothing.
#include <QDateTime>
#include <QString>
#include <optional>

// Reads "%d-%d-%d %d:%d:%d" (year, month, day, hour, minute, second) from the start of the text, as
// the server's time reply has it; single-digit parts are allowed. No valid local time -> nullopt.
std::optional<QDateTime> ParseServerTime(const QByteArray &text);

// Sets the local clock. False (and nothing changed) without the privilege or for an invalid time.
bool SetLocalClock(const QDateTime &localTime);

#pragma once
// The server's clock (9853) on a connection of its own: the fixed text reply, parsed.
#include <QDateTime>
#include <optional>

class TSocketClientTool;

inline constexpr int ServerTimeReplySize = 25;

// Opens the set-up channel if needed, asks, and closes it. nullopt when nothing (or no valid time)
// arrived.
std::optional<QDateTime> ReadServerTime(TSocketClientTool &channel);

#pragma once
// The server's clock (9853) on a connection of its own: the fixed text reply, parsed.
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class TSocketClientTool;

inline constexpr int ServerTimeReplySize = 25;

// Opens the set-up channel if needed, asks, and closes it. nullopt when nothing (or no valid time)
// arrived.
std::optional<QDateTime> ReadServerTime(TSocketClientTool &channel);

// Asks one server for its clock. Read() blocks, so it runs on a worker; Cancel() may come from any
// thread and ends a Read() under way.
class TServerTimeServer
{
public:
    TServerTimeServer(const QString &host, quint16 port);
    ~TServerTimeServer();
    TServerTimeServer(const TServerTimeServer &) = delete;
    TServerTimeServer &operator=(const TServerTimeServer &) = delete;

    std::optional<QDateTime> Read();
    void Cancel();

private:
    std::unique_ptr<TSocketClientTool> m_channel;
};

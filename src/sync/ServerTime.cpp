/*
 * Reads the server's clock on a channel of its own. ReadServerTime opens the channel if needed,
 * sends the time code, expects a fixed-size reply, always closes the channel and parses what it
 * got. TServerTimeServer owns one such channel set up for a single host.
 */
#include "sync/ServerTime.h"

#include "net/Exchange.h"
#include "platform/Clock.h"

std::optional<QDateTime> ReadServerTime(TSocketClientTool &channel)
{
    QByteArray reply(ServerTimeReplySize, '\0');
    if (channel.IsConnected() || channel.Open()) {
        ChannelExchange exchange(channel);
        // A failed send or a short read blanks the whole reply rather than parsing part of it.
        if (!SendCode(channel, CmdServerTime) || channel.Receive(reply.data(), reply.size()) != reply.size())
            reply.fill('\0');
    }
    // Closed even when it was already connected on entry.
    channel.Close();
    return ParseServerTime(reply);
}

TServerTimeServer::TServerTimeServer(const QString &host, quint16 port)
    : m_channel(std::make_unique<TSocketClientTool>())
{
    m_channel->SetName(QStringLiteral("时间同步"));
    m_channel->Setup(host, port);
}

TServerTimeServer::~TServerTimeServer() = default;

std::optional<QDateTime> TServerTimeServer::Read()
{
    return ReadServerTime(*m_channel);
}

void TServerTimeServer::Cancel()
{
    m_channel->Cancel();
}

#include "sync/ServerTime.h"

#include "net/Exchange.h"
#include "platform/Clock.h"

std::optional<QDateTime> ReadServerTime(TSocketClientTool &channel)
{
    QByteArray reply(ServerTimeReplySize, '\0');
    if (channel.IsConnected() || channel.Open()) {
        ChannelExchange exchange(channel);
        if (!SendCode(channel, CmdServerTime) || channel.Receive(reply.data(), reply.size()) != reply.size())
            reply.fill('\0');
    }
    channel.Close();
    return ParseServerTime(reply);
}

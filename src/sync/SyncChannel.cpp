/*
 * Helpers shared by the download and heartbeat code: posting progress to the main window,
 * reopening a channel after an out-of-range count, and one heartbeat exchange.
 */
#include "sync/SyncChannel.h"

#include "net/CommandTable.h"
#include "net/Exchange.h"
#include "net/TSocketClientTool.h"
#include "platform/AppMessages.h"
#include "platform/Log.h"
#include "session/Session.h"

#include <QDeadlineTimer>
#include <mutex>

void PostDownloadProgress(qint64 wParam, qint64 lParam)
{
    PostAppMessage(MainWindowHandle(), WM_DOWNLOAD_PROGRESS, wParam, lParam);
}

void ReopenAfterBadCount(TSocketClientTool &channel, qint32 count)
{
    Log(channel.Name() + QStringLiteral("通道>>返回个数超出范围:") + QString::number(count) +
            QStringLiteral(",重新连接"),
        LogNetTest);
    // Closing drops whatever records are still unread; a failed reopen is not reported here.
    channel.Close();
    channel.Open();
}

bool SendHeartbeat(TSocketClientTool &channel, QByteArray *reply)
{
    ChannelExchange exchange(channel);
    reply->clear();
    if (!channel.IsConnected())
        return false;
    // Send results are not checked; once connected, true is returned even if no reply arrives.
    SendCode(channel, CmdHeartbeat);
    SendInt32(channel, LoginInfo().LoginNumber);
    char bytes[2] = {};
    const int received = channel.Receive(bytes, 2);
    // Nothing received leaves the reply empty; one byte received gives a 1-byte reply.
    if (received > 0)
        *reply = QByteArray(bytes, received);
    return true;
}

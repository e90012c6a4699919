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
    channel.Close();
    channel.Open();
}

bool LogoutWithin(TSocketClientTool &channel, qint32 loginNumber, int budgetMs)
{
    const QDeadlineTimer deadline(budgetMs);
    const bool wasConnected = channel.IsConnected();
    QRecursiveMutex &mutex = channel.ExchangeMutex();
    if (!mutex.tryLock(budgetMs / 4)) {
        // A download or heartbeat holds the connection: end it, then log out on a fresh one.
        channel.Cancel();
        if (!mutex.tryLock(int(qMax<qint64>(0, deadline.remainingTime())))) {
            Log(channel.Name() + QStringLiteral("通道>>退出登录:通道忙,未发送"), LogServerIo);
            return false;
        }
        channel.ClearCancel();
    }
    std::unique_lock<QRecursiveMutex> held(mutex, std::adopt_lock);
    bool replied = false;
    if (wasConnected && (channel.IsConnected() || channel.Open(int(qMax<qint64>(1, deadline.remainingTime()))))) {
        ChannelExchange exchange(channel, int(qMax<qint64>(1, deadline.remainingTime())));
        if (SendCode(channel, CmdLogout) && SendInt32(channel, loginNumber)) {
            char bytes[2] = {};
            replied = channel.Receive(bytes, 2) == 2; // content not interpreted
        }
    }
    channel.Close();
    return replied;
}

bool SendHeartbeat(TSocketClientTool &channel, QByteArray *reply)
{
    ChannelExchange exchange(channel);
    reply->clear();
    if (!channel.IsConnected())
        return false;
    SendCode(channel, CmdHeartbeat);
    SendInt32(channel, LoginInfo().LoginNumber);
    char bytes[2] = {};
    const int received = channel.Receive(bytes, 2);
    if (received > 0)
        *reply = QByteArray(bytes, received);
    return true;
}

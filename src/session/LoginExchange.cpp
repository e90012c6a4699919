/*
 * Each exchange method opens m_channel, sends a command code and its payload, reads fixed-size
 * fields and closes the channel again on every path. Login reads the user-name field first to spot
 * a refusal, then the rest, and on acceptance asks for the roles before closing. Logout works on
 * another object's channel and must first win that channel's exchange mutex, cancelling a running
 * exchange when the short wait fails.
 */
#include "session/LoginExchange.h"

#include "net/CommandTable.h"
#include "net/Exchange.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <cstring>
#include <mutex>

namespace {
// One fixed text field; all of it or nothing.
template <size_t N> bool ReceiveField(TSocketClientTool &channel, char (&field)[N])
{
    // Reads into a scratch buffer, so a short read leaves the caller's field untouched.
    char incoming[N] = {};
    // Any count other than N, from a short read or an error, counts as failure.
    if (channel.Receive(incoming, qsizetype(N)) != int(N))
        return false;
    std::memcpy(field, incoming, N);
    return true;
}
} // namespace

TLoginExchange::TLoginExchange(const QString &host, quint16 port, int timeoutMs)
{
    m_channel.TimeoutMs = timeoutMs;
    m_channel.Setup(host, port);
}

void TLoginExchange::Abort()
{
    m_channel.Close();
}

QString TLoginExchange::QueryStationName(const QString &stationId)
{
    ChannelExchange lock(m_channel);
    QString name;
    // Any failed step leaves the name empty; the channel is closed either way.
    if (m_channel.Open() && SendCode(m_channel, 9849) && SendId10(m_channel, stationId))
        name = ReceiveText(m_channel, 30);
    m_channel.Close();
    return name;
}

TLoginOutcome TLoginExchange::Login(const QString &stationId, const QString &userName, const QString &password)
{
    ChannelExchange lock(m_channel);
    TLoginOutcome outcome;
    STLoginRequest request{};
    SetText(request.stationId, stationId);
    SetText(request.userName, userName);
    SetText(request.password, password);

    STLoginReply reply{};
    // -1 marks both numbers as not yet received.
    reply.roleNumber = -1;
    reply.loginNumber = -1;
    // sent is false when connecting or either send fails, and the outcome then stays NoReply.
    const bool sent = m_channel.Open() && SendCode(m_channel, 9811) && SendRecord(m_channel, request);
    // The user-name field alone decides a refusal, so no further field is read after one.
    if (sent && ReceiveField(m_channel, reply.userName)) {
        if (IsLoginRefusal(reply.userName)) {
            outcome.Status = TLoginStatus::Refused;
        } else if (ReceiveField(m_channel, reply.userId) && ReceiveValue(m_channel, reply.roleNumber) &&
                   ReceiveValue(m_channel, reply.loginNumber)) {
            // Info is filled only once all four fields arrived; a failure in between leaves Status
            // NoReply and Info empty.
            outcome.Info.StationId = stationId;
            outcome.Info.UserName = GetText(reply.userName);
            outcome.Info.UserId = GetText(reply.userId);
            outcome.Info.RoleNumber = reply.roleNumber;
            outcome.Info.LoginNumber = reply.loginNumber;
            outcome.Info.Password = password;
            // An already-active login keeps Info filled but requests no roles.
            if (reply.loginNumber == LoginAlreadyActive) {
                outcome.Status = TLoginStatus::AlreadyLoggedIn;
            } else {
                outcome.Status = TLoginStatus::Accepted;
                // The role request goes over the same still-open connection, before the Close
                // below.
                ReceiveRoles(stationId, outcome);
            }
        }
    }
    m_channel.Close();
    return outcome;
}

void TLoginExchange::ReceiveRoles(const QString &stationId, TLoginOutcome &outcome)
{
    if (!SendCode(m_channel, 9850) || !SendId10(m_channel, stationId)) {
        // If the role request cannot be sent, the default roles apply.
        outcome.DefaultRoles = true;
        return;
    }
    // No limit and no acknowledgement; records are kept one by one as they arrive.
    ListOptions options;
    const ListOutcome list = ReceiveList<STRoleManage>(
        m_channel, options, [&](const STRoleManage &record) { outcome.Roles.push_back(record); });
    // Records received before a failure stay in Roles; the defaults apply only when the count is
    // zero.
    outcome.DefaultRoles = list.count == 0;
}

bool TLoginExchange::Logout(TSocketClientTool &channel, qint32 loginNumber, int budgetMs)
{
    // One deadline covers the lock wait, any reconnect and the exchange itself.
    const QDeadlineTimer deadline(budgetMs);
    // Taken before any cancel, which may drop the connection; a channel not connected at this
    // point gets no logout.
    const bool wasConnected = channel.IsConnected();
    QRecursiveMutex &mutex = channel.ExchangeMutex();
    // A quarter of the budget is given to a running exchange: a budget of 2000 ms waits 500 ms.
    if (!mutex.tryLock(budgetMs / 4)) {
        // A download or heartbeat holds the connection: end it, then log out on a fresh one.
        channel.Cancel();
        // The second wait gets what is left of the budget, never less than zero.
        if (!mutex.tryLock(int(qMax<qint64>(0, deadline.remainingTime())))) {
            Log(channel.Name() + QStringLiteral("通道>>退出登录:通道忙,未发送"), LogServerIo);
            return false;
        }
        // The cancel is cleared only once the lock is held, so the logout exchange itself is not
        // cancelled.
        channel.ClearCancel();
    }
    // adopt_lock takes over the lock won by tryLock, so it is released on every return below.
    std::unique_lock<QRecursiveMutex> held(mutex, std::adopt_lock);
    bool replied = false;
    // Reconnects only when the channel was connected at the start but has dropped, e.g. through
    // the cancel; the time given is never below 1 ms.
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

bool TLoginExchange::LogoutOnce(qint32 loginNumber, int budgetMs)
{
    // The same budgetMs applies to the lock wait and again to Open.
    ChannelExchange lock(m_channel, budgetMs);
    bool replied = false;
    if (m_channel.Open(budgetMs) && SendCode(m_channel, CmdLogout) && SendInt32(m_channel, loginNumber)) {
        char bytes[2] = {};
        replied = m_channel.Receive(bytes, 2) == 2; // content not interpreted
    }
    m_channel.Close();
    return replied;
}

QString LoginNoReplyText()
{
    return QStringLiteral("服务器没有应答,登录不成功!");
}

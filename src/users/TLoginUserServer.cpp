/*
 * Talks to the server about the station's users and roles over one channel that opens on its first
 * exchange. Each request holds a ChannelExchange for the whole call, writes a command code and its
 * fields, then reads records, a count or an acknowledgement marker. TRoleSaver runs a list of
 * SaveRole calls on a worker. It shares the server through a shared_ptr and shares a TRun whose
 * pauses a cancel cuts short.
 */
#include "users/TLoginUserServer.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "platform/ServerTask.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

TLoginUserServer::TLoginUserServer()
{
    m_channel.SetName(QStringLiteral("用户"));
    m_channel.Setup(ServerHost(), ServerPort());
    m_channel.OpenOnFirstExchange();
}

TLoginUserServer::~TLoginUserServer()
{
    m_channel.Close();
}

qint32 TLoginUserServer::GetUserCount(const QString &stationId)
{
    ChannelExchange exchange(m_channel);
    if (!SendCode(m_channel, CmdUserCount) || !SendId10(m_channel, stationId))
        return 0;
    return ReceiveInt32(m_channel, 0);
}

int TLoginUserServer::GetUserList(const QString &stationId, qint32 count)
{
    // Cleared before anything is sent, so a failed request leaves an empty list rather than the
    // previous one.
    m_users.clear();
    ChannelExchange exchange(m_channel);
    if (!SendCode(m_channel, CmdListUsers) || !SendId10(m_channel, stationId))
        return 0;
    // A count of 0 or less still sends the request but reads no records.
    for (qint32 i = 0; i < count; ++i) {
        STLoginUser user{};
        if (!ReceiveValue(m_channel, user))
            break;
        m_users.push_back(user);
    }
    return int(m_users.size());
}

int TLoginUserServer::LoadUsers(const QString &stationId)
{
    // The count comes from its own exchange first; a count of 3 with only 2 records arriving
    // returns 2.
    return GetUserList(stationId, GetUserCount(stationId));
}

bool TLoginUserServer::AddUser(const STLoginUser &user)
{
    STLoginUser outgoing = user;
    outgoing.dataId = -1;
    ChannelExchange exchange(m_channel);
    return SendCode(m_channel, CmdAddUser) && SendRecord(m_channel, outgoing) &&
           ReceiveMarker(m_channel, AckKind::LowerOk);
}

bool TLoginUserServer::DeleteUser(qint32 dataId)
{
    ChannelExchange exchange(m_channel);
    return SendCode(m_channel, CmdDeleteUser) && SendInt32(m_channel, dataId) &&
           ReceiveMarker(m_channel, AckKind::LowerOk);
}

bool TLoginUserServer::UpdateUser(const STLoginUser &user)
{
    ChannelExchange exchange(m_channel);
    return SendCode(m_channel, CmdUpdateUser) && SendRecord(m_channel, user) &&
           ReceiveMarker(m_channel, AckKind::LowerOk);
}

bool TLoginUserServer::SaveRole(const STRoleManage &role)
{
    ChannelExchange exchange(m_channel);
    return SendCode(m_channel, CmdSaveRole) && SendRecord(m_channel, role);
}

bool TLoginUserServer::IsRoleUsable(const QString &stationId, qint32 roleNumber)
{
    // No request goes out for roles 0 and 1, so the channel is not touched for them.
    if (roleNumber == 0 || roleNumber == 1)
        return true;
    ChannelExchange exchange(m_channel);
    return SendCode(m_channel, CmdRoleUsable) && SendId10(m_channel, stationId) && SendInt32(m_channel, roleNumber) &&
           ReceiveMarker(m_channel, AckKind::UpperOk);
}

// The pause between two roles, shared by the saver and its worker; Hurry() ends every pause to come.
struct TRoleSaver::TRun
{
    std::mutex mutex;
    std::condition_variable changed;
    bool hurry = false;

    void Hurry()
    {
        std::lock_guard lock(mutex);
        hurry = true;
        changed.notify_all();
    }
    void Pause(int ms)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so once hurry is set every later Pause returns
        // at once instead of waiting ms.
        changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return hurry; });
    }
};

TRoleSaver::TRoleSaver(std::shared_ptr<TLoginUserServer> server, QObject *parent)
    : QObject(parent), m_server(std::move(server))
{}

TRoleSaver::~TRoleSaver() = default;

bool TRoleSaver::Start(std::vector<STRoleManage> roles, int pauseMs)
{
    if (m_running)
        return false;
    m_running = true;
    auto run = std::make_shared<TRun>();
    // The worker holds its own owners of the server and of run, so both outlive the saver if it is
    // destroyed mid-run.
    std::shared_ptr<TLoginUserServer> server = m_server;
    RunServerTask<bool>(
        this,
        [server, run, roles = std::move(roles), pauseMs](TaskCancel &cancel) {
            // On cancel the pauses end at once. A channel that is not yet connected is cancelled
            // straight away, while a connected one keeps sending the remaining roles.
            cancel.OnCancel([server, run] {
                run->Hurry();
                if (!server->Channel().IsConnected())
                    server->Channel().Cancel();
            });
            bool ok = true;
            for (const STRoleManage &role : roles) {
                if (!server->SaveRole(role)) {
                    ok = false;
                    break;
                }
                // The pause follows every role, the last included: 5 roles at 200 ms take at least
                // a second before Finished.
                run->Pause(pauseMs);
            }
            // The window is gone: nothing more will use the connection.
            if (cancel.IsCancelled())
                server->Channel().Cancel();
            return ok;
        },
        [this](bool ok) {
            // m_running is cleared before the signal, so a Finished slot may start the next run.
            m_running = false;
            emit Finished(ok);
        },
        TaskOptions{{}, QStringLiteral("角色保存")});
    return true;
}

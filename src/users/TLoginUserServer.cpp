#include "users/TLoginUserServer.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"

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
    m_users.clear();
    ChannelExchange exchange(m_channel);
    if (!SendCode(m_channel, CmdListUsers) || !SendId10(m_channel, stationId))
        return 0;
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
    if (roleNumber == 0 || roleNumber == 1)
        return true;
    ChannelExchange exchange(m_channel);
    return SendCode(m_channel, CmdRoleUsable) && SendId10(m_channel, stationId) && SendInt32(m_channel, roleNumber) &&
           ReceiveMarker(m_channel, AckKind::UpperOk);
}

TRoleSaver::TRoleSaver(TLoginUserServer &server, QObject *parent) : QObject(parent), m_server(server)
{
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &TRoleSaver::SendNext);
}

TRoleSaver::~TRoleSaver()
{
    // Roles the user already saved must not be dropped because the window closed first; nobody is
    // left to hear the outcome.
    if (m_running)
        SendRest();
}

bool TRoleSaver::Start(std::vector<STRoleManage> roles, int pauseMs)
{
    if (m_running)
        return false;
    m_roles = std::move(roles);
    m_next = 0;
    m_running = true;
    m_pause.setInterval(pauseMs);
    SendNext();
    return true;
}

void TRoleSaver::SendNext()
{
    if (!m_running)
        return;
    if (m_next >= m_roles.size()) {
        End(true);
        return;
    }
    if (!m_server.SaveRole(m_roles[m_next])) {
        End(false);
        return;
    }
    ++m_next;
    m_pause.start();
}

bool TRoleSaver::SendRest()
{
    m_pause.stop();
    bool ok = true;
    for (; m_next < m_roles.size() && ok; ++m_next)
        ok = m_server.SaveRole(m_roles[m_next]);
    return ok;
}

void TRoleSaver::FinishNow()
{
    if (m_running)
        End(SendRest());
}

void TRoleSaver::End(bool ok)
{
    m_pause.stop();
    m_running = false;
    m_roles.clear();
    m_next = 0;
    emit Finished(ok);
}

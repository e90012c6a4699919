#pragma once
// The station's users (9815-9819) and the saving of its roles (9851, 9852). The connection opens on
// construction; the users read last are kept until the next load.
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

class TLoginUserServer
{
public:
    TLoginUserServer();
    ~TLoginUserServer();
    TLoginUserServer(const TLoginUserServer &) = delete;
    TLoginUserServer &operator=(const TLoginUserServer &) = delete;

    // 9815: the number of users; 0 when nothing was read.
    qint32 GetUserCount(const QString &stationId);
    // 9816: replaces the stored users with up to count records; a record that does not arrive ends
    // the list. Returns how many arrived.
    int GetUserList(const QString &stationId, qint32 count);
    // 9815, then 9816 with its count.
    int LoadUsers(const QString &stationId);
    const std::vector<STLoginUser> &Users() const { return m_users; }

    // True when the server answered "ok". AddUser sends data ID -1 whatever the record holds.
    bool AddUser(const STLoginUser &user);
    bool DeleteUser(qint32 dataId);
    bool UpdateUser(const STLoginUser &user);
    // 9851 without reply: true when the request went out.
    bool SaveRole(const STRoleManage &role);
    // Roles 0 and 1 are always usable; others when 9852 answers "OK".
    bool IsRoleUsable(const QString &stationId, qint32 roleNumber);

    TSocketClientTool &Channel() { return m_channel; }

private:
    TSocketClientTool m_channel;
    std::vector<STLoginUser> m_users;
};

// Sends a set of roles one by one (9851) with a pause after each, from the event loop, so the window
// keeps painting and answering while the server takes them in. Finished(ok) comes after the last
// pause, or at once when a send failed (the rest is not sent).
class TRoleSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int PauseMs = 200;

    TRoleSaver(TLoginUserServer &server, QObject *parent = nullptr);
    ~TRoleSaver() override;

    // Ignored while a run is going on; returns whether the run started.
    bool Start(std::vector<STRoleManage> roles, int pauseMs = PauseMs);
    bool Running() const { return m_running; }
    // Sends what is left without pausing and reports. Destroying a running saver does the same, silently.
    void FinishNow();

signals:
    void Finished(bool ok);

private:
    void SendNext();
    bool SendRest();
    void End(bool ok);

    TLoginUserServer &m_server;
    std::vector<STRoleManage> m_roles;
    size_t m_next = 0;
    bool m_running = false;
    QTimer m_pause;
};

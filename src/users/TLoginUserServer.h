#pragma once
// The station's users (9815-9819) and the saving of its roles (9851, 9852). The connection opens with the
// first exchange (on the worker that runs it); the users read last are kept until the next load.
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <QObject>
#include <QString>
#include <memory>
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

// Sends a set of roles one by one (9851) with a pause after each, on a worker, so the window keeps
// painting and answering while the server takes them in. Finished(ok) comes after the last pause, or as
// soon as a send failed (the rest is not sent). Destroying a running saver cuts the pauses short: roles
// the user already saved still go out on a connection that is up, then it closes; a connection not yet
// made is dropped at once. Nobody is left to hear the outcome then.
class TRoleSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int PauseMs = 200;

    explicit TRoleSaver(std::shared_ptr<TLoginUserServer> server, QObject *parent = nullptr);
    ~TRoleSaver() override;

    // Ignored while a run is going on; returns whether the run started.
    bool Start(std::vector<STRoleManage> roles, int pauseMs = PauseMs);
    bool Running() const { return m_running; }

    struct TRun;

signals:
    void Finished(bool ok);

private:
    std::shared_ptr<TLoginUserServer> m_server;
    bool m_running = false;
};

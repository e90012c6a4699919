#pragma once
// The login's exchanges with the server: station name (9849), login (9811) and the station's roles
// (9850) on the same connection, and the logout (9848) on each data channel. Each call opens its own
// connection and closes it again; calls may run on a worker thread. Nothing here touches LoginInfo or
// the role manager: the window applies an outcome on the GUI thread with ApplyLoginOutcome
// (users/LoginRoles.h).
#include "net/Records.h"
#include "net/TSocketClientTool.h"
#include "session/Session.h"

#include <QString>
#include <vector>

enum class TLoginStatus {
    Accepted,
    Refused,         // the reply's first field read "!ok"
    AlreadyLoggedIn, // login number -100
    NoReply,         // the reply did not arrive whole (time-out, connection lost, server unreachable)
};

struct TLoginOutcome
{
    TLoginStatus Status = TLoginStatus::NoReply;
    TLoginInfo Info;                 // filled when the reply arrived and was no refusal
    std::vector<STRoleManage> Roles; // as received, in order
    bool DefaultRoles = false;       // the server sent no role: the five defaults apply
};

class TLoginExchange
{
public:
    TLoginExchange(const QString &host, quint16 port, int timeoutMs = 15000);

    // 9849: the station's name, up to its first zero byte; empty when nothing arrived.
    QString QueryStationName(const QString &stationId);
    // 9811, then on acceptance 9850 on the same connection.
    TLoginOutcome Login(const QString &stationId, const QString &userName, const QString &password);
    // From any thread: wakes a running exchange, which then ends as if nothing had arrived.
    void Abort();

    // 9848 with the login number, then the 2-byte reply (not interpreted), all within budgetMs on a
    // channel of the login: a running exchange gets a short while to end, then it is cancelled and the
    // logout goes over a fresh connection (only when the channel was connected). The channel is closed
    // afterwards. True when the reply came.
    static bool Logout(TSocketClientTool &channel, qint32 loginNumber, int budgetMs);
    // 9848 with the login number on this exchange's own fresh connection, all within budgetMs (an exit
    // before any data channel exists). True when the reply came.
    bool LogoutOnce(qint32 loginNumber, int budgetMs);

private:
    void ReceiveRoles(const QString &stationId, TLoginOutcome &outcome);

    TSocketClientTool m_channel;
};

// The texts the login window shows for an outcome that is not an acceptance.
QString LoginNoReplyText();

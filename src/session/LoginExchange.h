#pragma once
// The login window's exchanges with the server: station name (9849), login (9811) and the station's
// roles (9850) on the same connection. Each call opens its own connection and closes it again; calls
// may run on a worker thread. Nothing here touches LoginInfo or the role manager: the window applies
// an outcome on the GUI thread with ApplyLoginOutcome.
#include "net/Records.h"
#include "net/TSocketClientTool.h"
#include "session/Session.h"

#include <QString>
#include <vector>

class TRoleManage;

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

private:
    void ReceiveRoles(const QString &stationId, TLoginOutcome &outcome);

    TSocketClientTool m_channel;
};

// LoginInfo and the role manager from an outcome, in the login's order: records (or the defaults),
// current role, sort, current user. Refused and NoReply change nothing; AlreadyLoggedIn fills LoginInfo
// only.
void ApplyLoginOutcome(const TLoginOutcome &outcome, TLoginInfo &info, TRoleManage &roles);

// The texts the login window shows for an outcome that is not an acceptance.
QString LoginNoReplyText();

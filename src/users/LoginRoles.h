#pragma once
// The role manager's side of a login.
#include "session/LoginExchange.h"
#include "users/TRoleManage.h"

// LoginInfo and the role manager from an outcome, in the login's order: records (or the defaults),
// current role, sort, current user. Refused and NoReply change nothing; AlreadyLoggedIn fills LoginInfo
// only.
void ApplyLoginOutcome(const TLoginOutcome &outcome, TLoginInfo &info, TRoleManage &roles);

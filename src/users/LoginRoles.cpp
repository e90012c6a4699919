/*
 * Copies a login outcome into LoginInfo and, only when the login was accepted, rebuilds the role
 * manager from Clear() onwards, so roles from an earlier login never mix with the new ones.
 */
#include "users/LoginRoles.h"

void ApplyLoginOutcome(const TLoginOutcome &outcome, TLoginInfo &info, TRoleManage &roles)
{
    if (outcome.Status == TLoginStatus::Refused || outcome.Status == TLoginStatus::NoReply)
        return;
    info = outcome.Info;
    if (outcome.Status != TLoginStatus::Accepted)
        return;
    roles.Clear();
    if (outcome.DefaultRoles)
        roles.AddDefaultRoles(outcome.Info.StationId);
    for (const STRoleManage &record : outcome.Roles)
        roles.AddRole(record);
    roles.SetCurrentRole(outcome.Info.RoleNumber);
    roles.SortRoles();
    roles.SetCurrentUser(outcome.Info.UserName);
}

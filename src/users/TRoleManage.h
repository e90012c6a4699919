#pragma once
// The station's roles and the permission check. One instance for the whole run (RoleManage()); filled at
// login, edited in place by the role editor. Used on the GUI thread only.
#include "net/Records.h"

#include <QString>
#include <QStringList>
#include <vector>

class TRoleManage
{
public:
    void AddRole(const STRoleManage &record);
    void SetCurrentRole(qint32 number) { m_currentRole = number; }
    void SetCurrentUser(const QString &user) { m_currentUser = user; }
    void SortRoles();
    void AddDefaultRoles(const QString &stationId);
    // Drops every role and the current role/user; a new login starts from here.
    void Clear();

    bool HasPermission(int code) const;
    QString DenialText();
    QString LastDenialText() const { return m_denialText; }

    qint32 CurrentRole() const { return m_currentRole; }
    QString CurrentUser() const { return m_currentUser; }
    QString CurrentRoleName() const;
    QString RoleName(qint32 number) const;
    int RoleNumberOf(const QString &name) const;
    bool RoleHasPermission(int index, int code) const;
    QString RoleRemark(int index) const;
    void RenameRole(int index, const QString &name);
    void UpdateRole(const STRoleManage &record);
    QStringList RoleNameList();

    int Count() const { return static_cast<int>(m_roles.size()); }
    const STRoleManage &Role(int index) const { return m_roles.at(static_cast<size_t>(index)); }
    STRoleManage &Role(int index) { return m_roles.at(static_cast<size_t>(index)); }

    // Whether a permission list such as "1,,3," holds code: pieces are compared as whole numbers.
    static bool PermissionListHolds(const char *list, size_t size, int code);

private:
    bool ValidIndex(int index) const { return index >= 0 && index < Count(); }

    std::vector<STRoleManage> m_roles;
    qint32 m_currentRole = 0;
    QString m_currentUser;
    QString m_denialText;
    QStringList m_nameList;
};

// The process-wide role manager.
TRoleManage &RoleManage();

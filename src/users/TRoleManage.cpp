/*
 * Keeps the station's role records in a vector and answers permission questions for the current
 * role by parsing each role's comma-separated permission text. Login fills it through Clear,
 * AddDefaultRoles/AddRole, SetCurrentRole and SortRoles. The role editor then reads and changes
 * records by list index, while permission checks look roles up by role number. The denial text and
 * the name list are kept in members as they are built.
 */
#include "users/TRoleManage.h"

#include "net/WireText.h"

#include <algorithm>

namespace {
// Every permission code the editor offers; default roles 0 and 1 get them all, the spare roles
// none.
const QString AllCodes = QStringLiteral("1,2,3,4,5,6,7,8,100,101,102,103,104,105,106,107,108,109,110");
constexpr int MaxPieces = 100;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading-integer rule: blanks, optional sign, digits up to the first non-digit; no digits gives 0.
// Values beyond the int range match no code.
qint64 LeadingInteger(const char *p, const char *end)
{
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    qint64 value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Stops at 2^40, well before qint64 could overflow, and answers -1.
        if (value > (qint64(1) << 40))
            return -1;
        ++p;
    }
    return negative ? -value : value;
}
} // namespace

bool TRoleManage::PermissionListHolds(const char *list, size_t size, int code)
{
    const char *p = list;
    const char *end = list + size;
    // Only the text before the first NUL counts; a field filled to its size without one is read to
    // its end.
    const char *zero = std::find(p, end, '\0');
    end = zero;
    int pieces = 0;
    // Runs of commas are skipped, so empty pieces never count, and at most 100 pieces are read.
    // For "1,,3," and code 3, piece "1" gives 1, the commas are skipped and piece "3" matches.
    // Code 3 does not match "13", and a piece without digits such as "x" reads as 0.
    while (p < end && pieces < MaxPieces) {
        while (p < end && *p == ',')
            ++p;
        if (p == end)
            break;
        const char *pieceEnd = std::find(p, end, ',');
        ++pieces;
        if (LeadingInteger(p, pieceEnd) == code)
            return true;
        p = pieceEnd;
    }
    return false;
}

void TRoleManage::AddRole(const STRoleManage &record)
{
    m_roles.push_back(record);
}

void TRoleManage::SortRoles()
{
    // Stable, so records sharing a role number keep their added order; RoleName and UpdateRole
    // then take the first of them.
    std::stable_sort(m_roles.begin(), m_roles.end(),
                     [](const STRoleManage &a, const STRoleManage &b) { return a.roleNumber < b.roleNumber; });
}

void TRoleManage::AddDefaultRoles(const QString &stationId)
{
    struct Default
    {
        qint32 number;
        QString name;
        QString permissions;
        QString remark;
    };
    const QString none = QStringLiteral("无");
    const Default defaults[] = {
        {0, QStringLiteral("站点负责人"), AllCodes, QStringLiteral("\"站点负责人\"为系统保留权限类型,不能修改和删除")},
        {1, QStringLiteral("操作员"), AllCodes, none},
        {2, QStringLiteral("备用角色1"), {}, none},
        {3, QStringLiteral("备用角色2"), {}, none},
        {4, QStringLiteral("备用角色3"), {}, none},
    };
    for (const Default &d : defaults) {
        STRoleManage r{};
        r.recordId = 0;
        SetText(r.roleName, d.name);
        r.roleNumber = d.number;
        SetText(r.permissions, d.permissions);
        SetText(r.stationId, stationId);
        SetText(r.remark, d.remark);
        m_roles.push_back(r);
    }
}

void TRoleManage::Clear()
{
    m_roles.clear();
    m_currentRole = 0;
    m_currentUser.clear();
    m_denialText.clear();
    m_nameList.clear();
}

bool TRoleManage::HasPermission(int code) const
{
    // Every record with the current number is checked, so if two share it, a code held by either
    // counts.
    for (const STRoleManage &r : m_roles) {
        if (r.roleNumber != m_currentRole)
            continue;
        if (PermissionListHolds(r.permissions, sizeof r.permissions, code))
            return true;
    }
    return false;
}

QString TRoleManage::DenialText()
{
    // Kept in m_denialText for LastDenialText; an unknown current role leaves the name between the
    // brackets empty.
    m_denialText =
        QStringLiteral("对不起!您是:『") + CurrentRoleName() + QStringLiteral("』不具备此权限,不能进行此操作!");
    return m_denialText;
}

QString TRoleManage::CurrentRoleName() const
{
    return RoleName(m_currentRole);
}

QString TRoleManage::RoleName(qint32 number) const
{
    for (const STRoleManage &r : m_roles) {
        if (r.roleNumber == number)
            return GetText(r.roleName);
    }
    return {};
}

int TRoleManage::RoleNumberOf(const QString &name) const
{
    for (const STRoleManage &r : m_roles) {
        // Only the stored name is trimmed; the argument is compared as given. No match gives -1.
        if (GetText(r.roleName).trimmed() == name)
            return r.roleNumber;
    }
    return -1;
}

bool TRoleManage::RoleHasPermission(int index, int code) const
{
    // index is a position in the sorted list, not a role number.
    if (!ValidIndex(index))
        return false;
    const STRoleManage &r = Role(index);
    return PermissionListHolds(r.permissions, sizeof r.permissions, code);
}

QString TRoleManage::RoleRemark(int index) const
{
    return ValidIndex(index) ? GetText(Role(index).remark) : QString();
}

void TRoleManage::RenameRole(int index, const QString &name)
{
    if (ValidIndex(index))
        SetText(Role(index).roleName, name);
}

void TRoleManage::UpdateRole(const STRoleManage &record)
{
    // Copies only name, permissions and remark into the first record with this role number; its
    // record ID and station ID stay, and an unknown number changes nothing.
    for (STRoleManage &r : m_roles) {
        if (r.roleNumber != record.roleNumber)
            continue;
        std::copy(std::begin(record.roleName), std::end(record.roleName), std::begin(r.roleName));
        std::copy(std::begin(record.permissions), std::end(record.permissions), std::begin(r.permissions));
        std::copy(std::begin(record.remark), std::end(record.remark), std::begin(r.remark));
        return;
    }
}

QStringList TRoleManage::RoleNameList()
{
    m_nameList.clear();
    for (const STRoleManage &r : m_roles)
        m_nameList << QString::number(r.roleNumber) + QLatin1Char('=') + GetText(r.roleName);
    return m_nameList;
}

TRoleManage &RoleManage()
{
    static TRoleManage manager;
    return manager;
}

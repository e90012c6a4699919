/*
 * Validates the user form and builds the user management window's texts from plain values and
 * stored user records. CheckUserFields walks a fixed table of field rules, the duplicate and
 * manager checks scan the stored records, and the caption and permission-list helpers only join
 * strings.
 */
#include "users/UserRules.h"

#include "net/WireText.h"

namespace {
// Blanks, optional sign, digits up to the first non-digit; no digits gives 0.
qint64 LeadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        // Only ASCII digits count, so a full-width digit ends the number; " +101x" reads as 101.
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > (qint64(1) << 40))
            return -1;
    }
    return negative ? -value : value;
}
} // namespace

QString CheckUserFields(const TUserFields &f)
{
    struct Check
    {
        const QString &text;
        bool mustHave;
        int maxBytes;
        QString empty;
        QString tooLong;
        QString notPhone = {}; // set for the phone: only a phone number's characters
    };
    // Fields are checked in this order, and each one for emptiness first, then length, then phone
    // characters, so only the first failure is reported. A user ID of five Chinese characters is
    // 10 GBK bytes, more than 9, and gives the ID's too-long message.
    const Check checks[] = {
        {f.UserId, true, 9, QStringLiteral("用户ID不能为空,请重新输入"), QStringLiteral("用户ID超出长度,最多9个字符")},
        {f.UserName, true, 9, QStringLiteral("用户名不能为空,请重新输入"),
         QStringLiteral("用户名超出长度,最多9个字符")},
        {f.Password, true, 9, QStringLiteral("用户密码不能为空,请重新输入"),
         QStringLiteral("用户密码超出长度,最多9个字符")},
        {f.Phone,
         false,
         14,
         {},
         QStringLiteral("电话超出长度,最多14个字符"),
         QStringLiteral("电话只能填数字,请重新输入")},
        {f.Remark, false, 99, {}, QStringLiteral("备注超出长度,最多99个字符")},
    };
    for (const Check &c : checks) {
        if (c.mustHave && c.text.isEmpty())
            return c.empty;
        if (GbkByteLength(c.text) > c.maxBytes)
            return c.tooLong;
        if (!c.notPhone.isEmpty() && !IsPhoneText(c.text))
            return c.notPhone;
    }
    return {};
}

bool IsPhoneText(const QString &text)
{
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Each character is checked on its own, so "(010) 1234-5678" passes and any letter fails.
        if (!digit && !QStringLiteral("-+ ()").contains(c))
            return false;
    }
    return true;
}

QString DuplicateUserText(const std::vector<STLoginUser> &stored, qint32 exceptDataId, const QString &userId,
                          const QString &userName)
{
    const QString id = userId.trimmed();
    const QString name = userName.trimmed();
    for (const STLoginUser &u : stored) {
        // Skips the record being edited, so saving it unchanged is no duplicate; within each
        // record the ID is tested before the name.
        if (u.dataId == exceptDataId)
            continue;
        if (GetTrimmed(u.userId) == id)
            return QStringLiteral("用户ID:") + id + QStringLiteral("已存在,请重新输入");
        if (GetTrimmed(u.userName) == name)
            return QStringLiteral("用户名:") + name + QStringLiteral("已存在,请重新输入");
    }
    return {};
}

bool IsStationManagerUserId(const QString &userId)
{
    // So "101", "0101" and " +101abc" all name the station manager.
    return LeadingInteger(userId) == 101;
}

bool WouldAddSecondManager(const std::vector<STLoginUser> &stored, const QString &userId, const QString &userName)
{
    for (const STLoginUser &u : stored) {
        // Only the stored values are trimmed. A stored role 0 user that matches either the ID or
        // the name is taken as the same user.
        if (u.roleNumber == 0 && GetTrimmed(u.userId) != userId && GetTrimmed(u.userName) != userName)
            return true;
    }
    return false;
}

QString PermissionListText(const QList<int> &tickedCodes)
{
    QString list;
    for (int code : tickedCodes)
        list += QString::number(code) + QLatin1Char(',');
    return list;
}

QString UserManageCaption(const QString &stationName, const QString &stationId, const QString &userName,
                          const QString &roleName)
{
    return stationName + QStringLiteral("用户管理(砂浆站点ID:") + stationId + QStringLiteral(" 当前用户名:") +
           userName + QStringLiteral(" 角色:") + roleName + QLatin1Char(')');
}

QString UserGroupCaption(qint32 dataId)
{
    const QString id = dataId == -1 ? QStringLiteral("未选择") : QString::number(dataId);
    return QStringLiteral("用户信息[") + id + QStringLiteral("]:(每个用户:用户ID和用户名须同时唯一)");
}

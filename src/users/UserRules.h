#pragma once
// The user form's checks and the texts the user management window builds; no widgets here.
#include "net/Records.h"

#include <QList>
#include <QString>
#include <vector>

// The station manager's user ID.
inline const QString StationManagerUserId = QStringLiteral("101");

struct TUserFields
{
    QString UserId;
    QString UserName;
    QString Password; // as the field shows it (may be the mask)
    QString Phone;
    QString Remark;
};

// The message of the first failed length check (GBK bytes), empty when all pass.
QString CheckUserFields(const TUserFields &fields);

// A phone number: digits, with "-", "+", blanks and brackets between them; empty passes.
bool IsPhoneText(const QString &text);

// The message when a stored user other than the one with exceptDataId has this user ID or user name
// (blanks around either ignored); empty when both are free. The server refuses such a save.
QString DuplicateUserText(const std::vector<STLoginUser> &stored, qint32 exceptDataId, const QString &userId,
                          const QString &userName);

// Leading-integer rule of the user ID: the station manager's user is the one whose ID reads as 101.
bool IsStationManagerUserId(const QString &userId);

// Whether saving a user of role 0 with this ID and name would make a second station manager: a stored
// role 0 user differs from it in both ID and name.
bool WouldAddSecondManager(const std::vector<STLoginUser> &stored, const QString &userId, const QString &userName);

// A permission list as the role editor saves it: every ticked code followed by ",".
QString PermissionListText(const QList<int> &tickedCodes);

// The window caption while loading.
QString UserManageCaption(const QString &stationName, const QString &stationId, const QString &userName,
                          const QString &roleName);

// The entry group's caption: "未选择" when dataId is -1.
QString UserGroupCaption(qint32 dataId);

// The password field's mask; a field text holding "*" is never taken as a password.
inline const QString PasswordMask = QStringLiteral("******");
inline bool IsMaskedPassword(const QString &text)
{
    return text.contains(QLatin1Char('*'));
}

/*
 * Length and number checks for the site and tank windows, measured in GBK bytes. Each rules list
 * pairs a text with the byte length at which it is refused and the message to show. FirstTooLong
 * walks such a list in order and reports only the first failure, so the order of a list decides
 * which message the user sees.
 */
#include "sites/SiteLimits.h"

#include "net/WireText.h"

#include <limits>

int FirstTooLong(const QList<STByteRule> &rules)
{
    for (int i = 0; i < rules.size(); ++i) {
        // Refused from RefuseAt on: with RefuseAt 21 a 20-byte name (10 Chinese characters) passes
        // and a 21-byte one fails.
        if (GbkByteLength(rules.at(i).Text) >= rules.at(i).RefuseAt)
            return i;
    }
    return -1;
}

bool TypingRefused(const QString &current, int refuseAt)
{
    return GbkByteLength(current) >= refuseAt;
}

std::optional<qint32> WholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // One leading sign is skipped; a sign alone, as in "+", is not a number.
    qsizetype i = t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+') ? 1 : 0;
    if (i == t.size())
        return std::nullopt;
    for (qsizetype j = i; j < t.size(); ++j) {
        if (t.at(j) < QLatin1Char('0') || t.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // Only digits remain here, so toLongLong can fail only on overflow; "3000000000" parses but
    // lies above int32 and is refused.
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(v);
}

QList<STByteRule> SiteDetailsRules(const QString &name, const QString &manager, const QString &phone,
                                   const QString &remark)
{
    // A text of exactly its field's size still fits: the field then goes without terminator.
    return {
        {name.trimmed(), SiteFieldLimit::Name + 1,
         QStringLiteral("工地名称太长,不能超过20个字符(1个汉字相当于2个字符)")},
        {manager.trimmed(), SiteFieldLimit::Manager + 1,
         QStringLiteral("工地负责人太长,不能超过10个字符(1个汉字相当于2个字符)")},
        {phone.trimmed(), SiteFieldLimit::Phone + 1, QStringLiteral("电话号码太长,不能超过15个数字")},
        {remark.trimmed(), SiteFieldLimit::Remark + 1,
         QStringLiteral("备注文字太长,不能超过100个字符(汉字相当于2个字符)")},
    };
}

QList<STByteRule> NewSiteRules(const QString &name, const QString &manager, const QString &phone, const QString &remark)
{
    // Here the name is checked as entered and RefuseAt equals the field size, so a name keeps at
    // most 19 bytes.
    return {
        {name, 20, QStringLiteral("工地名称长度不能超过20个字符!(1个汉字相当于2个字符)")},
        {manager.trimmed(), 10, QStringLiteral("工地负责人长度不能超过10个字符!(1个汉字相当于2个字符)")},
        {phone.trimmed(), 15, QStringLiteral("电话号码长度不能超过15个字符!")},
        {remark.trimmed(), 100, QStringLiteral("备注长度不能超过100个字符!(1个汉字相当于2个字符)")},
    };
}

QList<STByteRule> TankDetailsRules(const QString &tankName, const QString &material, const QString &materialGrade,
                                   const QString &remark, const QString &sim)
{
    return {
        {tankName, 20, QStringLiteral("砂浆罐名称太长,不能超过20个字符(1个汉字相当于2个字符)")},
        {material, 20, QStringLiteral("物料名称太长,不能超过20个字符(1个汉字相当于2个字符)")},
        {materialGrade, 20, QStringLiteral("规格太长,不能超过20个字符(1个汉字相当于2个字符)")},
        {remark, 100, QStringLiteral("备注文字太长,不能超过100个字符(汉字相当于2个字符)")},
        // 25 bytes although the line speaks of 20 digits.
        {sim, 25, QStringLiteral("物联网卡号过长,不能超过20个数字")},
    };
}

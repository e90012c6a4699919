#pragma once
// Length rules of the site and tank windows. Lengths are GBK bytes: a Chinese character counts 2.
#include <QList>
#include <QString>
#include <optional>

// One text and the byte length from which it is refused, with the line that says so.
struct STByteRule
{
    QString Text;
    int RefuseAt = 0;
    QString Message;
};

// The first rule whose text is RefuseAt bytes or longer; -1 when every text fits.
int FirstTooLong(const QList<STByteRule> &rules);

// A key press that adds text is refused once the field holds refuseAt bytes (backspace always passes).
bool TypingRefused(const QString &current, int refuseAt);

// A whole number in int32 range, blanks around it allowed; nullopt for anything else ("", "12.5", "abc").
std::optional<qint32> WholeNumber(const QString &text);

// Site details ("工地详情"): the typing limits and the rules checked before a save.
namespace SiteFieldLimit {
inline constexpr int Name = 20;
inline constexpr int Manager = 10;
inline constexpr int Phone = 15;
inline constexpr int Remark = 100;
} // namespace SiteFieldLimit

QList<STByteRule> SiteDetailsRules(const QString &name, const QString &manager, const QString &phone,
                                   const QString &remark);
// Site creation: the name must leave room for its terminating zero, and so must the others.
QList<STByteRule> NewSiteRules(const QString &name, const QString &manager, const QString &phone,
                               const QString &remark);
// Tank details, in the order they are checked.
QList<STByteRule> TankDetailsRules(const QString &tankName, const QString &material, const QString &materialGrade,
                                   const QString &remark, const QString &sim);

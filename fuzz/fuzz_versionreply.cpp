// The version handler's reply: any body must parse to the four texts or leave the held ones alone, and
// what is read from it (version number, update time, description lines) must stay bounded.
#include "FuzzTarget.h"

#include "update/TUpdateSoftware.h"

#include <cmath>
#include <cstring>

VELK_FUZZ_TARGET(versionreply)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    TUpdateSoftware update(QStringLiteral("127.0.0.1"), 1);
    update.SetReply(QByteArrayLiteral(R"({"AppVer":"1.0","AppUrl":"u","AppDescript":"d","UpdateTime":"t"})"));
    VELK_FUZZ_CHECK(update.ParseVersionInfo());
    const TVersionInfo before = update.Info();
    update.SetReply(reply);
    const bool parsed = update.ParseVersionInfo();
    const TVersionInfo after = update.Info();
    if (!parsed)
        VELK_FUZZ_CHECK(after.AppVer == before.AppVer && after.AppUrl == before.AppUrl &&
                        after.AppDescript == before.AppDescript && after.UpdateTime == before.UpdateTime);
    // Every text came out of the reply.
    const qsizetype bound = reply.size() + 32;
    VELK_FUZZ_CHECK(after.AppVer.size() <= bound && after.AppUrl.size() <= bound && after.AppDescript.size() <= bound);
    // The parser takes numbers up to 2,000,000 in size, as thousandths.
    const int server = TUpdateSoftware::ServerVersionNumber(after.AppVer);
    VELK_FUZZ_CHECK(server >= -2000000000 && server <= 2000000000);
    bool isNumber = false;
    const double asNumber = after.AppVer.trimmed().toDouble(&isNumber);
    if (!isNumber || !(std::fabs(asNumber) <= 2.0e6))
        VELK_FUZZ_CHECK(server == 0);
    else
        VELK_FUZZ_CHECK(std::fabs(server - asNumber * 1000.0) < 1.0);
    // "a.b" with two digits after the point is a * 1000 + b * 10, whatever binary value the text has.
    if (size >= 4) {
        quint32 raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        const int major = int(raw % 2000000u);
        const int minor = int((raw / 2000000u) % 100u);
        const bool negative = (data[0] & 0x80) != 0;
        const QString text = QStringLiteral("%1%2.%3")
                                 .arg(negative ? QStringLiteral("-") : QString())
                                 .arg(major)
                                 .arg(minor, 2, 10, QLatin1Char('0'));
        const int expected = major * 1000 + minor * 10;
        VELK_FUZZ_CHECK(TUpdateSoftware::ServerVersionNumber(text) == (negative ? -expected : expected));
    }
    const QString time = TUpdateSoftware::FormatUpdateTime(after.UpdateTime);
    VELK_FUZZ_CHECK(time.size() == 19 || time.size() <= after.UpdateTime.size());
    for (const QString &line : SplitDescription(after.AppDescript))
        VELK_FUZZ_CHECK(line.startsWith(QLatin1Char('(')) && line.size() <= 1024 + 1);
    return 0;
}

// The version handler's reply: any body must parse to the four texts or leave the held ones alone, and
// what is read from it (version number, update time, description lines) must stay bounded.
#include "FuzzTarget.h"

#include "update/TUpdateSoftware.h"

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
    VELK_FUZZ_CHECK(after.AppVer.size() <= bound && after.AppUrl.size() <= bound &&
                    after.AppDescript.size() <= bound);
    const int server = TUpdateSoftware::ServerVersionNumber(after.AppVer);
    VELK_FUZZ_CHECK(server >= -2000000000 && server <= 2000000000);
    const QString time = TUpdateSoftware::FormatUpdateTime(after.UpdateTime);
    VELK_FUZZ_CHECK(time.size() == 19 || time.size() <= after.UpdateTime.size());
    for (const QString &line : SplitDescription(after.AppDescript))
        VELK_FUZZ_CHECK(line.startsWith(QLatin1Char('(')) && line.size() <= 1024 + 1);
    return 0;
}

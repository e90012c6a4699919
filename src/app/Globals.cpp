/*
 * Each accessor returns one function-local static, built on its first call; C++ makes that first
 * construction thread-safe.
 */
#include "app/Globals.h"

TLoginInfo &LoginInfo()
{
    static TLoginInfo info;
    return info;
}

TStartupGlobals &Globals()
{
    static TStartupGlobals globals;
    return globals;
}

QMutex &DownloadLock()
{
    static QMutex lock;
    return lock;
}

QString AlarmKindName(int kind)
{
    switch (kind) {
    case 3:
        return QStringLiteral("缺料告警");
    case 4:
        return QStringLiteral("设备故障");
    case 5:
        return QStringLiteral("欠费锁定");
    case 6:
        return QStringLiteral("永久停用");
    default:
        // Any kind outside 3 to 6 gives an empty name.
        return {};
    }
}

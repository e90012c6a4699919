/*
 * Function-local statics give each shared object a single instance, created on first use with
 * thread-safe initialisation.
 */
#include "session/Session.h"

TLoginInfo &LoginInfo()
{
    static TLoginInfo info;
    return info;
}

TSessionState &Session()
{
    static TSessionState state;
    return state;
}

QMutex &DownloadLock()
{
    static QMutex lock;
    return lock;
}

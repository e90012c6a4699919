/*
 * Keeps one process-wide TServerSettings behind a mutex; each getter copies under the lock and
 * each setter writes under it, so a reader on another thread never sees a half-written host and
 * port pair.
 */
#include "net/ServerAddress.h"

#include <QMutex>

namespace {
QMutex g_mutex;
TServerSettings g_config;
} // namespace

const TServerSettings ServerConfig()
{
    QMutexLocker lock(&g_mutex);
    return g_config;
}

void SetServerConfig(const TServerSettings &config)
{
    QMutexLocker lock(&g_mutex);
    g_config = config;
}

QString ServerHost()
{
    QMutexLocker lock(&g_mutex);
    return g_config.Host;
}

quint16 ServerPort()
{
    QMutexLocker lock(&g_mutex);
    return g_config.Port;
}

quint16 InstrumentPort()
{
    QMutexLocker lock(&g_mutex);
    return g_config.InstrumentPort;
}

// MapPort, VersionPort, the map service fields and WebSite keep their values.
void SetServerAddress(const QString &host, quint16 port, quint16 instrumentPort)
{
    QMutexLocker lock(&g_mutex);
    g_config.Host = host;
    g_config.Port = port;
    g_config.InstrumentPort = instrumentPort;
}

void SetMapServiceHost(const QString &host)
{
    QMutexLocker lock(&g_mutex);
    g_config.MapServiceHost = host;
}

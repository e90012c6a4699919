#include "net/ServerAddress.h"

#include <QMutex>

namespace {
QMutex g_mutex;
QString g_host = QStringLiteral("127.0.0.1");
quint16 g_port = DefaultServerPort;
quint16 g_instrumentPort = DefaultInstrumentPort;
} // namespace

QString ServerHost()
{
    QMutexLocker lock(&g_mutex);
    return g_host;
}

quint16 ServerPort()
{
    QMutexLocker lock(&g_mutex);
    return g_port;
}

quint16 InstrumentPort()
{
    QMutexLocker lock(&g_mutex);
    return g_instrumentPort;
}

void SetServerAddress(const QString &host, quint16 port, quint16 instrumentPort)
{
    QMutexLocker lock(&g_mutex);
    g_host = host;
    g_port = port;
    g_instrumentPort = instrumentPort;
}

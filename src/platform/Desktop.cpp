/*
 * Resolves the desktop folder in priority order: the run-time override kept under a mutex, then
 * VELK_DESKTOP_DIR, then the platform desktop location, and finally the home folder.
 */
#include "platform/Desktop.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex g_mutex;
QString g_override;
} // namespace

void SetDesktopFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    g_override = folder;
}

QString DesktopFolder()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    const QString env = qEnvironmentVariable("VELK_DESKTOP_DIR");
    if (!env.isEmpty())
        return env;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? QDir::homePath() : desktop;
}

/*
 * Derives the user folders from QStandardPaths, falling back to the home folder when Qt reports no
 * writable location. The download folder is chosen in order: an in-process override behind a
 * mutex, then the DownloadFolder setting, then a VelkClient folder under the download location.
 * AdoptedDataFile brings an old data file into the data folder when it is first asked for.
 */
#include "platform/UserFolders.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {
const QString FolderName = QStringLiteral("VelkClient");

QMutex g_mutex;
QString g_downloadOverride;

QString Under(QStandardPaths::StandardLocation location, const QString &sub)
{
    QString base = QStandardPaths::writableLocation(location);
    // An empty location would make the path relative to the working directory.
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(sub);
}
} // namespace

QString UserDataFolder()
{
    // The client's application data folder, also when velk-cli or a test asks.
    return Under(QStandardPaths::GenericDataLocation, FolderName);
}

QString UserLogFolder()
{
    return QDir(UserDataFolder()).filePath(QStringLiteral("logs"));
}

QString UserDownloadFolder()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_downloadOverride.isEmpty())
            return g_downloadOverride;
    }
    // An empty setting counts as unset.
    if (const auto setting = ReadSettingString(QStringLiteral("DownloadFolder")); setting && !setting->isEmpty())
        return *setting;
    return Under(QStandardPaths::DownloadLocation, FolderName);
}

void SetUserDownloadFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    g_downloadOverride = folder;
}

bool MakeFolderWritable(const QString &folder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return false;
    QFileInfo info(folder);
    // The owner's bit, not only whether this process may write: root may write anyway, the user later not.
    if (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner)) {
        // Owner execute is added with write because a directory must be enterable before files can
        // be created in it.
        QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        info.refresh();
    }
    // Checked again after the refresh, since setPermissions can fail, e.g. on a folder owned by
    // another user.
    return info.isDir() && info.isWritable();
}

QString AdoptedDataFile(const QString &name, const QString &oldFolder)
{
    const QString path = QDir(UserDataFolder()).filePath(name);
    // A file already in the data folder wins; the old folder is not looked at.
    if (QFile::exists(path))
        return path;
    const QString from = QDir(oldFolder.isEmpty() ? QCoreApplication::applicationDirPath() : oldFolder).filePath(name);
    if (!QFile::exists(from) || !QDir().mkpath(UserDataFolder()))
        return path;
    // Rename first; when that fails, e.g. across file systems, copy and remove the original. If
    // the remove fails, the copy stays and is found by the check above from then on.
    if (!QFile::rename(from, path) && QFile::copy(from, path))
        QFile::remove(from);
    return path;
}

/*
 * Downloads one file over HTTP or HTTPS into a QSaveFile, so the target name appears only after
 * the whole body arrived and was committed. Start checks the name and URL, opens the file and
 * issues the GET. ReadyRead streams each chunk to disk under a size cap, Progress forwards byte
 * counts to the window, and Done judges the outcome. Each path ends in End, which emits Finished
 * once and then deletes the object. A downloaded font is also installed into the font folder,
 * which is shared process-wide under a mutex.
 */
#include "update/TThreadDownloadFile.h"

#include "platform/AppMessages.h"
#include "platform/Log.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {
// Guards g_fontFolder, so FontFolder and SetFontFolder may be called from different threads.
QMutex g_mutex;
QString g_fontFolder;

// The user's words for why a transfer failed.
QString FailureText(QNetworkReply::NetworkError error, int status, const QString &detail)
{
    // Transport errors with a known cause get fixed texts first. Otherwise a non-2xx status gives
    // e.g. "服务器答复404", and only after that Qt's own error string.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("服务器拒绝连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply
        return QStringLiteral("服务器长时间无数据");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("连接中断");
    default:
        break;
    }
    if (status > 0 && (status < 200 || status >= 300))
        return QStringLiteral("服务器答复%1").arg(status);
    return detail.isEmpty() ? QStringLiteral("网络错误") : detail;
}
} // namespace

QString TThreadDownloadFile::FontFolder()
{
    {
        QMutexLocker lock(&g_mutex);
        // An empty value means no folder was set, and the default under the generic data location
        // is used.
        if (!g_fontFolder.isEmpty())
            return g_fontFolder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/fonts");
}

void TThreadDownloadFile::SetFontFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    g_fontFolder = folder;
}

TThreadDownloadFile::TThreadDownloadFile(const QString &url, const QString &fileName, QObject *window)
    : m_url(url), m_fileName(fileName), m_window(window)
{}

TThreadDownloadFile::~TThreadDownloadFile()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString TThreadDownloadFile::TargetPath() const
{
    return QDir(UserDownloadFolder()).filePath(m_fileName);
}

void TThreadDownloadFile::Start()
{
    const QUrl url(m_url);
    // Only the two fixed names are accepted, so no URL can place a file under another name in the
    // download folder. The scheme must be http or https.
    const bool knownName = m_fileName == ProgramFileName() || m_fileName == FontFileName();
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!knownName || !web) {
        Log(QStringLiteral("下载地址无效:") + m_url, LogNetTest);
        // Reported after the caller has connected to Finished, like a transfer that failed at once.
        QTimer::singleShot(0, this, [this] { Fail(QStringLiteral("下载地址无效")); });
        return;
    }
    QDir().mkpath(UserDownloadFolder());
    // QSaveFile writes to a temporary file and touches the target path only on commit, so a failed
    // download leaves an existing file as it was.
    m_file = std::make_unique<QSaveFile>(TargetPath());
    if (!m_file->open(QIODevice::WriteOnly)) {
        Log(QStringLiteral("下载文件无法写入:") + TargetPath(), LogNetTest);
        QTimer::singleShot(0, this,
                           [this] { Fail(QStringLiteral("文件无法写入:") + QDir::toNativeSeparators(TargetPath())); });
        return;
    }
    m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // When no byte arrives for TransferTimeoutMs, the reply is aborted. It then ends with
    // OperationCanceledError, which FailureText reports as a silent server.
    request.setTransferTimeout(TransferTimeoutMs);
    // Always the server's current file, never a cached copy.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &TThreadDownloadFile::ReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &TThreadDownloadFile::Progress);
    connect(m_reply, &QNetworkReply::finished, this, &TThreadDownloadFile::Done);
}

void TThreadDownloadFile::ReadyRead()
{
    // The chunk is read even after a failure so the reply's buffer keeps emptying; its bytes are
    // then dropped.
    const QByteArray chunk = m_reply->readAll();
    if (m_failed)
        return;
    m_written += chunk.size();
    // The cap counts bytes actually received, not the announced total. The chunk that takes
    // m_written past 536870912 aborts the transfer and is not written.
    if (m_written > MaxFileBytes) {
        m_failed = true;
        m_reason = QStringLiteral("文件超过%1MB").arg(MaxFileBytes / (1024 * 1024));
        // abort makes the reply finish, so Done still runs and keeps the m_reason set here instead
        // of Qt's cancel text.
        m_reply->abort();
    } else if (m_file->write(chunk) != chunk.size()) {
        m_failed = true;
        m_reason = QStringLiteral("文件无法写入:") + QDir::toNativeSeparators(TargetPath());
        m_reply->abort();
    }
}

void TThreadDownloadFile::Progress(qint64 received, qint64 total)
{
    // A total of 0 or below means the length is unknown, and nothing is sent. m_window is a
    // QPointer, so it is null once the window is gone.
    if (total > 0 && m_window)
        SendAppMessage(m_window, WM_DOWNLOAD_FILE_PROGRESS, received, total);
}

void TThreadDownloadFile::Done()
{
    // Picks up bytes still buffered in the reply before the outcome is judged.
    ReadyRead();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Success needs no local failure, no network error and a 2xx status. A reply without a status
    // attribute reads as 0 and fails.
    const bool ok = !m_failed && m_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (!ok) {
        Log(QStringLiteral("下载失败:") + m_url + QLatin1Char(' ') + m_reply->errorString(), LogNetTest);
        if (m_reason.isEmpty())
            m_reason = FailureText(m_reply->error(), status, m_reply->errorString());
    }
    // Clearing m_reply keeps the destructor from aborting a reply that has already finished.
    m_reply->deleteLater();
    m_reply = nullptr;
    if (ok && !m_file->commit()) {
        Log(QStringLiteral("下载文件无法保存:") + TargetPath(), LogNetTest);
        Fail(QStringLiteral("文件无法保存:") + QDir::toNativeSeparators(TargetPath()));
        return;
    }
    if (!ok) {
        // Discards the temporary file, so nothing appears under the target name.
        m_file->cancelWriting();
        Fail(m_reason);
        return;
    }
    // Failures of the font installation only raise notices; the download still counts as a
    // success.
    if (m_fileName == FontFileName())
        InstallFont(TargetPath(), [this](const QString &text, bool error) { emit FontNotice(text, error); });
    End(true);
}

void TThreadDownloadFile::Fail(const QString &reason)
{
    // The first reason wins: one already set by ReadyRead or Done is kept over the one passed
    // here. An empty reason becomes "未知错误".
    if (m_reason.isEmpty())
        m_reason = reason.isEmpty() ? QStringLiteral("未知错误") : reason;
    End(false);
}

void TThreadDownloadFile::End(bool ok)
{
    // m_ended makes Finished fire once per object. deleteLater lets the slots connected to
    // Finished still read the object.
    if (m_ended)
        return;
    m_ended = true;
    m_ok = ok;
    // Releasing the save file here discards its temporary file unless it was committed.
    m_file.reset();
    emit Finished(this);
    deleteLater();
}

void TThreadDownloadFile::InstallFont(const QString &downloaded,
                                      const std::function<void(const QString &, bool)> &notice)
{
    const QString folder = FontFolder();
    const QString installed = QDir(folder).filePath(FontFileName());
    QDir().mkpath(folder);
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(installed);
    if (QFile::copy(downloaded, installed)) {
        // The user font folder is read by every later start; this run gets the font right away.
        if (QFontDatabase::addApplicationFont(installed) >= 0)
            return;
        if (QFontDatabase::addApplicationFont(downloaded) < 0)
            notice(QStringLiteral("注册字体列表失败!"), true);
        return;
    }
    // When the copy fails, the notice is information rather than error, and the font is still
    // registered from the download folder for this run.
    notice(QStringLiteral("字体复制不成功!请手动复制到c:WindowsFonts文件夹中"), false);
    QFontDatabase::addApplicationFont(downloaded);
}

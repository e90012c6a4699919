#pragma once
// One file download of the update window: the new program file or the UI font. The transfer runs on
// the network manager's own I/O, so the window keeps painting; progress goes to the window as
// WM_DOWNLOAD_FILE_PROGRESS (bytes so far, total) once the total is known. The file lands in the
// download folder under one of our fixed names and is never run. Deletes itself when it ends.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

class TThreadDownloadFile : public QObject
{
    Q_OBJECT
public:
    static constexpr int TransferTimeoutMs = 30000; // without any byte arriving
    static constexpr qint64 MaxFileBytes = 512LL * 1024 * 1024;

    static QString ProgramFileName() { return QStringLiteral("VelkClient.exe"); }
    static QString FontFileName() { return QStringLiteral("msyh.ttf"); }

    // The user font folder that fontconfig reads (~/.local/share/fonts).
    static QString FontFolder();
    static void SetFontFolder(const QString &folder);

    // fileName must be ProgramFileName() or FontFileName(); window receives the progress messages.
    TThreadDownloadFile(const QString &url, const QString &fileName, QObject *window);
    ~TThreadDownloadFile() override;

    void Start();
    QString FileName() const { return m_fileName; }
    // In the user's one download folder (UserDownloadFolder).
    QString TargetPath() const;
    bool Succeeded() const { return m_ok; }
    // Why nothing was saved (empty after a success).
    QString FailureReason() const { return m_reason; }

    // Installs a downloaded font for this user and this run; the notice texts of failures go to notice.
    static void InstallFont(const QString &downloaded, const std::function<void(const QString &, bool error)> &notice);

signals:
    // Whatever the outcome; the object deletes itself afterwards.
    void Finished(TThreadDownloadFile *download);
    // A failure of the font installation: text, and whether it is an error (else information).
    void FontNotice(const QString &text, bool error);

private:
    void ReadyRead();
    void Progress(qint64 received, qint64 total);
    void Done();
    void End(bool ok);
    void Fail(const QString &reason);

    QString m_url;
    QString m_fileName;
    QPointer<QObject> m_window;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_ok = false;
    bool m_ended = false;
    QString m_reason;
};

#pragma once
// "软件升级": current and newest version, the update description, the download of the new program
// file with its progress, and the UI font repair.
#include "controls/TBorderlessDialog.h"

#include <functional>

class QLabel;
class QListWidget;
class T360Button;
class TThreadDownloadFile;
class TUpdateSoftware;

class TfrmUpdateSoftware : public TBorderlessDialog
{
    Q_OBJECT
public:
    static constexpr int ProgressWidth = 655;

    explicit TfrmUpdateSoftware(QWidget *owner);

    // The manual check's window: texts from the check, versions x 1000; shown modally. Fits the main
    // window's update-window hook.
    static void Run(QWidget *owner, const TUpdateSoftware &update, int local, int server);

    // current: the local version as a number (1750 -> 1.75).
    void SetTexts(double current, const QString &newVersion, const QString &description, const QString &suggestion,
                  const QString &url, const QString &updateTime);
    QString BaseUrl() const { return m_baseUrl; }

    // "下载" and "Xp字体修正"; the started download (deletes itself when it ends).
    TThreadDownloadFile *btnDownloadClick();
    TThreadDownloadFile *lblFontFixClick();

    QLabel *lblCurrent = nullptr;
    QLabel *lblNewest = nullptr;
    QLabel *lblUpdateTime = nullptr;
    QListWidget *lbDescript = nullptr;
    QLabel *lblSuggestion = nullptr;
    QLabel *lblFontFix = nullptr;
    QLabel *lblProgress = nullptr;
    T360Button *btnDownload = nullptr;
    T360Button *btnClose = nullptr;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TThreadDownloadFile *StartDownload(const QString &url, const QString &fileName);
    void ShowProgress(quint64 received, quint64 total);

    QString m_url;
    QString m_baseUrl;
    QString m_fileName;
};

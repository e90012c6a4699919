/*
 * Builds and runs the modal update window. It holds version labels, the update time, a description
 * list, a suggestion line, a progress strip and the Download and Close buttons. Run fills the
 * texts from a finished version check and blocks in exec. Download starts a TThreadDownloadFile
 * for the program file. The font link starts one for the font file from the same folder URL.
 * Progress arrives as a WM_DOWNLOAD_FILE_PROGRESS event. The outcome arrives through Finished and
 * rewrites the suggestion line.
 */
#include "update/ui/TfrmUpdateSoftware.h"

#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "platform/AppMessages.h"
#include "platform/UserFolders.h"
#include "update/TThreadDownloadFile.h"
#include "update/TUpdateSoftware.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <algorithm>

namespace {
constexpr int WindowWidth = 701;
constexpr int WindowHeight = 410;

// Font repair notices have no owner window.
void FontNotice(const QString &text, bool error)
{
    if (error)
        ShowCritical(nullptr, text);
    else
        ShowInformation(nullptr, text);
}

QLabel *Label(QWidget *owner, const QString &text, int x, int y, int w, int h = 24)
{
    auto *label = new QLabel(text, owner);
    label->setGeometry(x, y, w, h);
    return label;
}

T360Button *Button(QWidget *owner, const QString &caption, int x, int y)
{
    auto *button = new T360Button(owner);
    button->SetCaption(caption);
    // Every button gets the same 121×26 size and color; only caption and position differ.
    button->SetBounds(x, y, 121, 26);
    button->SetColor(0xFF3085C5);
    return button;
}
} // namespace

TfrmUpdateSoftware::TfrmUpdateSoftware(QWidget *owner)
    : TBorderlessDialog(owner, WindowWidth, WindowHeight, QStringLiteral("软件升级"))
{
    PlaceCloseButton(WindowWidth - 28, 5);
    // A file of an earlier download would pass for the new one.
    QFile::remove(QDir(UserDownloadFolder()).filePath(TThreadDownloadFile::ProgramFileName()));

    Label(this, QStringLiteral("当前版本:"), 22, 48, 80);
    lblCurrent = Label(this, QString(), 102, 48, 200);
    Label(this, QStringLiteral("最新版本:"), 360, 48, 80);
    lblNewest = Label(this, QString(), 440, 48, 200);
    Label(this, QStringLiteral("更新时间:"), 22, 78, 80);
    lblUpdateTime = Label(this, QString(), 102, 78, 300);
    Label(this, QStringLiteral("软件更新信息:"), 22, 108, 120);
    lbDescript = new QListWidget(this);
    lbDescript->setGeometry(22, 134, 657, 130);
    lbDescript->setUniformItemSizes(true);
    lbDescript->setStyleSheet(QStringLiteral("QListWidget::item { height: 19px; }"));
    Label(this, QStringLiteral("升级提示:"), 22, 272, 80);
    lblSuggestion = Label(this, QStringLiteral("无须升级"), 102, 272, 360);
    lblFontFix = Label(this, QStringLiteral("Xp字体修正"), 580, 272, 100);
    lblFontFix->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    lblFontFix->setCursor(Qt::PointingHandCursor);
    // The label has no click signal, so clicks reach lblFontFixClick through this window's
    // eventFilter.
    lblFontFix->installEventFilter(this);

    auto *strip = new QFrame(this);
    strip->setGeometry(22, 306, 657, 25);
    strip->setStyleSheet(QStringLiteral("background: white; border: 1px solid rgb(48,133,197);"));
    lblProgress = new QLabel(strip);
    // The bar starts zero wide inside the strip's 1-pixel border. ShowProgress widens it up to
    // ProgressWidth.
    lblProgress->setGeometry(1, 1, 0, 23);
    lblProgress->setAlignment(Qt::AlignCenter);
    lblProgress->setStyleSheet(QStringLiteral("background: rgb(227,238,253); border: 0px;"));

    btnDownload = Button(this, QStringLiteral("下载"), 200, 354);
    btnClose = Button(this, QStringLiteral("关闭"), 403, 354);
    connect(btnDownload, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnDownloadClick(); });
    // Close rejects the dialog, which ends exec in Run.
    connect(btnClose, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
}

void TfrmUpdateSoftware::Run(QWidget *owner, const TUpdateSoftware &update, int local, int server)
{
    const TVersionInfo info = update.Info();
    // The window lives on Run's stack only while exec runs. A download keeps the window in a
    // QPointer, and the Finished connection ends with the window, so later messages go nowhere.
    TfrmUpdateSoftware window(owner);
    // The current version is shown from local / 1000 and the newest from AppVer itself. The
    // suggestion depends only on IsNewer(local, server).
    window.SetTexts(local / 1000.0, info.AppVer, info.AppDescript,
                    TUpdateSoftware::IsNewer(local, server) ? QStringLiteral("建议升级到新版本")
                                                            : QStringLiteral("无须升级"),
                    info.AppUrl, info.UpdateTime);
    window.exec();
}

void TfrmUpdateSoftware::SetTexts(double current, const QString &newVersion, const QString &description,
                                  const QString &suggestion, const QString &url, const QString &updateTime)
{
    // Two decimals: a local number of 1750 shows as 1.75.
    lblCurrent->setText(QString::asprintf("%3.2f", current));
    // An AppVer that is no number shows as 0.00.
    lblNewest->setText(QString::asprintf("%3.2f", newVersion.trimmed().toDouble()));
    lblUpdateTime->setText(updateTime);
    lbDescript->clear();
    lbDescript->addItems(SplitDescription(description));
    lblSuggestion->setText(suggestion);
    m_url = url;
    // The font's base URL is AppUrl minus as many trailing characters as the program file name
    // has. A URL no longer than that name gives an empty base, and the font download then fails
    // Start's URL check.
    const qsizetype keep = url.size() - TThreadDownloadFile::ProgramFileName().size();
    m_baseUrl = keep > 0 ? url.left(keep) : QString();
}

TThreadDownloadFile *TfrmUpdateSoftware::btnDownloadClick()
{
    return StartDownload(m_url, TThreadDownloadFile::ProgramFileName());
}

TThreadDownloadFile *TfrmUpdateSoftware::lblFontFixClick()
{
    return StartDownload(m_baseUrl + TThreadDownloadFile::FontFileName(), TThreadDownloadFile::FontFileName());
}

TThreadDownloadFile *TfrmUpdateSoftware::StartDownload(const QString &url, const QString &fileName)
{
    m_fileName = fileName;
    auto *download = new TThreadDownloadFile(url, fileName, this);
    connect(download, &TThreadDownloadFile::FontNotice, this,
            [](const QString &text, bool error) { FontNotice(text, error); });
    // The window is the context, so this handler is dropped if the window is destroyed before the
    // download ends.
    connect(download, &TThreadDownloadFile::Finished, this, [this](TThreadDownloadFile *d) {
        // Only a saved file is announced as saved.
        if (d->Succeeded())
            lblSuggestion->setText(QStringLiteral("下载完成!(保存位置:") + QDir::toNativeSeparators(d->TargetPath()) +
                                   QLatin1Char(')'));
        else
            lblSuggestion->setText(QStringLiteral("下载失败!(") + d->FailureReason() + QLatin1Char(')'));
    });
    // Start runs after both connections, and even an immediate failure reaches the handler above
    // through the event loop.
    download->Start();
    return download;
}

void TfrmUpdateSoftware::ShowProgress(quint64 received, quint64 total)
{
    // An unknown total leaves the bar unchanged. A received count above the total is clamped to a
    // full bar.
    if (total == 0)
        return;
    // 3 MB of 12 MB gives 0.25: a bar a quarter of ProgressWidth wide, labelled "25%".
    const double fraction = std::min(1.0, double(received) / double(total));
    lblProgress->setFixedWidth(int(fraction * ProgressWidth));
    lblProgress->setText(QString::number(int(fraction * 100)) + QLatin1Char('%'));
}

bool TfrmUpdateSoftware::event(QEvent *event)
{
    // The custom event carries bytes received in wParam and the total in lParam; it is consumed
    // here.
    if (event->type() == QEvent::Type(WM_DOWNLOAD_FILE_PROGRESS)) {
        const auto *message = static_cast<AppMessageEvent *>(event);
        ShowProgress(quint64(message->wParam), quint64(message->lParam));
        return true;
    }
    return TBorderlessDialog::event(event);
}

bool TfrmUpdateSoftware::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release over the link starts the font download, and that event is
    // consumed.
    if (watched == lblFontFix && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        lblFontFixClick();
        return true;
    }
    return TBorderlessDialog::eventFilter(watched, event);
}

/*
 * Builds the frameless, non-modal tool window with three side tabs: tinted picture buttons and the
 * auto-update box, two QR codes for app addresses, and the map zoom box. Actions reach the main
 * window only as app messages sent through a guarded pointer that may have become null. The clock
 * sync runs as a background server task and reports through TimeSyncDone. The auto-update switch
 * is applied only while DownloadLock can be taken, and is retried on a 100 ms timer otherwise.
 */
#include "app/ui/TfrmMainMenu.h"

#include "app/ui/UiState.h"
#include "controls/Fonts.h"
#include "controls/GdiPlusPainter.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "net/ServerAddress.h"
#include "platform/AppMessages.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ServerTask.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "session/Session.h"
#include "sync/ServerTime.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <qrencode.h>

namespace {

// Every button gets the same three pictures, tool/0 to tool/2, and shows the one at index picture.
// Each is 73 by 65 at y 16, so the callers step x by 96.
T360PicButton *ToolButton(QWidget *page, int picture, const QString &caption, int x)
{
    TImageList images;
    for (int i = 0; i < 3; ++i) {
        // The pictures are drawn in the button colour; shown white, like the toolbar's, so they stand out.
        QImage image = LoadResourceImage(QStringLiteral("tool/") + QString::number(i), QSize(32, 32))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // SourceIn keeps each pixel's alpha and replaces its colour, so the white fill takes the
        // picture's shape. The premultiplied conversion makes sure there is an alpha channel to
        // keep.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), Qt::white);
        painter.end();
        images << image;
    }
    auto *button = new T360PicButton(page, images);
    button->SetImageIndex(picture);
    button->SetCaption(caption);
    button->SetColor(0xFFFF0000);
    button->SetBounds(x, 16, 73, 65);
    return button;
}
} // namespace

TfrmMainMenu::TfrmMainMenu(QObject *mainWindow, int stationSize)
    : TBorderlessDialog(nullptr, 612, 351, QStringLiteral("主功能菜单:")), m_main(mainWindow),
      m_stationSize(stationSize), m_setClock(SetLocalClock)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setModal(false);
    setFont(UiFont(15));
    SetIconVisible(false);
    CaptionLabel()->move(8, 6);
    CaptionLabel()->setStyleSheet(QStringLiteral("color:rgb(225,231,231);"));
    CloseButton()->SetColor(0xFF3085C5);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(-8, 32, 625, 329);
    PageControl1->setTabPosition(QTabWidget::West);
    auto *general = new QWidget;
    auto *apps = new QWidget;
    auto *other = new QWidget;
    PageControl1->addTab(general, QStringLiteral("常规"));
    PageControl1->addTab(apps, QStringLiteral("下载APP"));
    PageControl1->addTab(other, QStringLiteral("其他"));
    BuildGeneralPage(general);
    BuildAppPage(apps);
    BuildOtherPage(other);
    // Index 2 is the "其他" tab. The zoom box is reloaded from the settings each time that tab
    // opens, so the "18" set at build time shows only until then.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 2)
            ShowMapLevel();
    });
    // Children stack in creation order, so without this the tab widget made later would cover the
    // close button.
    CloseButton()->raise();
}

TfrmMainMenu::~TfrmMainMenu() = default;

void TfrmMainMenu::BuildGeneralPage(QWidget *page)
{
    btnMinimize = ToolButton(page, 0, QStringLiteral("最小化"), 24);
    btnTimeSync = ToolButton(page, 1, QStringLiteral("时间同步"), 120);
    btnWritable = ToolButton(page, 2, QStringLiteral("C盘可写"), 216);
    btnWritable->setToolTip(QStringLiteral("下载软件时,存发在C盘,需要写权限"));
    connect(btnMinimize, &TDrawnControl::Click, this, &TfrmMainMenu::btnMinimizeClick);
    connect(btnTimeSync, &TDrawnControl::Click, this, &TfrmMainMenu::btnTimeSyncClick);
    connect(btnWritable, &TDrawnControl::Click, this, &TfrmMainMenu::btnWritableClick);

    CheckBox1 = new TCheckBoxControl(page);
    CheckBox1->SetBounds(32, 280, 321, 17);
    CheckBox1->SetChecked(true);
    CheckBox1->setToolTip(QStringLiteral("选中后自动更新,否则暂停更新"));
    connect(CheckBox1, &TCheckBoxControl::OnCheckChange, this, &TfrmMainMenu::CheckBox1Click);
}

void TfrmMainMenu::BuildAppPage(QWidget *page)
{
    const auto add = [page](const QString &url, const QString &caption, int x) {
        auto *picture = new QLabel(page);
        picture->setGeometry(x, 8, 265, 265);
        picture->setPixmap(QPixmap::fromImage(QrCodeImage(url, 265)));
        picture->setToolTip(url);
        auto *label = new QLabel(caption, page);
        label->setGeometry(x, 276, 265, 20);
        label->setAlignment(Qt::AlignCenter);
        return picture;
    };
    imgAndroid = add(AndroidAppUrl(), QStringLiteral("安卓APP"), 8);
    imgApple = add(IosAppUrl(), QStringLiteral("苹果APP"), 290);
}

void TfrmMainMenu::BuildOtherPage(QWidget *page)
{
    auto *label = new QLabel(QStringLiteral("地图放大等级:"), page);
    label->move(24, 16);
    edtMapLevel = new QLineEdit(QStringLiteral("18"), page);
    edtMapLevel->setGeometry(128, 15, 105, 25);
    connect(edtMapLevel, &QLineEdit::textEdited, this, &TfrmMainMenu::edtMapLevelChange);
}

QString TfrmMainMenu::AutoUpdateCaption(int stationSize)
{
    // Integer division: 0 to 49 stations give 1 minute, and 120 stations give 120/50+1 = 3.
    return QStringLiteral("自动更新数据(更新周期:") + QString::number(stationSize / 50 + 1) + QStringLiteral("分钟)");
}

void TfrmMainMenu::PlaceAboveStatusBar()
{
    // Without a primary screen the height is taken as 768, which puts this 351-pixel window at y =
    // 768 - 351 - 33 = 384.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    move(0, screenHeight - height() - 33);
}

void TfrmMainMenu::showEvent(QShowEvent *event)
{
    // Placed before the base class shows the window, so it appears already in position. The
    // caption follows the session flag, not the box state, each time the window is shown.
    PlaceAboveStatusBar();
    TBorderlessDialog::showEvent(event);
    CheckBox1->SetCaption(Session().AutoUpdate ? AutoUpdateCaption(m_stationSize) : QStringLiteral("暂停更新数据"));
}

void TfrmMainMenu::CloseButtonClicked()
{
    SendAppMessage(m_main, WM_TOOLS_HIDDEN, 0, 0);
    hide();
}

void TfrmMainMenu::btnMinimizeClick()
{
    // If the main window is gone or is not a widget, the cast gives null and only this window
    // hides.
    if (auto *main = qobject_cast<QWidget *>(m_main.data()))
        main->showMinimized();
    hide();
}

void TfrmMainMenu::CheckBox1Click(bool checked)
{
    CheckBox1->SetCaption(checked ? AutoUpdateCaption(m_stationSize) : QStringLiteral("暂停更新数据"));
    // Stored first, so a retry after a busy lock applies the latest click rather than the one that
    // started the wait.
    m_wantedAutoUpdate = checked;
    ApplyAutoUpdate();
}

// The switch changes between downloads only: a running download holds DownloadLock, and the GUI
// thread tries again shortly instead of waiting for it.
void TfrmMainMenu::ApplyAutoUpdate()
{
    if (!DownloadLock().tryLock()) {
        // m_applyPending keeps at most one retry timer queued, however many clicks arrive while
        // the lock is held.
        if (!m_applyPending) {
            m_applyPending = true;
            QTimer::singleShot(100, this, [this] {
                m_applyPending = false;
                ApplyAutoUpdate();
            });
        }
        return;
    }
    const bool on = m_wantedAutoUpdate;
    Session().AutoUpdate = on;
    SendAppMessage(m_main, WM_AUTO_UPDATE, 0, on ? 1 : 0);
    DownloadLock().unlock();
}

void TfrmMainMenu::btnTimeSyncClick()
{
    // A second click during a read is ignored; the flag clears only in the done callback.
    if (m_timeSyncRunning)
        return;
    m_timeSyncRunning = true;
    // Both the work and the cancel callback hold this shared pointer, so a cancel reaches the same
    // server object while the read runs.
    auto server = std::make_shared<TServerTimeServer>(ServerHost(), ServerPort());
    RunServerTask<std::optional<QDateTime>>(
        this,
        [server](TaskCancel &cancel) {
            cancel.OnCancel([server] { server->Cancel(); });
            return server->Read();
        },
        [this](std::optional<QDateTime> time) {
            m_timeSyncRunning = false;
            // The clock is set only when a time came back, a setter is installed and the setter
            // reports success. A failed read also emits TimeSyncDone(false).
            const bool set = time && m_setClock && m_setClock(*time);
            if (time)
                Log(QStringLiteral("服务器时间:") + time->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), LogNetTest);
            emit TimeSyncDone(set);
        },
        TaskOptions{{}, QStringLiteral("时间同步")});
}

void TfrmMainMenu::btnWritableClick()
{
    const QString folder = UserDownloadFolder();
    const bool ok = MakeFolderWritable(folder);
    Log((ok ? QStringLiteral("下载目录可写:") : QStringLiteral("下载目录不可写:")) + folder, LogNetTest);
}

QImage TfrmMainMenu::QrCodeImage(const QString &text, int size)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits. The last argument keeps the
    // text case-sensitive.
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int modules = code->width;
    const int quiet = 2;
    // A two-module quiet zone on each side: a 25-module code becomes 29 cells, so at 265 pixels
    // each cell is about 9.14 pixels.
    const int cells = modules + 2 * quiet;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const double cell = double(size) / cells;
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The library marks a dark module in the low bit of each byte, and the other bits are
            // masked off.
            if (code->data[y * modules + x] & 1)
                p.fillRect(QRectF((x + quiet) * cell, (y + quiet) * cell, cell, cell), Qt::black);
        }
    }
    p.end();
    QRcode_free(code);
    return image;
}

QString TfrmMainMenu::AndroidAppUrl()
{
    return ReadSettingString(QStringLiteral("AndroidAppUrl"))
        .value_or(ServerConfig().WebSite + QStringLiteral("app/android.apk"));
}

QString TfrmMainMenu::IosAppUrl()
{
    return ReadSettingString(QStringLiteral("IosAppUrl")).value_or(ServerConfig().WebSite + QStringLiteral("app/ios"));
}

void TfrmMainMenu::ShowMapLevel()
{
    const std::optional<int> stored = ReadSettingInt(SettingName::MapLevel);
    edtMapLevel->setText(QString::number(stored.value_or(UiState().MapLevel)));
}

void TfrmMainMenu::edtMapLevelChange(const QString &text)
{
    bool ok = false;
    // The text is trimmed first, so " 17 " gives 17. Empty, non-numeric, zero or negative input
    // takes the branch below.
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n <= 0) {
        WriteMapLevel(18); // the current level stays
        return;
    }
    // The in-run level changes only when the write succeeded, so it never runs ahead of the stored
    // setting.
    if (WriteMapLevel(n))
        UiState().MapLevel = n;
}

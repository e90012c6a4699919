/*
 * Builds the frameless main window (title bar, status bar, left toolbar, tree panel, splitter and
 * map panel) and places every piece by hand whenever the window resizes. Start-up runs as a chain:
 * the first show loads the map page, the first finished page starts the data half a second later,
 * a worker reads the station's name and city, and a second later the tree and the data cycle are
 * built and the initial load begins. The cycle's signals, and the app messages that arrive through
 * event(), keep the status bar, the alarm badge, version checks and session recovery up to date.
 * Closing always goes through BeginShutdown, which logs out on worker tasks and lets the window
 * close only in FinishShutdown; the destructor ends every worker before the tree it uses is
 * destroyed.
 */
#include "app/ui/TfrmMain.h"

#include "app/ui/MainStatusBar.h"
#include "app/ui/MainTitleBar.h"
#include "app/ui/MainTree.h"
#include "app/ui/TLeftPanel.h"
#include "app/ui/TfrmDebug.h"
#include "app/ui/TfrmMainMenu.h"
#include "app/ui/UiState.h"
#include "controls/Fonts.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "controls/T360Timer.h"
#include "map/ui/TBaiDuMap.h"
#include "net/Exchange.h"
#include "net/Records.h"
#include "net/ServerAddress.h"
#include "ops/TControlCode.h"
#include "platform/AppMessages.h"
#include "platform/KeepAwake.h"
#include "platform/Log.h"
#include "platform/Now.h"
#include "platform/ServerTask.h"
#include "platform/Settings.h"
#include "session/LoginExchange.h"
#include "session/Session.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "sync/SyncChannel.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/LoginRoles.h"
#include "users/TRoleManage.h"
#include "users/TStationInfoServer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTreeView>
#include <QWebEngineView>

namespace {
// Format of the heartbeat time in the update-time label's tool tip.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Fixed width of the left toolbar; the tree panel starts at this x position.
constexpr int ToolbarWidth = 89;
// Floor for the tree width when the splitter is dragged or the right arrow restores the panel;
// only the left arrow goes below it, to 0.
constexpr int MinTreeWidth = 10;

// The 3-pixel bar between tree and map; reports its new left edge while dragged and when let go.
class TSplitterBar : public QWidget
{
public:
    using Moved = std::function<void(int left, bool finished)>;
    // The callback gets the bar's new left edge in parent coordinates, plus whether the drag has
    // ended.
    TSplitterBar(QWidget *parent, Moved moved) : QWidget(parent), m_moved(std::move(moved))
    {
        setObjectName(QStringLiteral("Splitter1"));
        setCursor(Qt::SplitHCursor);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(166, 202, 240)); // sky blue
        setPalette(pal);
    }

protected:
    // Keeps where inside the bar the press landed so the bar does not jump under the pointer: a
    // press at x=1 followed by a move to parent x 400 reports a left edge of 399.
    void mousePressEvent(QMouseEvent *e) override { m_grab = e->position().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Moves count only while the left button is held; the release below reports a finished
        // drag whatever button was let go.
        if (e->buttons() & Qt::LeftButton)
            m_moved(mapToParent(e->position().toPoint()).x() - m_grab, false);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        m_moved(mapToParent(e->position().toPoint()).x() - m_grab, true);
    }

private:
    Moved m_moved;
    int m_grab = 0;
};
} // namespace

TfrmMain::TfrmMain(TMainWindowOptions options) : m_options(std::move(options))
{
    setWindowTitle(QStringLiteral("岚拓云"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFont(UiFont(15));
    // Must come first: the lines below use Panel5, m_map, tvGpsTree and the other widgets that
    // BuildLayout creates.
    BuildLayout();

    SetMainWindowHandle(this);
    Panel5->SetMemoryText(m_memory.MemoryText());

    // Works on a copy of the alarm options: unless they name another receiver, alarm counts come
    // to this window, where WM_WARN_COUNT sets the badge.
    TWarnMessageManageOptions alarms = m_options.Alarms;
    if (!alarms.CountReceiver)
        alarms.CountReceiver = this;
    m_warn = std::make_unique<TWarnMessageManage>(alarms);
    // A fixed day in the past, so the first DailyVersionCheck never matches today's date and
    // always runs its query.
    m_lastVersionCheck = QDateTime(QDate(2019, 8, 21), QTime(0, 0));

    // Restores the tree width that the last session left; cpwMap already exists, so LayoutPanels
    // places the widgets straight away.
    SetTreePanelWidth(UiState().LeftPanelWidth);
    m_lastUpdate = Now();
    m_toolsHiddenAt = Now();

    m_leftPanel = new TLeftPanel(pnlLeftToolbar);
    m_leftPanel->SetTree(tvGpsTree);
    m_leftPanel->SetStation(&m_stationModel);
    m_leftPanel->SetWarnManager(m_warn.get());
    m_leftPanel->SetAlarmBadge(0);

    m_treeUi = new TMainTree(tvGpsTree, this);
    m_treeUi->SetMap(m_map);
    m_treeUi->SetMapPanel(Panel4);
    // The tree UI asks the status bar whether its progress has finished through this callback, and
    // never holds Panel5 itself.
    m_treeUi->SetProgressComplete([this] { return Panel5->ProgressComplete(); });
    connect(m_treeUi, &TMainTree::TrimMemoryRequested, this, &TfrmMain::TrimMemory);
    connect(m_treeUi, &TMainTree::RebuildStarted, this, [this] { Panel5->SetUpdateTime(Now()); });
    connect(m_treeUi, &TMainTree::StatusNote, Panel5, &MainStatusBar::SetInfo);

    ConnectButtons();
    connect(m_map, &TBaiDuMap::DocumentComplete, this, &TfrmMain::OnDocumentComplete);

    // One-second tick: it shows the clock, sends the clock its tick message, and retries a version
    // notice that was held back while a modal window was open.
    tmrSystem.setInterval(1000);
    connect(&tmrSystem, &QTimer::timeout, this, [this] {
        Panel5->ShowClockTime(Now());
        SendAppMessage(Panel5->Clock, WM_CLOCK_TICK, 0, 0);
        if (m_pendingVersion)
            ShowVersionNotice();
    });
    tmrSystem.start();
    Panel5->ShowClockTime(Now());
    // Installed on the whole application, so F1 to F3 reach eventFilter whichever widget or window
    // has the focus.
    qApp->installEventFilter(this);
    m_keepAwake = new TKeepAwake(this);
    // The desktop session is ending: log out as on exit.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { BeginShutdown(); });
}

TfrmMain::~TfrmMain()
{
    // Filter and timer go first, so no key or tick can reach a window that is being torn down.
    qApp->removeEventFilter(this);
    tmrSystem.stop();
    // No worker may outlive the tree it uses: end their exchanges, then wait for them.
    if (m_cycle)
        m_cycle->Stop();
    if (m_station)
        m_station->CancelExchanges();
    ServerTasks::CancelAll();
    // Waits at most 10 seconds; a timeout is only logged and destruction carries on.
    if (!ServerTasks::WaitAll(10000))
        Log(QStringLiteral("退出:后台线程未在10秒内结束"), LogDataThread);
    m_cycle.reset();
    if (m_tools)
        delete m_tools.data();
    // The debug window was created without a parent, so nothing else deletes it.
    if (m_debug)
        delete m_debug.data();
    // Detaches the tree UI before m_tree is destroyed, so it never holds a pointer to a deleted
    // tree.
    m_treeUi->SetTree(nullptr);
    m_tree.reset();
    // Clears the global handle only if it still names this window.
    if (MainWindowHandle() == this)
        SetMainWindowHandle(nullptr);
}

// Creates the widgets and wires their signals; apart from the two arrow buttons, positions are
// left to LayoutPanels.
void TfrmMain::BuildLayout()
{
    Panel1 = new MainTitleBar(this);
    Panel5 = new MainStatusBar(this);

    pnlLeftToolbar = new QWidget(this);
    pnlLeftToolbar->setObjectName(QStringLiteral("pnlLeftToolbar"));
    pnlLeftToolbar->setAutoFillBackground(true);
    QPalette light = pnlLeftToolbar->palette();
    light.setColor(QPalette::Window, QColor(225, 231, 231));
    pnlLeftToolbar->setPalette(light);
    btnArrowLeft = new QToolButton(pnlLeftToolbar);
    btnArrowLeft->setArrowType(Qt::LeftArrow);
    btnArrowLeft->setToolTip(QStringLiteral("向左收起界面"));
    // The arrow buttons sit at fixed spots 100 and 117 pixels below the left panel's column
    // bottom.
    btnArrowLeft->setGeometry(19, TLeftPanel::ColumnBottom + 100, 47, 17);
    btnArrowRight = new QToolButton(pnlLeftToolbar);
    btnArrowRight->setArrowType(Qt::RightArrow);
    btnArrowRight->setToolTip(QStringLiteral("向右弹出界面"));
    btnArrowRight->setGeometry(19, TLeftPanel::ColumnBottom + 100 + 17, 47, 17);
    // Collapses the tree to 0 width without touching the saved width, so the right arrow can
    // restore it.
    connect(btnArrowLeft, &QToolButton::clicked, this, [this] { SetTreePanelWidth(0); });
    // The panel comes back as wide as the user left it (a width dragged wider stays), 249 at first.
    connect(btnArrowRight, &QToolButton::clicked, this,
            [this] { SetTreePanelWidth(std::max(UiState().LeftPanelWidth, MinTreeWidth)); });

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    tvGpsTree = new QTreeView(Panel3);
    tvGpsTree->setObjectName(QStringLiteral("tvGpsTree"));
    // The model is a member of the window, so the view never owns it.
    tvGpsTree->setModel(&m_model);
    tvGpsTree->setHeaderHidden(true);
    tvGpsTree->setFrameShape(QFrame::NoFrame);
    tvGpsTree->setFont(UiFont(16));
    tvGpsTree->setIndentation(35);
    tvGpsTree->setIconSize(QSize(16, 16));
    tvGpsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvGpsTree->setItemsExpandable(false); // the tree stays expanded
    tvGpsTree->setExpandsOnDoubleClick(false);
    tvGpsTree->setAutoScroll(true);
    QPalette treePalette = tvGpsTree->palette();
    treePalette.setColor(QPalette::HighlightedText, Qt::white);
    // Gives the inactive highlight the active colour, so the selected row stays marked after the
    // tree loses focus.
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         treePalette.color(QPalette::Active, QPalette::Highlight));
    tvGpsTree->setPalette(treePalette);
    // Any collapse is undone at once, which keeps every branch open.
    connect(tvGpsTree, &QTreeView::collapsed, tvGpsTree, &QTreeView::expand);

    Splitter1 = new TSplitterBar(this, [this](int left, bool finished) { SplitterMoved(left, finished); });

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    QWebEngineView *web = nullptr;
    // Without the WebMap option the map area is a plain widget and TBaiDuMap is given a null web
    // view.
    if (m_options.WebMap) {
        web = new QWebEngineView(Panel4);
        cpwMap = web;
    } else {
        cpwMap = new QWidget(Panel4);
    }
    cpwMap->setObjectName(QStringLiteral("cpwMap"));
    m_map = new TBaiDuMap(web, this);
}

// Worked example: with w=1280 and m_treeWidth=249, the tree spans x 89 to 338, the splitter is 3
// pixels wide at 338, and the map starts at 341 with a width of 939; every middle widget is as
// tall as the window minus both bars.
void TfrmMain::LayoutPanels()
{
    if (!cpwMap) // still being built (drawn buttons render their parent early)
        return;
    const int w = width();
    const int h = height();
    // Clamped to 0 for a window shorter than the two bars together.
    const int middle = std::max(0, h - MainTitleBar::BarHeight - MainStatusBar::BarHeight);
    Panel1->setGeometry(0, 0, w, MainTitleBar::BarHeight);
    Panel5->setGeometry(0, h - MainStatusBar::BarHeight, w, MainStatusBar::BarHeight);
    pnlLeftToolbar->setGeometry(0, MainTitleBar::BarHeight, ToolbarWidth, middle);
    Panel3->setGeometry(ToolbarWidth, MainTitleBar::BarHeight, m_treeWidth, middle);
    tvGpsTree->setGeometry(0, 0, m_treeWidth, middle);
    const int splitterLeft = ToolbarWidth + m_treeWidth;
    Splitter1->setGeometry(splitterLeft, MainTitleBar::BarHeight, 3, middle);
    const int mapLeft = splitterLeft + 3;
    // Clamped, so a tree wider than the window gives the map no width at all rather than a
    // negative one.
    Panel4->setGeometry(mapLeft, MainTitleBar::BarHeight, std::max(0, w - mapLeft), middle);
    cpwMap->setGeometry(0, 0, Panel4->width(), middle);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutPanels();
}

TfrmMainMenu *TfrmMain::ToolWindow() const
{
    return m_tools;
}

void TfrmMain::SetTreePanelWidth(int width)
{
    // Negative widths become 0; nothing caps the width above.
    m_treeWidth = std::max(0, width);
    LayoutPanels();
}

int TfrmMain::TreePanelWidth() const
{
    return m_treeWidth;
}

void TfrmMain::SplitterMoved(int left, bool finished)
{
    // Narrower than 10 px is refused; the panel then stays 10 wide.
    SetTreePanelWidth(std::max(MinTreeWidth, left - ToolbarWidth));
    if (finished) {
        // The tree panel's width is kept (it is what the next start reads back as the width).
        UiState().LeftPanelWidth = m_treeWidth;
        // Writes the width to the saved settings as well as to UiState, and only when the drag
        // ends, not on every move.
        WriteLeftPanelWidth(m_treeWidth);
    }
}

void TfrmMain::ConnectButtons()
{
    // Turns each member-function pointer into a handler for the drawn button's Click signal.
    const auto onClick = [this](TDrawnControl *button, void (TfrmMain::*action)()) {
        connect(button, &TDrawnControl::Click, this, [this, action] { (this->*action)(); });
    };
    onClick(Panel1->btnSearch, &TfrmMain::SearchGps);
    onClick(Panel1->btnSearchTank, &TfrmMain::SearchTankName);
    onClick(Panel1->btnExit, &TfrmMain::ExitClicked);
    onClick(Panel1->btnWeb, &TfrmMain::OpenWebSite);
    onClick(Panel1->btnMap, &TfrmMain::ShowMapMenu);
    onClick(Panel1->btnUpdate, &TfrmMain::ManualVersionCheck);
    onClick(Panel5->btnDebug, &TfrmMain::ShowDebugWindow);
    onClick(Panel5->btnTools, &TfrmMain::ToggleToolWindow);
    // Enter in the search box does what the search button does.
    connect(Panel1->Edit1, &QLineEdit::returnPressed, this, &TfrmMain::SearchGps);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Everything below runs on the first show only: exit caption, map page and tree expansion.
    if (m_shown)
        return;
    m_shown = true;
    Panel1->btnExit->SetCaption(MainTitleBar::ExitCaption(LoginInfo().UserName));
    // The page URL is built from the server host, the map port and the current time.
    m_map->Navigate(TBaiDuMap::PageUrl(ServerHost(), ServerConfig().MapPort, Now()));
    tvGpsTree->expandAll();
}

void TfrmMain::OnDocumentComplete(bool first, bool ok)
{
    // The first finished page starts the data half a second later, whether or not the page loaded.
    if (first) {
        m_map->RunScript(QStringLiteral("document.body.style.border='none'"));
        if (!ok)
            Log(QStringLiteral("地图页面未能加载,数据照常开始"), LogMapUpdate);
        QTimer::singleShot(500, this, &TfrmMain::StartData);
        return;
    }
    if (ok)
        m_map->ReadCodeType([this](const QString &value) { m_treeUi->HandleMapRequest(value); });
}

void TfrmMain::StartData()
{
    // Guard, so the data chain starts once even if a first page is reported more than once.
    if (m_dataStarted)
        return;
    m_dataStarted = true;
    const QString stationId = LoginInfo().StationId;
    // Reads the logged-in station's name and city on a worker task; the result goes on to
    // StationRecordRead.
    RunServerTask<TStationNameCity>(
        this, [stationId](TaskCancel &) { return ReadStationNameCity(stationId); },
        [this](TStationNameCity station) { StationRecordRead(station.Name, station.City); },
        TaskOptions{{}, QStringLiteral("读取砂浆站信息")});
}

void TfrmMain::StationRecordRead(const QString &name, const QString &city)
{
    // Stored in the session before the tree is built, because CreateTree names the root node after
    // StationName and WM_CENTER_CITY reads StationCity.
    Session().StationName = name;
    Session().StationCity = city;
    QTimer::singleShot(1000, this, &TfrmMain::CreateTree);
}

void TfrmMain::CreateTree()
{
    // Held by shared pointer because worker tasks, such as the logout in BeginShutdown, capture it
    // and may outlive this window's use of it.
    m_station = std::make_shared<TStationData>();
    m_tree = std::make_unique<TTreeManage>(&m_model, *m_station, m_stationModel);
    m_tree->SetMap(m_map);
    m_tree->SetWarnManager(m_warn.get());
    const TImageList icons = TankImageList(16);
    // The icon list is copied into the provider; an index outside the list gives an empty icon.
    m_tree->SetIconProvider([icons](int index) {
        return index >= 0 && index < icons.size() ? QIcon(QPixmap::fromImage(icons.at(index))) : QIcon();
    });
    connect(m_tree.get(), &TTreeManage::ExpandRequested, tvGpsTree, &QTreeView::expandAll);
    connect(m_tree.get(), &TTreeManage::InfoTextChanged, Panel5, &MainStatusBar::SetInfo);
    connect(m_tree.get(), &TTreeManage::BuildProgress, this, [this](qint64 i, qint64 total) {
        Panel5->ShowProgress(MainStatusBar::InitProgress(i, total, QStringLiteral("初始化砂浆站数据:")),
                             MainStatusBar::Blue);
    });
    connect(m_tree.get(), &TTreeManage::UpdateProgress, this, [this](qint64 i, qint64 total) {
        Panel5->ShowProgress(MainStatusBar::InitProgress(i, total, QStringLiteral("更新砂浆站数据:")),
                             MainStatusBar::Blue);
    });
    m_tree->AddRootNode(Session().StationName);

    // The cycle shares the station data and drives the tree; its signals below feed the status
    // bar, the version check and session recovery.
    m_cycle = std::make_unique<TDataCycle>(m_station, *m_tree);
    connect(m_cycle.get(), &TDataCycle::InitialDataReady, this, &TfrmMain::OnInitialDataReady);
    connect(m_cycle.get(), &TDataCycle::PeriodicDataReady, this, &TfrmMain::OnPeriodicDataReady);
    connect(m_cycle.get(), &TDataCycle::VersionCheckDue, this, &TfrmMain::DailyVersionCheck);
    connect(m_cycle.get(), &TDataCycle::SessionLost, this, &TfrmMain::RecoverSession);
    connect(m_cycle.get(), &TDataCycle::HeartbeatStarted, this, [this](const QDateTime &at) {
        Panel5->lblUpdateTime->setToolTip(QStringLiteral("心跳包发送时间:") + at.toString(TimeFormat));
    });
    m_treeUi->SetTree(m_tree.get());
    m_treeUi->SetCycle(m_cycle.get());

    // The initial load starts only after the tree UI has the tree and the cycle, so results have
    // somewhere to go.
    m_cycle->StartInitialLoad();
    Panel5->SetUpdateTime(Now());
    m_lastUpdate = Now();
    emit DataStarted();
}

void TfrmMain::OnInitialDataReady()
{
    // Kept for the tool window and for the wait estimate in WM_AUTO_UPDATE.
    m_stationSize = m_cycle->StationSize();
    m_lastUpdate = Now();
    Panel5->SetUpdateTime(m_lastUpdate);
    Panel5->SetProgressHints(QStringLiteral("下次数据更新间,2分钟后"), QString());
    tvGpsTree->expandAll();
    emit InitialDataShown();
}

void TfrmMain::OnPeriodicDataReady(bool siteOk, bool gpsOk)
{
    m_lastUpdate = Now();
    Panel5->SetUpdateTime(m_lastUpdate);
    // With both channels answering, the hints show the cycle's refresh interval; otherwise a red
    // notice names each channel's state, channel 1 being the site server and channel 2 the GPS
    // server.
    if (siteOk && gpsOk) {
        m_stationSize = m_cycle->StationSize();
        const QString ticks = QString::number(m_cycle->RefreshTicks());
        Panel5->SetProgressHints(QStringLiteral("更新时间间隔") + ticks,
                                 QStringLiteral("下次更新时间间隔:") + ticks + QStringLiteral("分钟"));
    } else {
        const auto state = [](bool ok, int n) {
            return QString::number(n) + (ok ? QStringLiteral("号通道正常") : QStringLiteral("号通道断开"));
        };
        Panel5->ShowNotice(QStringLiteral("网络状态:") + state(siteOk, 1) + QLatin1Char(',') + state(gpsOk, 2),
                           Qt::red);
    }
    RefreshMemory();
    emit PeriodicDataShown();
}

void TfrmMain::RefreshMemory()
{
    Panel5->SetMemoryText(m_memory.MemoryText());
    // Trims when the current memory figure passes 500, in the unit MemoryFigures reports.
    if (m_memory.MemoryFigures().Current > 500)
        TrimMemory();
}

void TfrmMain::TrimMemory()
{
    TTools::TrimMemory();
    Log(QStringLiteral("清理内存"), LogMemory);
}

bool TfrmMain::event(QEvent *event)
{
    const int type = int(event->type());
    // Only event types from WM_APP_BASE to WM_CLOCK_TICK count as app messages; the cast below
    // takes every event in that range to be an AppMessageEvent.
    if (type < WM_APP_BASE || type > WM_CLOCK_TICK)
        return QWidget::event(event);
    auto *message = static_cast<AppMessageEvent *>(event);
    const QColor blue = MainStatusBar::Blue;
    switch (type) {
    case WM_DOWNLOAD_PROGRESS:
        Panel5->ShowProgress(MainStatusBar::DownloadProgress(message->wParam, message->lParam), blue);
        return true;
    case WM_INIT_PROGRESS:
        Panel5->ShowProgress(
            MainStatusBar::InitProgress(message->wParam, message->lParam, QStringLiteral("初始化砂浆站数据:")), blue);
        return true;
    case WM_UPDATE_PROGRESS:
        Panel5->ShowProgress(
            MainStatusBar::InitProgress(message->wParam, message->lParam, QStringLiteral("更新砂浆站数据:")), blue);
        return true;
    case WM_CHANNEL_STATE:
        // lParam 1 renames the root node; 2 gives a red notice and 3 a blue one, and both restart
        // the scan timer at its initial interval; any other value is swallowed without effect.
        if (message->lParam == 1) {
            if (m_tree && m_tree->RootNode())
                m_tree->RootNode()->setText(message->text);
            return true;
        }
        if (message->lParam == 2 || message->lParam == 3) {
            Panel5->ShowNotice(MainStatusBar::ChannelStateText(message->wParam, message->lParam, Now()),
                               message->lParam == 2 ? QColor(Qt::red) : blue);
            if (m_cycle)
                m_cycle->ScanTimer().start(TDataCycle::InitialIntervalMs);
        }
        return true;
    case WM_AUTO_UPDATE:
        if (message->lParam == 1) {
            // Estimated wait: one minute per 50 stations, plus 2, minus the minutes since the last
            // update. With 120 stations and 0.5 minutes gone, 120/50=2 in integer division, so
            // 2+1-0.5+1=3.5, truncated to 3; once the result drops below 1, no minute count is
            // shown.
            const double elapsed = m_lastUpdate.msecsTo(Now()) / 60000.0;
            const int minutes = int(std::trunc((m_stationSize / 50 + 1) - elapsed + 1));
            QString text = QStringLiteral("数据自动更新,请等待...");
            if (minutes >= 1)
                text += QString::number(minutes) + QStringLiteral("分钟");
            Panel5->ShowNotice(text, blue);
        } else {
            Panel5->ShowNotice(QStringLiteral("数据已暂停更新"), blue);
        }
        return true;
    case WM_TOOLS_HIDDEN:
        m_toolsHiddenAt = Now();
        return true;
    case WM_WARN_COUNT:
        m_leftPanel->SetAlarmBadge(int(message->wParam));
        return true;
    case WM_NEW_VERSION:
        // Over an open modal window the notice would nest in its loop: it waits for the window to go.
        m_pendingVersion = std::make_pair(int(message->wParam), int(message->lParam));
        // A newer message replaces a notice still pending, so only the latest versions are shown.
        ShowVersionNotice();
        return true;
    case WM_CENTER_CITY:
        m_map->SetCenter(Session().StationCity);
        return true;
    default:
        return QWidget::event(event);
    }
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The three keys are consumed, so the focused widget never sees them; every other key
        // passes on.
        if (key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F3) {
            if (key == Qt::Key_F1)
                m_treeUi->RefreshSelectedTank();
            else if (key == Qt::Key_F2)
                ShowDebugWindow();
            else
                Panel1->Edit1->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The activation that the tool button's own click brings (it can arrive after the click) must not
    // hide the window that click has just shown.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_tools &&
        m_toolsShownAt.msecsTo(Now()) > 500) {
        m_tools->hide();
        m_toolsHiddenAt = Now();
    }
}

void TfrmMain::OpenWebSite()
{
    QDesktopServices::openUrl(QUrl(ServerConfig().WebSite));
}

void TfrmMain::ShowMapMenu()
{
    // The map menu opens 540 pixels left of the window's right edge and 37 below its top.
    Panel1->pmSelectMap->popup(mapToGlobal(QPoint(width() - 540, 37)));
}

void TfrmMain::SearchTankName()
{
    tvGpsTree->setFocus();
    // The tank-name search is an optional callback; without one, the click only focuses the tree.
    if (m_tankSearch)
        m_tankSearch(this, tvGpsTree);
}

void TfrmMain::SearchGps()
{
    tvGpsTree->setFocus();
    const QString wanted = Panel1->Edit1->text().trimmed();
    // An empty or all-blank search text does nothing beyond the focus change.
    if (wanted.isEmpty())
        return;
    // Every tank node in index order; the last match stays selected.
    QStandardItem *found = nullptr;
    std::function<void(QStandardItem *)> visit = [&](QStandardItem *item) {
        const SingleNode *n = TTreeManage::NodeData(item);
        // Only tank nodes with realtime data match, compared by trimmed GPS ID against the trimmed
        // search text.
        if (n && n->Kind == TankNodeKind && n->Realtime && GetTrimmed(n->Realtime->gpsId) == wanted) {
            tvGpsTree->setFocus();
            tvGpsTree->setCurrentIndex(item->index());
            found = item;
        }
        for (int row = 0; row < item->rowCount(); ++row)
            visit(item->child(row));
    };
    for (int row = 0; row < m_model.rowCount(); ++row)
        visit(m_model.item(row));
    // The map goes to the tank the search selected, as a double click takes it there.
    if (found && m_treeUi)
        m_treeUi->CenterOnTank(found);
}

void TfrmMain::ToggleToolWindow()
{
    // Three cases: the first click creates and shows the window, a click while it is visible hides
    // it, and a click while it is hidden shows it again.
    if (!m_tools) {
        m_tools = new TfrmMainMenu(this, m_stationSize);
        m_tools->PageControl1->setCurrentIndex(0);
        m_tools->show();
        m_tools->activateWindow(); // takes the focus, so a click back on this window hides it again
        m_toolsShownAt = Now();
        return;
    }
    if (m_tools->isVisible()) {
        m_tools->hide();
        m_toolsHiddenAt = Now();
        return;
    }
    // The click that took the focus away from the tool window must not bring it straight back.
    if (m_toolsHiddenAt.msecsTo(Now()) > 500) {
        m_tools->show();
        m_tools->activateWindow();
        m_toolsShownAt = Now();
    }
}

void TfrmMain::ShowDebugWindow()
{
    // Created once without a parent and reused; the destructor deletes it.
    if (!m_debug)
        m_debug = new TfrmDebug(nullptr);
    m_debug->show();
    m_debug->raise();
}

void TfrmMain::RunVersionQuery(std::function<void(std::optional<std::pair<int, int>>)> done)
{
    // Only one query runs at a time; a call made while one runs, or with no query set, is dropped
    // and its callback never runs.
    if (m_versionCheckRunning || !m_versionQuery)
        return;
    m_versionCheckRunning = true;
    using Versions = std::optional<std::pair<int, int>>;
    // Copied, so the worker calls its own copy of the query.
    VersionQuery query = m_versionQuery;
    RunServerTask<Versions>(
        this, [query](TaskCancel &) { return query(); },
        [this, done = std::move(done)](Versions versions) {
            // Cleared before done runs, so a callback can start another query.
            m_versionCheckRunning = false;
            done(versions);
        },
        TaskOptions{{}, QStringLiteral("版本查询")});
}

void TfrmMain::ShowVersionNotice()
{
    // Returns with the notice still pending while a modal window is open, so the next clock tick
    // tries again; during exit it is never shown.
    if (!m_pendingVersion || m_exiting || QApplication::activeModalWidget())
        return;
    const auto [local, server] = *m_pendingVersion;
    m_pendingVersion.reset();
    // Versions are integers in thousandths: 1250 shows as 1.25.
    ShowInformation(this, QString::asprintf("发现新版本%0.2f,当前版本为%0.2f,建议升级到新版本", server / 1000.0,
                                            local / 1000.0));
}

void TfrmMain::ShowVersionPicture(bool newer)
{
    Panel1->btnUpdate->SetImageIndex(newer ? 6 : 5);
    Panel1->btnUpdate->RepaintIcon();
}

void TfrmMain::DailyVersionCheck()
{
    // At most one successful check per calendar day; m_lastVersionCheck changes only when an
    // answer arrives.
    if (Now().date() == m_lastVersionCheck.date())
        return;
    RunVersionQuery([this](std::optional<std::pair<int, int>> versions) {
        if (!versions)
            return; // tried again after the next cycle
        // The pair is local version first, server version second, so a newer version means the
        // server's number is larger.
        const bool newer = versions->first < versions->second;
        ShowVersionPicture(newer);
        if (newer)
            PostAppMessage(this, WM_NEW_VERSION, versions->first, versions->second);
        m_lastVersionCheck = Now();
    });
}

void TfrmMain::ManualVersionCheck()
{
    // A manual check needs the station data and both channels connected; otherwise the click does
    // nothing.
    if (!m_station || !m_station->ChannelsConnected())
        return;
    RunVersionQuery([this](std::optional<std::pair<int, int>> versions) {
        if (!versions)
            return;
        ShowVersionPicture(versions->first < versions->second);
        // The update window is an optional callback given both versions.
        if (m_updateWindow)
            m_updateWindow(this, versions->first, versions->second);
    });
}

void TfrmMain::ExitClicked()
{
    // A before-exit hook that returns true takes the exit over, and nothing more happens here.
    if (m_exiting || (m_beforeExit && m_beforeExit()))
        return;
    if (TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("您要退出当前系统吗?")) !=
        TfrmShowMessage::mrOk)
        return;
    BeginShutdown();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // True only after FinishShutdown, so only the shutdown path can really close the window.
    if (m_closeAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    // The window manager's close (Alt+F4) asks what "[退出]" asks, tray choice included; asked after this
    // event so its modal loop does not run inside the close.
    if (!m_exiting)
        QTimer::singleShot(0, this, &TfrmMain::ExitClicked);
}

void TfrmMain::BeginShutdown()
{
    if (m_exiting)
        return;
    // Set before anything else, so a second exit, the desktop's session end or a refused recovery
    // cannot start shutdown twice.
    m_exiting = true;
    Log(QStringLiteral("退出系统:注销登录"), LogDataThread);
    if (m_cycle)
        m_cycle->Stop();
    ServerTasks::CancelAll();
    DropInstrumentJobs();
    // The cycle and every task are stopped before the login number is read; the logout tasks below
    // are started after that CancelAll.
    const qint32 loginNumber = LoginInfo().LoginNumber;
    // A refused login leaves nothing to log out of; neither does a start that never logged in.
    const bool loggedIn = loginNumber > 0 && m_reloginReason.isEmpty();
    if (!loggedIn) {
        FinishShutdown();
        return;
    }
    Panel5->ShowNotice(QStringLiteral("正在退出系统,请稍候..."), MainStatusBar::Blue);
    setCursor(Qt::WaitCursor);
    // The task holds the station data; the window closes only when it has ended.
    if (m_station) {
        RunServerTask(
            this,
            [data = m_station, loginNumber](TaskCancel &cancel) {
                // Cancelling aborts the station's exchanges; the two channels are then logged out
                // one after the other, each within LogoutBudgetMs.
                cancel.OnCancel([data] { data->CancelExchanges(); });
                TLoginExchange::Logout(data->SiteServer().Channel(), loginNumber, LogoutBudgetMs);
                TLoginExchange::Logout(data->GpsServer().Channel(), loginNumber, LogoutBudgetMs);
            },
            [this] { FinishShutdown(); }, TaskOptions{{}, QStringLiteral("注销登录")});
    } else {
        // No data channel yet (the tree is not built): the login still holds a session on the server,
        // which would refuse the next start as already logged in.
        auto exchange = std::make_shared<TLoginExchange>(ServerHost(), ServerPort(), LogoutBudgetMs);
        RunServerTask(
            this,
            [exchange, loginNumber](TaskCancel &cancel) {
                cancel.OnCancel([exchange] { exchange->Abort(); });
                exchange->LogoutOnce(loginNumber, LogoutBudgetMs);
            },
            [this] { FinishShutdown(); }, TaskOptions{{}, QStringLiteral("注销登录")});
    }
    // Both logouts are bounded; this is the last word if something still hangs.
    QTimer::singleShot(2 * LogoutBudgetMs + 1000, this, [this] {
        if (m_closeAllowed)
            return;
        Log(QStringLiteral("退出系统:注销未在时限内完成,直接退出"), LogDataThread);
        ServerTasks::CancelAll();
        FinishShutdown();
    });
}

void TfrmMain::FinishShutdown()
{
    // Runs once, even when a finished logout and the fallback timer both arrive.
    if (m_closeAllowed)
        return;
    // Set before close(), so closeEvent accepts instead of asking again.
    m_closeAllowed = true;
    unsetCursor();
    close();
    emit ShutdownFinished();
}

void TfrmMain::RecoverSession(const QString &why)
{
    // Ignored while a recovery runs or the window is exiting.
    if (m_recovering || m_exiting)
        return;
    // A refused or unanswered try is not repeated at every tick: that would walk into the server's
    // password back-off and lock the real user out at this address.
    if (m_sinceFailedRecovery.isValid() && !m_sinceFailedRecovery.hasExpired(RecoveryRetryMs))
        return;
    m_recovering = true;
    Log(QStringLiteral("登录已失效(") + why + QStringLiteral("),自动重新登录..."), LogDataThread);
    Panel5->ShowNotice(QStringLiteral("网络状态:登录已失效,正在重新登录..."), MainStatusBar::Blue);
    // A copy of the held login, so the worker never reads the shared login info.
    const TLoginInfo held = LoginInfo();
    auto exchange = std::make_shared<TLoginExchange>(ServerHost(), ServerPort());
    RunServerTask<TLoginOutcome>(
        this,
        [exchange, held](TaskCancel &cancel) {
            cancel.OnCancel([exchange] { exchange->Abort(); });
            return exchange->Login(held.StationId, held.UserName, held.Password);
        },
        [this](TLoginOutcome outcome) {
            m_recovering = false;
            const bool ok = outcome.Status == TLoginStatus::Accepted;
            if (ok) {
                // A success clears the back-off, so a later loss of session can be recovered at
                // once.
                m_sinceFailedRecovery.invalidate();
                // The roles may have changed while the server had forgotten us.
                ApplyLoginOutcome(outcome, LoginInfo(), RoleManage());
                Log(QStringLiteral("重新登录成功,登录号:") + QString::number(outcome.Info.LoginNumber), LogDataThread);
                Panel5->ShowNotice(QStringLiteral("网络状态:已重新登录,正在更新数据"), MainStatusBar::Blue);
                if (m_cycle)
                    m_cycle->DownloadSoon();
            } else if (outcome.Status == TLoginStatus::Refused) {
                // The held password is no longer good: only the user can mend that.
                m_reloginReason = QStringLiteral("登录信息不正确(用户ID或用户名和密码),请重新登录");
                Log(QStringLiteral("重新登录被拒绝:") + m_reloginReason, LogDataThread);
                Panel5->ShowNotice(QStringLiteral("网络状态:重新登录被拒绝"), Qt::red);
            } else {
                // Already-logged-in and unanswered tries start the back-off clock; a refusal does
                // not, because it ends the program below.
                m_sinceFailedRecovery.start();
                const QString text = outcome.Status == TLoginStatus::AlreadyLoggedIn
                                         ? QStringLiteral("当前帐号已经登录")
                                         : QStringLiteral("服务器没有应答");
                Log(QStringLiteral("重新登录失败(") + text + QStringLiteral("),1分钟后再试"), LogDataThread);
                Panel5->ShowNotice(QStringLiteral("网络状态:重新登录失败(") + text + QStringLiteral("),1分钟后再试"),
                                   Qt::red);
            }
            emit SessionRecovered(ok);
            // A refusal sets the reason, and with it BeginShutdown skips the logout and closes the
            // window.
            if (!m_reloginReason.isEmpty())
                BeginShutdown();
        },
        TaskOptions{{}, QStringLiteral("重新登录")});
}

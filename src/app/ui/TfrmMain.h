#pragma once
// The program's main window: title bar, left toolbar, station tree, web map and status bar. Owns the
// tree manager, the data cycle, the map bridge and the alarm manager; receives every notice the
// background work sends as an app message.
#include "alarms/TWarnMessageManage.h"
#include "platform/TTools.h"
#include "station/StationModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QToolButton;
class QTreeView;
class MainStatusBar;
class MainTitleBar;
class TBaiDuMap;
class TDataCycle;
class TDrawnControl;
class TLeftPanel;
class TMainTree;
class TStationData;
class TTreeManage;
class TfrmDebug;
class TfrmMainMenu;

struct TMainWindowOptions
{
    bool WebMap = true;               // false: no web engine; map calls only wait (headless tests)
    TWarnMessageManageOptions Alarms; // where the alarm manager keeps its cache
};

class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // The update part's version query, run on a worker: (local, server) version x 1000, or nullopt
    // when the request failed.
    using VersionQuery = std::function<std::optional<std::pair<int, int>>()>;
    // Opens the update window modally with the local and server versions.
    using UpdateWindow = std::function<void(QWidget *owner, int local, int server)>;

    explicit TfrmMain(TMainWindowOptions options = {});
    ~TfrmMain() override;

    // Reads the station record, creates the tree manager and runs the initial load. Runs once, after
    // the first map page load; public so a window without a web map can be started.
    void StartData();
    // What the drawn buttons of the title and status bars do.
    void SearchGps();
    void SearchTankName();
    void OpenWebSite();
    void ShowMapMenu();
    void ToggleToolWindow();
    void DailyVersionCheck();
    bool VersionCheckRunning() const { return m_versionCheckRunning; }
    void ManualVersionCheck();
    void SetVersionQuery(VersionQuery query) { m_versionQuery = std::move(query); }
    void SetUpdateWindow(UpdateWindow window) { m_updateWindow = std::move(window); }
    // Opens the tank search window modally on the tree ("搜罐号").
    using TankSearch = std::function<void(QWidget *owner, QTreeView *tree)>;
    void SetTankSearch(TankSearch search) { m_tankSearch = std::move(search); }
    // Asks the user, then BeginShutdown.
    void ExitClicked();
    // Runs first at the exit button; true when it took care of it (the window went to the tray).
    void SetBeforeExit(std::function<bool()> hook) { m_beforeExit = std::move(hook); }
    // Every way out (exit button, window manager close, session end, SIGTERM): stops the data cycle,
    // cancels the windows' exchanges, drops queued instrument jobs, logs out on both channels (at most
    // LogoutBudgetMs each) with a busy sign, then closes. Idempotent.
    void BeginShutdown();
    bool ShuttingDown() const { return m_exiting; }
    static constexpr int LogoutBudgetMs = 2000;
    // A failed silent login waits this long before the next try (the server's password back-off).
    static constexpr int RecoveryRetryMs = 60000;
    // Set when the server refused the held credentials: the login window comes back with this text.
    QString ReloginReason() const { return m_reloginReason; }
    bool RecoveryRunning() const { return m_recovering; }
    // A new-version notice waiting for the open modal window to go.
    bool VersionNoticePending() const { return m_pendingVersion.has_value(); }
    void TrimMemory();
    void SetTreePanelWidth(int width);
    int TreePanelWidth() const;

    MainTitleBar *TitleBar() const { return Panel1; }
    MainStatusBar *StatusBar() const { return Panel5; }
    TLeftPanel *LeftPanel() const { return m_leftPanel; }
    TMainTree *TreeUi() const { return m_treeUi; }
    TTreeManage *Tree() const { return m_tree.get(); }
    TStationData *Station() const { return m_station.get(); }
    TStationModel &StationModel() { return m_stationModel; }
    TDataCycle *Cycle() const { return m_cycle.get(); }
    TBaiDuMap *Map() const { return m_map; }
    TfrmMainMenu *ToolWindow() const;
    TWarnMessageManage &WarnManager() { return *m_warn; }
    QStandardItemModel &Model() { return m_model; }
    QDateTime ToolsHiddenAt() const { return m_toolsHiddenAt; }
    int StationSizeCopy() const { return m_stationSize; }

    QWidget *pnlLeftToolbar = nullptr;
    QWidget *Panel3 = nullptr;
    QTreeView *tvGpsTree = nullptr;
    QWidget *Splitter1 = nullptr;
    QWidget *Panel4 = nullptr;
    QWidget *cpwMap = nullptr;
    QToolButton *btnArrowLeft = nullptr;
    QToolButton *btnArrowRight = nullptr;

signals:
    void DataStarted();
    // A silent login after the server forgot the session: ok tells whether it was accepted.
    void SessionRecovered(bool ok);
    // The logout is through and the window has closed: the program's loops may end.
    void ShutdownFinished();
    void InitialDataShown();
    void PeriodicDataShown();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildLayout();
    void LayoutPanels();
    void ConnectButtons();
    void OnDocumentComplete(bool first, bool ok);
    void StationRecordRead(const QString &name, const QString &city);
    void CreateTree();
    void OnInitialDataReady();
    void OnPeriodicDataReady(bool siteOk, bool gpsOk);
    void RefreshMemory();
    void RunVersionQuery(std::function<void(std::optional<std::pair<int, int>>)> done);
    void ShowVersionPicture(bool newer);
    void ShowDebugWindow();
    void SplitterMoved(int left, bool finished);
    void RecoverSession(const QString &why);
    void FinishShutdown();
    void ShowVersionNotice();

    TMainWindowOptions m_options;
    MainTitleBar *Panel1 = nullptr;
    MainStatusBar *Panel5 = nullptr;
    TLeftPanel *m_leftPanel = nullptr;
    TMainTree *m_treeUi = nullptr;
    TBaiDuMap *m_map = nullptr;
    std::unique_ptr<TWarnMessageManage> m_warn;
    QStandardItemModel m_model;
    std::shared_ptr<TStationData> m_station; // workers hold it too
    TStationModel m_stationModel;           // the station as the windows read it; outlives the tree
    std::unique_ptr<TTreeManage> m_tree;
    std::unique_ptr<TDataCycle> m_cycle;
    QPointer<TfrmMainMenu> m_tools;
    QPointer<TfrmDebug> m_debug;
    class TKeepAwake *m_keepAwake = nullptr;
    TTools m_memory;
    QTimer tmrSystem;
    VersionQuery m_versionQuery;
    UpdateWindow m_updateWindow;
    TankSearch m_tankSearch;
    std::function<bool()> m_beforeExit;
    int m_treeWidth = 249;
    int m_stationSize = 0;
    bool m_dataStarted = false;
    bool m_shown = false;
    bool m_versionCheckRunning = false;
    bool m_exiting = false;
    bool m_closeAllowed = false;
    bool m_recovering = false;
    QElapsedTimer m_sinceFailedRecovery; // valid after a silent login failed
    QString m_reloginReason;
    std::optional<std::pair<int, int>> m_pendingVersion;
    QDateTime m_lastUpdate;
    QDateTime m_toolsHiddenAt;
    QDateTime m_toolsShownAt;
    QDateTime m_lastVersionCheck;
};

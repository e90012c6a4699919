/*
 * Wires the main window's pluggable parts. It fills the tree's TNodeWindows with factories for the
 * site, tank, instrument, move and replace dialogs and the tank panel. It gives the window its
 * version query and update dialog, creates the forecast helper and, where the platform has one,
 * the alarm tray, and installs the tank-name search. TreeUi() and TitleBar() are dereferenced at
 * once, so InstallMainWindows must run after TfrmMain has created them. Each factory reads
 * self->Tree() at call time, so it works whenever the tree manager exists, whatever happened at
 * install time.
 */
#include "app/ui/MainWindows.h"

#include "app/ui/MainTitleBar.h"
#include "app/ui/MainTree.h"
#include "app/ui/TLeftPanel.h"
#include "app/ui/TfrmMain.h"
#include "forecast/ui/ForecastUi.h"
#include "forecast/ui/TAlarmTray.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "ops/ui/TfrmGpsControl.h"
#include "session/Session.h"
#include "sites/ui/TfrmChangeInstrument.h"
#include "sites/ui/TfrmConstructionDatails.h"
#include "sites/ui/TfrmGpsDetails.h"
#include "sites/ui/TfrmMoveConstruction.h"
#include "sites/ui/TfrmNewConstruction.h"
#include "sites/ui/TfrmSearchTankName.h"
#include "sites/ui/TfrmShowTank.h"
#include "sync/TDataCycle.h"
#include "tree/SingleNode.h"
#include "tree/TTreeViewManageUnit.h"
#include "update/TUpdateSoftware.h"
#include "update/ui/TfrmUpdateSoftware.h"

#include <QPointer>
#include <QTreeView>
#include <memory>

namespace {
QString TankNameOf(TTreeManage *tree, const QString &gpsId)
{
    // Empty when there is no tree or the node carries no tank data.
    const SingleNode *n = tree ? TTreeManage::NodeData(tree->FindTankNode(gpsId)) : nullptr;
    return n && n->Tank ? GetTrimmed(n->Tank->tankName) : QString();
}

void InstallNodeWindows(TfrmMain &main)
{
    TfrmMain *self = &main;
    TNodeWindows &w = main.TreeUi()->Windows();
    // The tree manager exists only once the data has started; before that the menu never opens.
    w.SiteDetails = [self](QWidget *owner, SingleNode *n, QStandardItem *node) {
        if (self->Tree())
            TfrmConstructionDatails(owner, n, node, *self->Tree()).exec();
    };
    w.TankDetails = [self](QWidget *owner, SingleNode *n, QStandardItem *node) {
        if (self->Tree())
            TfrmGpsDetails(owner, n, node, *self->Tree()).exec();
    };
    w.InstrumentCommands = [self](QWidget *owner, const QString &gpsId, int page) {
        // The only factory without a tree check: with no tree, the tank name is simply empty.
        TfrmGpsControl(owner, page, gpsId, TankNameOf(self->Tree(), gpsId)).exec();
    };
    w.CreateSite = [self](QWidget *owner) {
        if (self->Tree())
            TfrmNewConstruction(owner, *self->Tree()).exec();
    };
    w.MoveTank = [self](QWidget *owner, SingleNode *, QStandardItem *node) {
        if (self->Tree())
            TfrmMoveConstruction(owner, node, *self->Tree()).exec();
    };
    w.ReplaceInstrument = [self](QWidget *owner, QStandardItem *node) {
        if (self->Tree())
            TfrmChangeInstrument(owner, node, *self->Tree()).exec();
    };
    // The panel is parented to the map panel; TMainTree deletes it when it opens another panel or
    // is destroyed.
    w.TankPanel = [self](QWidget *mapPanel, QStandardItem *siteNode) -> QWidget * {
        if (!self->Tree() || !mapPanel)
            return nullptr;
        auto *panel = new TfrmShowTank(mapPanel, siteNode, *self->Tree());
        panel->show();
        panel->raise();
        return panel;
    };
}

void InstallUpdateWindows(TfrmMain &main)
{
    // One version object: the query fills it on a worker, the update window then reads its reply.
    auto update = std::make_shared<TUpdateSoftware>(ServerHost(), ServerConfig().VersionPort);
    main.SetVersionQuery([update] { return update->QueryVersions(); });
    main.SetUpdateWindow(
        [update](QWidget *owner, int local, int server) { TfrmUpdateSoftware::Run(owner, *update, local, server); });
}
void InstallForecast(TfrmMain &main)
{
    // Through the QPointer, the lambdas give no tree, and count as a running download, once the
    // main window is gone or has no cycle.
    QPointer<TfrmMain> self(&main);
    auto *forecast = new TForecastUi(
        *main.TitleBar(), [self] { return self ? self->Tree() : nullptr; },
        [self] { return !self || !self->Cycle() || self->Cycle()->DownloadRunning(); }, &main);
    // Both the initial and the periodic data refresh the forecast.
    QObject::connect(&main, &TfrmMain::InitialDataShown, forecast, &TForecastUi::DataShown);
    QObject::connect(&main, &TfrmMain::PeriodicDataShown, forecast, &TForecastUi::DataShown);
}

void InstallTray(TfrmMain &main)
{
    // Without a tray, no before-exit hook is installed.
    if (!TAlarmTray::Available())
        return;
    TfrmMain *self = &main;
    auto *tray = new TAlarmTray(
        main, main.WarnManager(), [self] { self->LeftPanel()->OpenTool(TLeftPanel::Alarms); }, [self] { self->ExitClicked(); });
    // The window asks the tray before exiting whether to stay in the tray instead.
    main.SetBeforeExit([tray] { return tray->KeepInTray(); });
    QObject::connect(&main, &TfrmMain::PeriodicDataShown, tray, &TAlarmTray::CheckNewAlarms);
    QObject::connect(&main, &TfrmMain::InitialDataShown, tray, &TAlarmTray::CheckNewAlarms);
}
} // namespace

void InstallMainWindows(TfrmMain &main)
{
    InstallNodeWindows(main);
    InstallUpdateWindows(main);
    InstallForecast(main);
    InstallTray(main);
    // The search dialog is a local modal window. A found node is handed to CenterOnTank, but only
    // while TreeUi exists.
    main.SetTankSearch([&main](QWidget *owner, QTreeView *tree) {
        TfrmSearchTankName window(owner);
        window.SetTreeView(tree);
        window.SetFoundHandler([&main](QStandardItem *node) {
            if (main.TreeUi())
                main.TreeUi()->CenterOnTank(node);
        });
        window.exec();
    });
}

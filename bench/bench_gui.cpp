// Responsiveness: the longest gap between ticks of a 5 ms timer on the GUI thread while the main window
// runs its initial chain and three periodic chains against the 400-tank bench station (simulation on),
// and while the statistics window's site query waits on a server that answers after 5 s.
// On its own Xvfb, as a user runs the client: first the main window without its web map (its map calls
// are queued), then with the real web map, whose frames the web engine composites on the GUI thread in
// software mode.
#include "BenchSupport.h"

#include "app/ui/TfrmMain.h"
#include "controls/MessageBoxes.h"
#include "map/ui/TBaiDuMap.h"
#include "map/ui/WebEngineSetup.h"
#include "net/ServerAddress.h"
#include "session/Session.h"
#include "stats/ui/TStatisticsListViews.h"
#include "stats/ui/TStatisticsView.h"
#include "stats/ui/frmMaterielUnit.h"
#include "support/FaultProxy.h"
#include "support/XvfbDisplay.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace velkbench;

namespace {
class TGapMeter
{
public:
    TGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_max = std::max(m_max, double(now - m_last) / 1e6);
            m_last = now;
            ++m_ticks;
        });
    }
    void Start()
    {
        m_max = 0;
        m_ticks = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    double Stop()
    {
        m_timer.stop();
        return m_max;
    }
    int Ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_max = 0;
    int m_ticks = 0;
};

struct TCycleGaps
{
    double initial = 0;
    double periodic = 0;
};

// A new main window's initial chain and three periodic chains, each chain's longest gap.
TCycleGaps MeasureCycles(std::unique_ptr<TfrmMain> &frmMain, TBenchAlarms &alarms, bool webMap)
{
    frmMain = MakeMainWindow(alarms, webMap);
    QCoreApplication::processEvents();
    TGapMeter meter;
    TCycleGaps gaps;
    meter.Start();
    frmMain->StartData();
    if (!WaitFor(frmMain.get(), &TfrmMain::InitialDataShown, 120000))
        Fail(QStringLiteral("no initial data"));
    if (webMap) {
        // The page loads and draws the 400 markers meanwhile; that is part of what the user waits through.
        Settle(3000);
        if (!frmMain->Map() || !frmMain->Map()->PageLoaded())
            Fail(QStringLiteral("the map page did not load"));
    }
    gaps.initial = meter.Stop();
    if (frmMain->Tree()->TankNodes().size() != size_t(BenchUnits))
        Fail(QStringLiteral("initial tree has %1 tanks").arg(frmMain->Tree()->TankNodes().size()));

    meter.Start();
    for (int i = 0; i < 3; ++i) {
        Session().TickCount = 0; // the next tick downloads
        frmMain->Cycle()->tmrScanGpsTimer();
        if (!WaitFor(frmMain.get(), &TfrmMain::PeriodicDataShown, 120000))
            Fail(QStringLiteral("no periodic data"));
        if (webMap)
            Settle(500); // the page redraws the changed markers
    }
    gaps.periodic = meter.Stop();
    return gaps;
}
} // namespace

int main(int argc, char *argv[])
{
    XvfbDisplay display;
    if (!display.start(QStringLiteral("1366x768x24")))
        Fail(display.error());
    PrepareWebEngine(); // as the client's start does
    QApplication app(argc, argv);
    Init();
    StationServerProcess server;
    if (!StartBenchServer(
            server, {QStringLiteral("--simulate"), QStringLiteral("--simulate-interval"), QStringLiteral("1000")}) ||
        !LoginClient(server))
        Fail(QStringLiteral("bench server: ") + server.serverLog().right(400));
    // A notice must not open a modal box in the middle of a measurement; its text goes to the log.
    TTestBoxes boxes;

    TBenchAlarms alarms;
    std::unique_ptr<TfrmMain> frmMain;
    const TCycleGaps plain = MeasureCycles(frmMain, alarms, false);
    frmMain.reset();
    Info(QStringLiteral("gui.gap.initial"), plain.initial, QStringLiteral("ms"), QStringLiteral("initial chain"));
    Info(QStringLiteral("gui.gap.periodic"), plain.periodic, QStringLiteral("ms"),
         QStringLiteral("three periodic chains"));
    Figure(QStringLiteral("gui.gap.cycle"), std::max(plain.initial, plain.periodic), QStringLiteral("ms"), 50,
           QStringLiteral("initial + 3 periodic chains, 400 tanks, no web map"));

    // The window with the web map stays open through the statistics part, as in the client.
    TBenchAlarms webAlarms;
    const TCycleGaps web = MeasureCycles(frmMain, webAlarms, true);
    Info(QStringLiteral("gui.gap.web.initial"), web.initial, QStringLiteral("ms"),
         QStringLiteral("initial chain, the page loading and drawing its markers"));
    Info(QStringLiteral("gui.gap.web.periodic"), web.periodic, QStringLiteral("ms"),
         QStringLiteral("three periodic chains with the page redrawing"));
    Figure(QStringLiteral("gui.gap.cycle.web"), std::max(web.initial, web.periodic), QStringLiteral("ms"), 50,
           QStringLiteral("the same with the real web map (software drawing)"));

    TGapMeter meter;
    // The statistics window's connection goes through a proxy that holds every piece 2.5 s each way.
    FaultProxy proxy(server.host(), server.protocolPort());
    FaultProxy::Faults f;
    f.latencyMs = 2500;
    proxy.SetFaults(f);
    SetServerAddress(server.host(), proxy.Port(), server.instrumentPort());
    meter.Start();
    QElapsedTimer waited;
    waited.start();
    {
        TfrmMateriel window;
        window.show();
        window.SelectView(TfrmMateriel::ViewSite);
        auto *site = qobject_cast<TframeStatisticsConstruction *>(window.ViewAt(TfrmMateriel::ViewSite));
        if (!site)
            Fail(QStringLiteral("no site view"));
        if (!site->QueryRunning())
            site->Query();
        if (site->QueryRunning() &&
            !WaitFor(static_cast<TStatisticsView *>(site), &TStatisticsView::QueryFinished, 60000))
            Fail(QStringLiteral("statistics query did not end"));
        // The today view may still wait; the window is closed only when both are done.
        for (int v = 0; v < TfrmMateriel::ViewCount; ++v) {
            TStatisticsView *view = window.ViewAt(v);
            if (view && view->QueryRunning())
                WaitFor(view, &TStatisticsView::QueryFinished, 60000);
        }
    }
    const double stats = meter.Stop();
    Info(QStringLiteral("gui.stats.wait"), double(waited.elapsed()), QStringLiteral("ms"),
         QStringLiteral("statistics window open until its queries ended"));
    Figure(QStringLiteral("gui.gap.stats"), stats, QStringLiteral("ms"), 50,
           QStringLiteral("statistics query on a server answering after 5 s"));
    SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());
    frmMain.reset();
    server.stop();
    for (const QString &text : boxes.Texts())
        Info(QStringLiteral("notice"), 0, {}, text);
    return 0;
}

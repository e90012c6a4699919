// Responsiveness: the longest gap between ticks of a 5 ms timer on the GUI thread while the main window
// runs its initial chain and three periodic chains against the 400-tank bench station (simulation on),
// and while the statistics window's site query waits on a server that answers after 5 s.
// The main window runs without its web map here (its map calls are queued); the web engine draws in
// processes of its own.
#include "BenchSupport.h"

#include "app/Globals.h"
#include "app/ui/TfrmMain.h"
#include "net/ServerAddress.h"
#include "stats/ui/TStatisticsListViews.h"
#include "stats/ui/TStatisticsView.h"
#include "stats/ui/frmMaterielUnit.h"
#include "support/FaultProxy.h"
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Init();
    StationServerProcess server;
    if (!StartBenchServer(
            server, {QStringLiteral("--simulate"), QStringLiteral("--simulate-interval"), QStringLiteral("1000")}) ||
        !LoginClient(server))
        Fail(QStringLiteral("bench server: ") + server.serverLog().right(400));
    SetStatsNoticeHook([](QWidget *, const QString &text) { Info(QStringLiteral("notice"), 0, {}, text); });

    TBenchAlarms alarms;
    auto frmMain = MakeMainWindow(alarms, false);
    QCoreApplication::processEvents();

    TGapMeter meter;
    meter.Start();
    frmMain->StartData();
    if (!WaitFor(frmMain.get(), &TfrmMain::InitialDataShown, 120000))
        Fail(QStringLiteral("no initial data"));
    const double initial = meter.Stop();
    if (frmMain->Tree()->TankNodes().size() != size_t(BenchUnits))
        Fail(QStringLiteral("initial tree has %1 tanks").arg(frmMain->Tree()->TankNodes().size()));

    meter.Start();
    for (int i = 0; i < 3; ++i) {
        Globals().TickCount = 0; // the next tick downloads
        frmMain->Cycle()->tmrScanGpsTimer();
        if (!WaitFor(frmMain.get(), &TfrmMain::PeriodicDataShown, 120000))
            Fail(QStringLiteral("no periodic data"));
    }
    const double periodic = meter.Stop();
    Info(QStringLiteral("gui.gap.initial"), initial, QStringLiteral("ms"), QStringLiteral("initial chain"));
    Info(QStringLiteral("gui.gap.periodic"), periodic, QStringLiteral("ms"), QStringLiteral("three periodic chains"));
    Figure(QStringLiteral("gui.gap.cycle"), std::max(initial, periodic), QStringLiteral("ms"), 50,
           QStringLiteral("initial + 3 periodic chains, 400 tanks"));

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
    return 0;
}

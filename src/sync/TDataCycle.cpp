#include "sync/TDataCycle.h"

#include "net/TSocketClientTool.h"
#include "platform/Log.h"
#include "session/Session.h"
#include "sync/ConstructionServerUnit.h"
#include "sync/GpsRealtimeDataServerUnit.h"
#include "sync/SyncChannel.h"
#include "tree/TTreeViewManageUnit.h"

namespace {
// True when the server refused the heartbeat as from an unknown login.
bool HeartbeatOn(TSocketClientTool &channel, const QString &done, const QString &down)
{
    QByteArray reply;
    if (!SendHeartbeat(channel, &reply)) {
        Log(down, LogDataThread);
        return false;
    }
    Log(done + QString::fromLatin1(reply.left(qsizetype(qstrnlen(reply.constData(), size_t(reply.size()))))),
        LogDataThread);
    return reply == HeartbeatUnknownLogin;
}

QString ChannelState(bool ok, int number)
{
    return QString::number(number) + (ok ? QStringLiteral("号通道正常") : QStringLiteral("号通道断开"));
}
} // namespace

bool SendHeartbeats(TTreeManage &tree)
{
    bool refused = HeartbeatOn(tree.SiteServer().Channel(), QStringLiteral("工地通道:发送心跳包完成,返回:"),
                               QStringLiteral("工地通道断开,不能发送心跳包"));
    QThread::msleep(200);
    refused |= HeartbeatOn(tree.GpsServer().Channel(), QStringLiteral("设备通道:发送心跳包完成,返回:"),
                           QStringLiteral("设备通道断开,不能发送心跳包"));
    return refused;
}

TDataCycle::TDataCycle(TTreeManage &tree, QObject *parent) : QObject(parent), m_tree(tree)
{
    m_tmrScanGps.setInterval(InitialIntervalMs);
    connect(&m_tmrScanGps, &QTimer::timeout, this, &TDataCycle::tmrScanGpsTimer);
}

TDataCycle::~TDataCycle()
{
    m_tmrScanGps.stop();
    for (QThread *thread : {static_cast<QThread *>(m_download.data()), m_heartbeat.data(), m_treeHeartbeat.data()}) {
        if (thread)
            thread->wait();
    }
}

int TDataCycle::RefreshTicksFor(int stationSize)
{
    // trunc(size * 0.02 + 1), kept at 1 or more so a negative size cannot stop the downloads.
    return stationSize < 0 ? 1 : stationSize / 50 + 1;
}

QThread *TDataCycle::StartWorker(std::function<void()> work)
{
    QThread *thread = QThread::create(std::move(work));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

void TDataCycle::StartDownload(void (TDataCycle::*handler)())
{
    TTreeManage *tree = &m_tree;
    auto *thread = new TDataThread(LoginInfo().StationId, [tree](const QString &stationId, TDataThread *) {
        tree->DownloadStationData(stationId);
    });
    m_download = thread;
    connect(thread, &QThread::finished, this, [this, handler] {
        m_download = nullptr;
        (this->*handler)();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TDataCycle::StartInitialLoad()
{
    m_tmrScanGps.stop();
    if (m_download) // a download already under way delivers into the same containers
        return;
    m_lastUpdate = QDateTime::currentDateTime();
    StartDownload(&TDataCycle::OnInitialDownloadDone);
}

void TDataCycle::OnInitialDownloadDone()
{
    if (m_stopped)
        return;
    if (IMapBridge *map = m_tree.Map())
        map->SetCenter(Session().StationCity);
    m_tree.BuildTree();

    m_stationSize = m_tree.StationSize();
    Session().RefreshTicks = RefreshTicksFor(m_stationSize);
    m_tmrScanGps.setInterval(InitialIntervalMs);
    m_tmrScanGps.start();
    m_dataReady = true;
    Session().TickCount += 1;
    emit InitialDataReady();
}

void TDataCycle::StartHeartbeat()
{
    Log(QStringLiteral("启动心跳包线程"), LogDataThread);
    if (!m_heartbeat) {
        TTreeManage *tree = &m_tree;
        QPointer<TDataCycle> self(this);
        m_heartbeat = StartWorker([tree, self] {
            if (SendHeartbeats(*tree))
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self)
                            self->HeartbeatRefused();
                    },
                    Qt::QueuedConnection);
        });
    }
    emit HeartbeatStarted(QDateTime::currentDateTime());
}

void TDataCycle::tmrScanGpsTimer()
{
    if (m_stopped)
        return;
    if (!m_dataReady) {
        // The scan timer runs once the first load is done; not ready then means the tree is held still
        // (the tank-move window is open): no download and no tree pass, but the heartbeats go on so the
        // server keeps the session.
        if (m_tmrScanGps.isActive())
            StartHeartbeat();
        return;
    }
    const int refreshTicks = std::max(1, Session().RefreshTicks.load());
    if (Session().TickCount % refreshTicks != 0) {
        StartHeartbeat();
    } else if (!m_download) {
        // A download that outlasts a tick is not joined by a second one.
        StartDownload(&TDataCycle::OnPeriodicDownloadDone);
        Log(QStringLiteral("启动数据更新线程"), LogDataThread);
    }
    Session().TickCount += 1;
}

void TDataCycle::Stop()
{
    m_stopped = true;
    m_tmrScanGps.stop();
}

void TDataCycle::DownloadSoon()
{
    if (m_stopped)
        return;
    // A tick count that is a multiple of every refresh interval makes the next tick a download.
    Session().TickCount = 0;
    QTimer::singleShot(1000, this, &TDataCycle::tmrScanGpsTimer);
}

bool TDataCycle::ListsCameBackEmpty() const
{
    return m_tree.SiteServer().LastCount() == 0 && m_tree.GpsServer().LastGpsCount() == 0 &&
           m_tree.GpsServer().LastTankCount() == 0 && !m_tree.TankNodes().empty();
}

void TDataCycle::HeartbeatRefused()
{
    if (m_stopped)
        return;
    Log(QStringLiteral("服务器不再认可本次登录(心跳包被拒绝)"), LogDataThread);
    emit SessionLost(QStringLiteral("心跳包被拒绝"));
}

void TDataCycle::OnPeriodicDownloadDone()
{
    if (m_stopped)
        return;
    if (ListsCameBackEmpty()) {
        // Empty lists while tanks are held: the server has forgotten the login (it expired while the
        // computer slept, or the server restarted). The held tree stays as it is.
        Log(QStringLiteral("服务器返回的工地、GPS、砂浆罐均为空,登录可能已失效"), LogDataThread);
        emit SessionLost(QStringLiteral("数据为空"));
        return;
    }
    if (!m_dataReady)
        return; // the data waits for the next tree pass
    Log(QStringLiteral("启动砂浆站点数据(树)更新线程"), LogTreeThread);
    m_tree.UpdateTree();
    OnPeriodicTreeDone();
}

void TDataCycle::OnPeriodicTreeDone()
{
    m_lastUpdate = QDateTime::currentDateTime();
    const bool siteOk = m_tree.SiteServer().Channel().IsConnected();
    const bool gpsOk = m_tree.GpsServer().Channel().IsConnected();
    if (siteOk && gpsOk) {
        emit VersionCheckDue();
        m_stationSize = m_tree.StationSize();
        Session().RefreshTicks = RefreshTicksFor(m_stationSize);
        m_tmrScanGps.setInterval(PeriodicIntervalMs);
    }
    if (m_stationSize > 50 || m_treeHeartbeat) {
        FinishPeriodic(siteOk, gpsOk);
        return;
    }
    // Small stations get a heartbeat pair after every update; sent from a worker so the GUI thread
    // never waits on the network.
    TTreeManage *tree = &m_tree;
    QPointer<TDataCycle> self(this);
    m_treeHeartbeat = StartWorker([tree, self] {
        QByteArray reply;
        bool refused = false;
        TSocketClientTool &site = tree->SiteServer().Channel();
        if (SendHeartbeat(site, &reply))
            Log(QStringLiteral("工地通道(树):发送心跳包完成,返回:") +
                    (reply.size() == 2 ? QStringLiteral("Success") : QStringLiteral("Failed")),
                LogDataThread);
        refused |= reply == HeartbeatUnknownLogin;
        QThread::msleep(300);
        TSocketClientTool &gps = tree->GpsServer().Channel();
        if (SendHeartbeat(gps, &reply))
            Log(QStringLiteral("设备通道(树):发送心跳包完成,返回:") +
                    (reply.size() == 2 ? QStringLiteral("Success") : QStringLiteral("Failed")),
                LogDataThread);
        refused |= reply == HeartbeatUnknownLogin;
        const bool siteNow = site.IsConnected();
        const bool gpsNow = gps.IsConnected();
        QMetaObject::invokeMethod(
            self.data(),
            [self, siteNow, gpsNow, refused] {
                if (!self)
                    return;
                self->FinishPeriodic(siteNow, gpsNow);
                if (refused)
                    self->HeartbeatRefused();
            },
            Qt::QueuedConnection);
    });
}

void TDataCycle::FinishPeriodic(bool siteOk, bool gpsOk)
{
    if (m_stopped)
        return;
    Log(QStringLiteral("网络状态:") + ChannelState(siteOk, 1) + QLatin1Char(',') + ChannelState(gpsOk, 2),
        LogTreeThread);
    Log(QStringLiteral("砂浆站点数据(树)更新线程完成"), LogTreeThread);
    emit PeriodicDataReady(siteOk, gpsOk);
}

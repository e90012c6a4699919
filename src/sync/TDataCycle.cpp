#include "sync/TDataCycle.h"

#include "net/TSocketClientTool.h"
#include "platform/Log.h"
#include "platform/Now.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sync/SyncChannel.h"
#include "tree/TTreeViewManageUnit.h"

#include <QThread>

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

bool SendHeartbeats(TStationData &data)
{
    bool refused = HeartbeatOn(data.SiteServer().Channel(), QStringLiteral("工地通道:发送心跳包完成,返回:"),
                               QStringLiteral("工地通道断开,不能发送心跳包"));
    QThread::msleep(200);
    refused |= HeartbeatOn(data.GpsServer().Channel(), QStringLiteral("设备通道:发送心跳包完成,返回:"),
                           QStringLiteral("设备通道断开,不能发送心跳包"));
    return refused;
}

TDataCycle::TDataCycle(std::shared_ptr<TStationData> data, TTreeManage &tree, QObject *parent)
    : QObject(parent), m_data(std::move(data)), m_tree(tree)
{
    m_tmrScanGps.setInterval(InitialIntervalMs);
    connect(&m_tmrScanGps, &QTimer::timeout, this, &TDataCycle::tmrScanGpsTimer);
}

// Tasks still running end without effect; they hold the data they use.
TDataCycle::~TDataCycle() = default;

int TDataCycle::RefreshTicksFor(int stationSize)
{
    // trunc(size * 0.02 + 1), kept at 1 or more so a negative size cannot stop the downloads.
    return stationSize < 0 ? 1 : stationSize / 50 + 1;
}

void TDataCycle::StartDownload(void (TDataCycle::*handler)())
{
    // No cancel hook: cancelling would close the channels the logout at exit still needs; the
    // exchanges have deadlines of their own.
    m_downloadRunning = true;
    RunServerTask(
        this, [data = m_data, stationId = LoginInfo().StationId](TaskCancel &) { data->Download(stationId); },
        [this, handler] {
            m_downloadRunning = false;
            (this->*handler)();
        },
        TaskOptions{{}, QStringLiteral("数据下载")});
}

void TDataCycle::StartInitialLoad()
{
    m_tmrScanGps.stop();
    if (m_downloadRunning) // a download already under way delivers into the same containers
        return;
    m_lastUpdate = Now();
    StartDownload(&TDataCycle::OnInitialDownloadDone);
}

void TDataCycle::OnInitialDownloadDone()
{
    if (m_stopped)
        return;
    if (IMapBridge *map = m_tree.Map())
        map->SetCenter(Session().StationCity);
    m_tree.BuildTree();

    m_stationSize = m_data->StationSize();
    m_refreshTicks = RefreshTicksFor(m_stationSize);
    m_tmrScanGps.setInterval(InitialIntervalMs);
    m_tmrScanGps.start();
    m_dataReady = true;
    Session().TickCount += 1;
    emit InitialDataReady();
}

void TDataCycle::StartHeartbeat()
{
    Log(QStringLiteral("启动心跳包线程"), LogDataThread);
    if (!m_heartbeatRunning) {
        m_heartbeatRunning = true;
        RunServerTask<bool>(
            this, [data = m_data](TaskCancel &) { return SendHeartbeats(*data); },
            [this](bool refused) {
                m_heartbeatRunning = false;
                if (refused)
                    HeartbeatRefused();
            },
            TaskOptions{{}, QStringLiteral("心跳包")});
    }
    emit HeartbeatStarted(Now());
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
    if (Session().TickCount % m_refreshTicks != 0) {
        StartHeartbeat();
    } else if (!m_downloadRunning) {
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
    return m_data->ListsCameBackEmpty() && !m_tree.TankNodes().empty();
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
    m_lastUpdate = Now();
    const bool siteOk = m_data->SiteServer().Channel().IsConnected();
    const bool gpsOk = m_data->GpsServer().Channel().IsConnected();
    if (siteOk && gpsOk) {
        emit VersionCheckDue();
        m_stationSize = m_data->StationSize();
        m_refreshTicks = RefreshTicksFor(m_stationSize);
        m_tmrScanGps.setInterval(PeriodicIntervalMs);
    }
    if (m_stationSize > 50 || m_treeHeartbeatRunning) {
        FinishPeriodic(siteOk, gpsOk);
        return;
    }
    // Small stations get a heartbeat pair after every update; sent from a worker so the GUI thread
    // never waits on the network.
    struct Outcome
    {
        bool siteUp = false;
        bool gpsUp = false;
        bool refused = false;
    };
    m_treeHeartbeatRunning = true;
    RunServerTask<Outcome>(
        this,
        [data = m_data](TaskCancel &) {
            QByteArray reply;
            Outcome outcome;
            TSocketClientTool &site = data->SiteServer().Channel();
            if (SendHeartbeat(site, &reply))
                Log(QStringLiteral("工地通道(树):发送心跳包完成,返回:") +
                        (reply.size() == 2 ? QStringLiteral("Success") : QStringLiteral("Failed")),
                    LogDataThread);
            outcome.refused |= reply == HeartbeatUnknownLogin;
            QThread::msleep(300);
            TSocketClientTool &gps = data->GpsServer().Channel();
            if (SendHeartbeat(gps, &reply))
                Log(QStringLiteral("设备通道(树):发送心跳包完成,返回:") +
                        (reply.size() == 2 ? QStringLiteral("Success") : QStringLiteral("Failed")),
                    LogDataThread);
            outcome.refused |= reply == HeartbeatUnknownLogin;
            outcome.siteUp = site.IsConnected();
            outcome.gpsUp = gps.IsConnected();
            return outcome;
        },
        [this](Outcome outcome) {
            m_treeHeartbeatRunning = false;
            FinishPeriodic(outcome.siteUp, outcome.gpsUp);
            if (outcome.refused)
                HeartbeatRefused();
        },
        TaskOptions{{}, QStringLiteral("心跳包(树)")});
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

#pragma once
// The rhythm of the station data: the initial download and build, then the scan timer that alternates
// full downloads (followed by a tree update) with heartbeats. Lives on the GUI thread; the main window
// owns it and only reacts to its signals. Its exchanges run as server tasks, so shutdown cancels and joins
// them with every other worker; each holds the station data it uses.
#include "sync/StationData.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <memory>

class TTreeManage;

// Heartbeats on both channels, from a worker thread. True when the server said it no longer knows the
// login.
bool SendHeartbeats(TStationData &data);

class TDataCycle : public QObject
{
    Q_OBJECT
public:
    static constexpr int InitialIntervalMs = 120000;
    static constexpr int PeriodicIntervalMs = 60000;

    // The tree shows the data this cycle downloads.
    TDataCycle(std::shared_ptr<TStationData> data, TTreeManage &tree, QObject *parent = nullptr);
    ~TDataCycle() override;

    // A full download every n-th tick: 1 up to 49, one more for every further 50.
    static int RefreshTicksFor(int stationSize);

    // Download, BuildTree, then the scan timer at 120 s. Also the forced rebuild after ResetData.
    void StartInitialLoad();
    void tmrScanGpsTimer();

    QTimer &ScanTimer() { return m_tmrScanGps; }
    bool DataReady() const { return m_dataReady; }
    // Cleared while the tank-move window is open: ticks then send heartbeats only.
    void SetDataReady(bool ready) { m_dataReady = ready; }
    int StationSize() const { return m_stationSize; }
    // A full download runs on every n-th scan tick; follows the station size.
    int RefreshTicks() const { return m_refreshTicks; }
    void SetRefreshTicks(int ticks) { m_refreshTicks = std::max(1, ticks); }
    QDateTime LastUpdateTime() const { return m_lastUpdate; }
    bool DownloadRunning() const { return m_downloadRunning; }
    // At exit: no more ticks, and downloads or heartbeats still running end without effect.
    void Stop();
    // After a new login: the next tick, a second from now, is a full download.
    void DownloadSoon();

signals:
    void InitialDataReady();
    // After the periodic tree update; the flags are the channels' connected states.
    void PeriodicDataReady(bool siteChannelOk, bool gpsChannelOk);
    void HeartbeatStarted(const QDateTime &at);
    // Both channels are up after a periodic update: time for the daily version check.
    void VersionCheckDue();
    // The server no longer knows the login (it answered every list empty while tanks are held, or
    // refused a heartbeat): the owner logs in again.
    void SessionLost(const QString &why);

private:
    void StartDownload(void (TDataCycle::*handler)());
    void StartHeartbeat();
    void OnInitialDownloadDone();
    void OnPeriodicDownloadDone();
    void OnPeriodicTreeDone();
    void FinishPeriodic(bool siteOk, bool gpsOk);
    bool ListsCameBackEmpty() const;
    void HeartbeatRefused();

    std::shared_ptr<TStationData> m_data;
    TTreeManage &m_tree;
    QTimer m_tmrScanGps;
    bool m_dataReady = false;
    bool m_stopped = false;
    int m_stationSize = 0;
    int m_refreshTicks = 1;
    QDateTime m_lastUpdate;
    bool m_downloadRunning = false;
    bool m_heartbeatRunning = false;
    bool m_treeHeartbeatRunning = false;
};

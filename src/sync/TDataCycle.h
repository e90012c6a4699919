#pragma once
// The rhythm of the station data: the initial download and build, then the scan timer that alternates
// full downloads (followed by a tree update) with heartbeats. Lives on the GUI thread; the main window
// owns it and only reacts to its signals.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <functional>

class TTreeManage;

// Runs one work routine with its text on a worker thread.
class TDataThread : public QThread
{
public:
    using Work = std::function<void(const QString &text, TDataThread *thread)>;
    TDataThread(QString text, Work work, QObject *parent = nullptr)
        : QThread(parent), m_text(std::move(text)), m_work(std::move(work))
    {}

protected:
    void run() override { m_work(m_text, this); }

private:
    QString m_text;
    Work m_work;
};

// Heartbeats on both channels of the tree manager, from a worker thread. True when the server said it
// no longer knows the login.
bool SendHeartbeats(TTreeManage &tree);

class TDataCycle : public QObject
{
    Q_OBJECT
public:
    static constexpr int InitialIntervalMs = 120000;
    static constexpr int PeriodicIntervalMs = 60000;

    explicit TDataCycle(TTreeManage &tree, QObject *parent = nullptr);
    ~TDataCycle() override; // waits for its workers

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
    QDateTime LastUpdateTime() const { return m_lastUpdate; }
    bool DownloadRunning() const { return !m_download.isNull(); }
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
    QThread *StartWorker(std::function<void()> work);
    bool ListsCameBackEmpty() const;
    void HeartbeatRefused();

    TTreeManage &m_tree;
    QTimer m_tmrScanGps;
    bool m_dataReady = false;
    bool m_stopped = false;
    int m_stationSize = 0;
    QDateTime m_lastUpdate;
    QPointer<TDataThread> m_download;
    QPointer<QThread> m_heartbeat;
    QPointer<QThread> m_treeHeartbeat;
};

#pragma once
// Base of the statistics window's views: one access object on the window's shared connection, a
// query that runs on a worker thread while the busy ring turns, and the notice box.
#include "stats/TStatisticsSocketServer.h"

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>

class T360Button;
class T360Circle;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QTreeWidget;

// The standard notice box ("提示", information icon). Tests replace the hook to answer in place of a user.
void ShowStatsNotice(QWidget *parent, const QString &text);
using StatsNoticeHook = std::function<void(QWidget *parent, const QString &text)>;
void SetStatsNoticeHook(StatsNoticeHook hook);

// An accent-blue drawn button with the given caption and tag.
T360Button *MakeStatsButton(QWidget *owner, const QString &caption, int x, int y, int w, int h, int tag);
QLabel *MakeStatsLabel(QWidget *owner, const QString &text, int x, int y, int w, int h);

class TStatisticsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ViewWidth = 969;
    static constexpr int ViewHeight = 503;

    TStatisticsView(QWidget *parent, std::shared_ptr<TSocketClientTool> socket);
    ~TStatisticsView() override;

    TStatisticsSocketServer &Server() { return *m_server; }
    bool QueryRunning() const { return m_worker != nullptr; }
    T360Circle *BusyRing() const { return m_busy; }

signals:
    // The view holds the result of its last query.
    void QueryFinished();

protected:
    // Runs work on a worker thread with the busy ring turning (when ring is set), then done on the GUI
    // thread. A second query while one runs is ignored.
    template <typename R> bool RunQuery(bool ring, std::function<R()> work, std::function<void(R)> done)
    {
        if (m_worker)
            return false;
        if (ring)
            StartBusy();
        auto result = std::make_shared<R>();
        m_worker = QThread::create([work, result] { *result = work(); });
        connect(m_worker, &QThread::finished, this, [this, done, result, ring] {
            m_worker->deleteLater();
            m_worker = nullptr;
            done(*result);
            if (ring)
                StopBusy();
            emit QueryFinished();
        });
        m_worker->start();
        return true;
    }
    void StartBusy();
    void StopBusy();

private:
    std::unique_ptr<TStatisticsSocketServer> m_server;
    QThread *m_worker = nullptr;
    T360Circle *m_busy = nullptr;
};

#pragma once
// Base of the statistics window's views: one access object on the window's shared connection, a
// query that runs on a worker thread while the busy ring turns.
#include "platform/ServerTask.h"
#include "stats/TStatisticsSocketServer.h"

#include <QWidget>
#include <functional>
#include <memory>

class T360Button;
class T360Circle;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QTreeWidget;

// An accent-blue drawn button with the given caption and tag.
T360Button *MakeStatsButton(QWidget *owner, const QString &caption, int x, int y, int w, int h);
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
    bool QueryRunning() const { return m_running; }
    T360Circle *BusyRing() const { return m_busy; }

signals:
    // The view holds the result of its last query.
    void QueryFinished();

protected:
    // Runs work on a worker thread with the busy ring turning (when ring is set), then done on the GUI
    // thread. The work gets the access object, never the view: closing the view cancels the query (its
    // connection closes) and the worker ends on its own. A second query while one runs is ignored.
    template <typename R>
    bool RunQuery(bool ring, std::function<R(TStatisticsSocketServer &)> work, std::function<void(R)> done)
    {
        if (m_running)
            return false;
        m_running = true;
        std::shared_ptr<TStatisticsSocketServer> server = m_server;
        RunServerTask<R>(
            this,
            [server, work](TaskCancel &cancel) {
                cancel.OnCancel([server] { server->Channel().Cancel(); });
                return work(*server);
            },
            [this, done](R result) {
                m_running = false;
                done(std::move(result));
                emit QueryFinished();
            },
            TaskOptions{[this, ring](bool busy) {
                            if (!ring)
                                return;
                            if (busy)
                                StartBusy();
                            else
                                StopBusy();
                        },
                        QStringLiteral("统计查询")});
        return true;
    }
    void StartBusy();
    void StopBusy();

private:
    std::shared_ptr<TStatisticsSocketServer> m_server;
    bool m_running = false;
    T360Circle *m_busy = nullptr;
};

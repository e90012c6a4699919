#pragma once
// The rows of the open-alarm window: a snapshot of the manager's open alarms, each row with
// "忽略" and "屏蔽". A handled row is reported to the server and goes only when the report succeeds.
// Reports run on a worker, one row after the other; the rows are disabled meanwhile and further choices
// wait. Closing the window ends the report under way.
#include "alarms/STWarnMessage.h"
#include "controls/T360Button.h"

#include <QList>
#include <QScrollArea>
#include <memory>

class TMessageTitleControl;
class TWarnMessageManage;
class TWarnMessageServer;

class TframeWarmMessageList : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int RowLeft = 26, RowWidth = 704, RowHeight = 50, RowStep = 51;

    TframeWarmMessageList(QWidget *parent, TWarnMessageManage *manager, TImageList images);
    ~TframeWarmMessageList() override;

    QList<TMessageTitleControl *> Rows() const;
    // One row's choice: 1 ignore, 2 shield.
    void DoWith(int choice, const QString &gpsId);
    // WM_WARN_IGNORE_ALL: ignore every row.
    void IgnoreAll();
    bool Busy() const { return m_busy; }

signals:
    void BusyChanged(bool busy);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct TRow
    {
        TMessageTitleControl *control;
        STWarnMessage alarm;
    };
    // Reports the next row of the run (all rows, or those of one GPS ID) and goes on when it succeeds.
    void ReportNext(bool all, qint32 state, const QString &gpsId);
    void EndRun(bool posted);
    void SetBusy(bool busy);
    void RemoveRow(qsizetype index);
    void Relayout();

    TWarnMessageManage *m_manager;
    QWidget *m_content;
    QList<TRow> m_rows;
    std::shared_ptr<TWarnMessageServer> m_server;
    bool m_busy = false;
};

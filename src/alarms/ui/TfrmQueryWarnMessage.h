#pragma once
// "历史告警信息查询": the ignored and shielded alarms the server keeps, by time range, with delete.
// Query and delete run on a worker, each on a fresh connection, while "查询" and "删除" are disabled;
// closing the window ends them. "删除" removes exactly the range whose rows are shown.
#include "controls/TBorderlessDialog.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QDateEdit;
class QTableWidget;
class QTimeEdit;
class T360Button;
class TWarnMessageServer;
struct STWarnMessageServer;

class TfrmQueryWarnMessage : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmQueryWarnMessage(QWidget *owner);
    ~TfrmQueryWarnMessage() override;

    QTableWidget *lvWarn = nullptr;
    QDateEdit *dtpBeginDate = nullptr;
    QTimeEdit *dtpBeginTime = nullptr;
    QDateEdit *dtpEndDate = nullptr;
    QTimeEdit *dtpEndTime = nullptr;
    T360Button *btnQuery = nullptr;
    T360Button *btnDelete = nullptr;
    T360Button *btnExit = nullptr;

    void btnQueryClick();
    void btnDeleteClick();
    bool Busy() const { return m_busy; }
    // The range of the rows shown (day numbers); valid once a query came back.
    bool HasShownRange() const { return m_shown.valid; }
    double ShownBegin() const { return m_shown.begin; }
    double ShownEnd() const { return m_shown.end; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct TRange
    {
        bool valid = false;
        bool complete = false; // every record of the range is listed
        double begin = 0;
        double end = 0;
    };
    double BeginTime() const;
    double EndTime() const;
    void Query();
    void ShowRows(const QList<STWarnMessageServer> &rows);
    void SetBusy(bool busy);

    std::shared_ptr<TWarnMessageServer> m_server;
    QList<QImage> m_kindImages;
    TRange m_shown;
    bool m_opened = false;
    bool m_busy = false;
};

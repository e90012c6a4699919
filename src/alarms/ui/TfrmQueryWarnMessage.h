#pragma once
// "历史告警信息查询": the ignored and shielded alarms the server keeps, by time range, with delete.
#include "controls/TBorderlessDialog.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QDateEdit;
class QTableWidget;
class QTimeEdit;
class T360Button;
class TWarnMessageServer;

class TfrmQueryWarnMessage : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmQueryWarnMessage(QWidget *owner);
    ~TfrmQueryWarnMessage() override;

    // The clock the pickers start from (tests fix it).
    void SetClock(std::function<QDateTime()> now) { m_now = std::move(now); }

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    double BeginTime() const;
    double EndTime() const;
    void Query();

    std::unique_ptr<TWarnMessageServer> m_server;
    std::function<QDateTime()> m_now;
    QList<QImage> m_kindImages;
};

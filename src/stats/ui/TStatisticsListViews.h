#pragma once
// The three list views of the statistics window: by year, by construction site, by tank.
#include "stats/ui/TStatisticsView.h"

#include <vector>

class TDrawnControl;

// "历年用料量统计": queried once, when the view is created.
class TframeStatisticsOfYear : public TStatisticsView
{
    Q_OBJECT
public:
    TframeStatisticsOfYear(QWidget *parent, std::shared_ptr<TSocketClientTool> socket);

    QLabel *lblTitle = nullptr;
    QTreeWidget *lvYear = nullptr;
};

// Shared by the site and tank views: title, date range, list, "查询" and "导出".
class TStatisticsRangeView : public TStatisticsView
{
    Q_OBJECT
public:
    TStatisticsRangeView(QWidget *parent, std::shared_ptr<TSocketClientTool> socket, const QString &title);

    // The query range: the start picker's date at 00:00:00 to the end picker's date and time.
    double StartDay() const;
    double EndDay() const;
    // Writes the last result to the desktop as "yyyyMMddhhmmss.xls"; the path written to.
    QString ExportToDesktop();

    QLabel *lblTitle = nullptr;
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QTreeWidget *lvData = nullptr;
    T360Button *btnQuery = nullptr;
    T360Button *btnExport = nullptr;

protected:
    virtual void Query() = 0;
    virtual bool WriteWorkbook(const QString &path) const = 0;
    void FillList(const QList<QStringList> &rows);
};

class TframeStatisticsConstruction : public TStatisticsRangeView
{
    Q_OBJECT
public:
    TframeStatisticsConstruction(QWidget *parent, std::shared_ptr<TSocketClientTool> socket);
    const std::vector<STStatisticsOfConstruction> &Records() const { return m_records; }
    void Query() override;

protected:
    bool WriteWorkbook(const QString &path) const override;

private:
    std::vector<STStatisticsOfConstruction> m_records;
};

class TframeStatisticsOfTank : public TStatisticsRangeView
{
    Q_OBJECT
public:
    TframeStatisticsOfTank(QWidget *parent, std::shared_ptr<TSocketClientTool> socket);
    const std::vector<STStatisticsOfTank> &Records() const { return m_records; }
    void Query() override;

protected:
    bool WriteWorkbook(const QString &path) const override;

private:
    std::vector<STStatisticsOfTank> m_records;
};

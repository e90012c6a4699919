#pragma once
// The day view (25 hour slots as two polylines with hinted markers) and the month view (12 pairs of
// bars) of the statistics window.
#include "stats/PeriodGeometry.h"
#include "stats/ui/TStatisticsView.h"

#include <QList>

class TDrawnControl;

// The plot area: background, and either polylines (day) or bar pairs (month).
class TPeriodChart : public QWidget
{
    Q_OBJECT
public:
    enum Kind { DayLines, MonthBars };
    TPeriodChart(QWidget *parent, Kind kind, int width, int height);
    // Amounts as positive kg per slot.
    void SetData(const QList<qint32> &fill, const QList<qint32> &discharge, float scale);
    // y of a day point or top of a month bar.
    int FillY(int slot) const;
    int DischargeY(int slot) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int Y(qint32 v) const;

    Kind m_kind;
    QList<qint32> m_fill;
    QList<qint32> m_discharge;
    float m_scale = 0;
};

class TPeriodView : public TStatisticsView
{
    Q_OBJECT
public:
    QLabel *lblFill = nullptr;
    QLabel *lblDischarge = nullptr;
    QLabel *lblRemaining = nullptr;
    QList<QLabel *> lblY; // bottom first
    TPeriodChart *pbChart = nullptr;
    QDateTimeEdit *dtpDate = nullptr;
    T360Button *btnOk = nullptr;
    const TPeriodFigures &Figures() const { return m_figures; }
    QStringList AxisLabels() const;
    virtual void Query() = 0;

protected:
    TPeriodView(QWidget *parent, std::shared_ptr<TSocketClientTool> socket, int slotCount, int slotWidth,
                int chartWidth, const QStringList &headers, const QString &xCaption, const QString &dateCaption,
                const QString &dateFormat, int firstLabel);
    void paintEvent(QPaintEvent *event) override;
    void SetFigures(const QList<qint32> &fill, const QList<qint32> &discharge);

    static constexpr int ChartLeft = 70;
    static constexpr int ChartTop = 70;
    static constexpr int ChartHeight = 321;
    int m_slots;
    int m_slotWidth;
    int m_chartWidth;
    TPeriodFigures m_figures;
};

class TfrmntAmountTime : public TPeriodView
{
    Q_OBJECT
public:
    TfrmntAmountTime(QWidget *parent, std::shared_ptr<TSocketClientTool> socket);
    const STStatisticsOfDay &Record() const { return m_record; }
    // Markers: fill slots 0..24, then discharge slots 0..24.
    const QList<QLabel *> &Markers() const { return m_markers; }
    void Query() override;
    void ShowRecord(const STStatisticsOfDay &record);

private:
    STStatisticsOfDay m_record{};
    QList<QLabel *> m_markers;
};

class TfrmntMonth : public TPeriodView
{
    Q_OBJECT
public:
    TfrmntMonth(QWidget *parent, std::shared_ptr<TSocketClientTool> socket);
    const STStatisticsOfMonth &Record() const { return m_record; }
    void Query() override;
    void ShowRecord(const STStatisticsOfMonth &record);

private:
    void QueryAt(const QDateTime &when);
    STStatisticsOfMonth m_record{};
};

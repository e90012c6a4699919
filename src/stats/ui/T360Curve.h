#pragma once
// The weight-curve chart: axes, grid and labels for a scale, a red polyline with blue markers, a
// summary line, and a hover label erased by copying a saved picture back.
#include "stats/CurveGeometry.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// What the chart remembers of every drawn point.
struct STPointInfo
{
    TMarkerRect Rect;
    QString ValueText; // kg, decimal integer
    QString TimeText;  // "yyyy-MM-dd hh:mm:ss"
};

class T360Curve : public QWidget
{
    Q_OBJECT
public:
    explicit T360Curve(QWidget *parent);

    void SetChartBounds(int left, int top, int width, int height);
    int PointCapacity() const { return CurvePointCapacity(m_width); }
    void ClearPoints();
    void BeginSeries(int count1, int count2, qint32 scale, qint32 max1, qint32 max2);
    void AddPoint(const QString &valueText, int index, double time);
    void SetTotals(qint64 sum1, qint64 sum2);
    void SavePicture();

    void SetRealtimeMode(int mode) { m_realtimeMode = mode; }
    int RealtimeMode() const { return m_realtimeMode; }
    qint32 Scale() const { return m_scale; }
    QString SummaryText() const { return m_summary; }
    QString TotalsText() const { return m_totals; }
    const std::vector<std::unique_ptr<STPointInfo>> &Points() const { return m_points; }
    const QImage &DisplayPicture() const { return m_display; }
    bool HoverLabelShown() const { return m_hoverShown; }
    int MouseState() const { return m_mouseState; }
    // The hover handling of a pointer at (x, y), as a mouse move runs it.
    void HoverAt(int x, int y);

signals:
    void Click(T360Curve *sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void DrawAxes();
    void ComposeDisplay();
    void SetMouseState(int state);

    int m_width = 0;
    int m_height = 0;
    QImage m_background;
    QImage m_chart;
    QImage m_display;
    QImage m_saved;
    quint32 m_backColor = 0xFFFFFFFF;
    qint32 m_scale = 2000;
    int m_realtimeMode = 0;
    QString m_summary;
    QString m_totals;
    std::vector<std::unique_ptr<STPointInfo>> m_points;
    TMarkerRect m_hoverRect;
    bool m_hoverShown = false;
    int m_lastX = 40; // end of the polyline so far
    int m_lastY = 0;
    int m_mouseState = 2;
    bool m_pressed = false;
};

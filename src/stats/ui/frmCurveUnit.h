#pragma once
// The weight-curve window "重量曲线": a weight-change chart (9836) and a real-time weight chart (9838)
// for one tank and a range of days, on a connection of its own.
#include "controls/TBorderlessDialog.h"
#include "net/Records.h"
#include "stats/TGetWeightCurveFromServer.h"

#include <QThread>
#include <memory>
#include <vector>

class QDateEdit;
class QLabel;
class QTabWidget;
class T360Button;
class T360Curve;

class TfrmWeightCurve : public TBorderlessDialog
{
    Q_OBJECT
public:
    TfrmWeightCurve(QWidget *parent, const QString &stationId, const QString &gpsNumber, const QString &tankName,
                    std::shared_ptr<TSocketClientTool> socket = {});
    ~TfrmWeightCurve() override;

    void SetStationId(const QString &id) { m_stationId = id; }
    void SetGpsNumber(const QString &gps) { m_gpsNumber = gps; }
    void SetTankName(const QString &name) { m_tankName = name; }

    // "确定": queries the chart of the active page off the GUI thread, then draws it.
    void Query();
    bool QueryRunning() const { return m_running; }
    // Draws a reply into a chart; a count of 0 shows "没有查找到数据" and leaves the chart as it was.
    void FillChart(T360Curve *chart, const std::vector<STWeightSample> &samples, qint32 count);
    T360Curve *Chart(int page) const { return page == 0 ? m_changeChart : m_realtimeChart; }
    QString PageTitle(int page) const;

    QLabel *lblTitle = nullptr;
    QTabWidget *pcCurve = nullptr;
    QDateEdit *dtpStart = nullptr;
    QDateEdit *dtpEnd = nullptr;
    T360Button *btnOk = nullptr;

signals:
    void QueryFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<TGetWeightCurveFromServer> m_server;
    QString m_stationId;
    QString m_gpsNumber;
    QString m_tankName;
    T360Curve *m_changeChart = nullptr;
    T360Curve *m_realtimeChart = nullptr;
    bool m_running = false;
};

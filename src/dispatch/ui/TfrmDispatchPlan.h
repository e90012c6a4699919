#pragma once
// "派车计划": the fleet's settings, each truck's runs (departure, sites and tanks, load and share of the
// payload, arrival, margin left), the tanks no truck reaches in time in red, the fewest trucks, "已派出"
// for a run that has left, and an export to a spreadsheet. It plans again after each download step; the
// planning runs on a worker thread.
#include "controls/TBorderlessDialog.h"
#include "dispatch/DispatchPlanner.h"
#include "platform/ServerTask.h"

#include <QPointer>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TStationModel;
class QTreeWidget;
class T360Button;
class TForecastBook;

class TfrmDispatchPlan : public TBorderlessDialog
{
    Q_OBJECT
public:
    static constexpr int WindowWidth = 1010;
    static constexpr int WindowHeight = 640;

    // dispatched: the runs marked "已派出", kept by the caller across openings of the window.
    TfrmDispatchPlan(QWidget *owner, const TStationModel &station, TForecastBook &book,
                     std::vector<STDispatchRun> &dispatched);
    static void Run(QWidget *owner, const TStationModel &station, TForecastBook &book,
                    std::vector<STDispatchRun> &dispatched);

    // Takes the inputs (saving them) and plans again; false with the reason in the tip when the station's
    // position is missing or unreadable.
    bool btnPlanClick();
    // Plans again with the saved settings (after a download step).
    void Replan();
    // Marks the run of the selected row "已派出"; false when no plannable run is selected.
    bool btnDispatchedClick();
    // Writes the plan shown to <desktop>/yyyyMMddhhmmss.xls; returns the path.
    QString btnExportClick();

    const STDispatchPlan &Shown() const { return m_plan; }
    bool Planning() const { return m_task.IsValid() && m_running; }

    QLineEdit *edtStation = nullptr; // "lat,lng"
    QSpinBox *spnTrucks = nullptr;
    QSpinBox *spnPayload = nullptr;
    QDoubleSpinBox *spnSpeed = nullptr;
    QSpinBox *spnLoading = nullptr;
    QSpinBox *spnDischarge = nullptr;
    QSpinBox *spnMargin = nullptr;
    QSpinBox *spnHorizon = nullptr;
    QDoubleSpinBox *spnRoad = nullptr;
    QSpinBox *spnCapacity = nullptr;
    QTreeWidget *lvRuns = nullptr;
    QTreeWidget *lvUnserved = nullptr;
    QLabel *lblFewest = nullptr;
    QLabel *lblTip = nullptr;
    T360Button *btnPlan = nullptr;
    T360Button *btnDispatched = nullptr;
    T360Button *btnExport = nullptr;
    T360Button *btnExit = nullptr;

signals:
    void PlanShown();

private:
    void Show(STDispatchPlan plan);

    const TStationModel &m_station;
    QPointer<TForecastBook> m_book;
    std::vector<STDispatchRun> &m_dispatched;
    TDispatchSettings m_settings;
    bool m_stationKnown = false;
    std::vector<STDispatchTank> m_tanks; // the input of the plan shown
    STDispatchPlan m_plan;
    TaskHandle m_task;
    bool m_running = false;
};

#pragma once
// "补料计划": every tank with its site, material, weight, discharge rate and forecast shortage time,
// soonest first; a filter for today, tomorrow or three days and an export to a spreadsheet. Follows the
// forecasts while open; it reads nothing from the server itself.
#include "controls/TBorderlessDialog.h"
#include "forecast/PlanRows.h"

#include <QPointer>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;
class T360Button;
class TForecastBook;
class TStationModel;

class TfrmRefillPlan : public TBorderlessDialog
{
    Q_OBJECT
public:
    static constexpr int WindowWidth = 960;
    static constexpr int WindowHeight = 575;

    TfrmRefillPlan(QWidget *owner, const TStationModel &station, TForecastBook &book);
    static void Run(QWidget *owner, const TStationModel &station, TForecastBook &book);

    // Filter items: 全部, 今天, 明天, 3天内 (in TPlanFilter order).
    static QStringList FilterItems();
    void Rebuild();
    // Writes the rows shown to <desktop>/yyyyMMddhhmmss.xls; returns the path, says the outcome in the tip.
    QString btnExportClick();
    const std::vector<STPlanRow> &Shown() const { return m_shown; }

    QTreeWidget *lvPlan = nullptr;
    QComboBox *cbbFilter = nullptr;
    QLabel *lblTip = nullptr;
    T360Button *btnExport = nullptr;
    T360Button *btnExit = nullptr;

private:
    const TStationModel &m_station;
    QPointer<TForecastBook> m_book;
    std::vector<STPlanRow> m_shown;
};

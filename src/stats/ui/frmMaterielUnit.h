#pragma once
// The statistics window "投放料统计": five views (today, month, year, site, tank) on one shared
// connection, switched by the buttons under the header; views are created on first use and kept.
#include "controls/TBorderlessDialog.h"
#include "net/TSocketClientTool.h"

#include <array>
#include <memory>

class QPushButton;
class T360Button;
class TStatisticsView;

class TfrmMateriel : public TBorderlessDialog
{
    Q_OBJECT
public:
    enum View { ViewToday = 0, ViewMonth, ViewYear, ViewSite, ViewTank, ViewCount };

    // The window's own connection is made when the today view is created (a given one is shared).
    explicit TfrmMateriel(QWidget *parent = nullptr, std::shared_ptr<TSocketClientTool> socket = {});
    ~TfrmMateriel() override;

    // As a click on view button n: header text, then show or create the view.
    void SelectView(int n);
    void ShowView(int n);
    TStatisticsView *ViewAt(int n) const { return m_views[size_t(n)]; }
    QPushButton *ViewButton(int n) const { return m_viewButtons[size_t(n)]; }
    const std::shared_ptr<TSocketClientTool> &Socket() const { return m_socket; }

    QWidget *pnlViews = nullptr;
    T360Button *btnQuery = nullptr;
    T360Button *btnExit = nullptr;

private:
    TStatisticsView *CreateView(int n);

    std::shared_ptr<TSocketClientTool> m_socket;
    std::array<QPushButton *, ViewCount> m_viewButtons{};
    std::array<TStatisticsView *, ViewCount> m_views{};
};

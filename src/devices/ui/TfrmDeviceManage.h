#pragma once
// "仓筒管理": every site and tank of the station tree, and one tank's move history (9855); either
// list can be exported to the desktop.
#include "controls/TBorderlessDialog.h"
#include "devices/DeviceRows.h"

#include <memory>
#include <vector>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class T360Button;
class TManageTTab;
class TTankInfoServer;

class TStationModel;

class TfrmDeviceManage : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmDeviceManage(QWidget *owner);
    ~TfrmDeviceManage() override;

    // Opens the window modally on the main window's tree.
    static void Run(QWidget *owner, QTreeView *tree, const TStationModel *station);

    // The tree the all-tanks list is read from (when the window is shown).
    void SetTreeView(QTreeView *tree);
    void SetTreeModel(const QStandardItemModel *model) { m_model = model; }
    void SetStation(const TStationModel *station) { m_station = station; }

    void BuildAllTanks();
    // The move search runs on a worker while "查找" is disabled; the list fills when it comes back.
    void btnFindClick();
    bool Searching() const { return m_searching; }
    // Writes the active tab's list; returns the file written.
    QString btnExportClick();
    void SelectTab(int index);
    int ActiveTab() const { return m_activeTab; }

    const std::vector<STGridData> &GridData() const { return m_gridData; }
    const std::vector<STGetTankMoveData> &MoveData() const { return m_moveData; }
    int SiteCount() const { return m_siteCount; }

    TManageTTab *tabStrip = nullptr;
    QWidget *pnlAllTanks = nullptr;
    QWidget *pnlSingleTank = nullptr;
    QTreeWidget *lvAllTanks = nullptr;
    QTreeWidget *lvTankMoves = nullptr;
    QLineEdit *edtGpsId = nullptr;
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    T360Button *btnFind = nullptr;
    T360Button *btnExport = nullptr;
    T360Button *btnExit = nullptr;
    QLabel *lblTip = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildSingleTankPage();
    void lvAllTanksPressed(QTreeWidgetItem *item);

    const QStandardItemModel *m_model = nullptr;
    const TStationModel *m_station = nullptr;
    std::shared_ptr<TTankInfoServer> m_server;
    bool m_searching = false;
    std::vector<STGridData> m_gridData;
    std::vector<STGetTankMoveData> m_moveData;
    int m_siteCount = 0;
    int m_activeTab = 0;
    bool m_built = false;
};

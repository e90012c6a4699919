/*
 * Runs the modal tank management window with two pages under a tab strip: the all-tanks list built
 * from the station tree and station model, and a GPS ID move search sent to the tank info server.
 * The all-tanks list is filled once on first show; the search runs as a server task whose busy
 * callback toggles m_searching and the find button. The tab strip reports the chosen page into
 * m_activeTab, which decides which list the export writes, and the tip label reports clicks,
 * counts and export results.
 */
#include "devices/ui/TfrmDeviceManage.h"

#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "controls/TTabControl.h"
#include "devices/ui/DeviceUi.h"
#include "platform/Desktop.h"
#include "platform/Now.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "stats/XlsWriter.h"
#include "sync/TTankInfoServer.h"

#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

namespace {
constexpr int WindowWidth = 964;
constexpr int WindowHeight = 573;
constexpr int PageTop = 58;
// Space under the tab strip and above the 50 pixel footer: 573 - 50 - 58 = 465.
constexpr int PageHeight = WindowHeight - 50 - PageTop;
} // namespace

TfrmDeviceManage::TfrmDeviceManage(QWidget *owner)
    : TBorderlessDialog(owner, WindowWidth, WindowHeight, QStringLiteral("设备管理")),
      m_server(std::make_shared<TTankInfoServer>())
{
    setWindowTitle(QStringLiteral("仓筒管理"));

    pnlAllTanks = new QWidget(this);
    pnlAllTanks->setGeometry(0, PageTop, WindowWidth, PageHeight);
    pnlAllTanks->setAutoFillBackground(true);
    lvAllTanks = MakeDeviceList(pnlAllTanks,
                                {QStringLiteral("工地名称"), QStringLiteral("砂浆罐名"), QStringLiteral("GPSID"),
                                 QStringLiteral("物料名"), QStringLiteral("规格"), QStringLiteral("卡号"),
                                 QStringLiteral("迁入日期"), QStringLiteral("备注")},
                                {123, 100, 100, 100, 100, 100, 100, 217}, 5, 4, WindowWidth - 10, PageHeight - 8);
    connect(lvAllTanks, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { lvAllTanksPressed(item); });

    pnlSingleTank = new QWidget(this);
    pnlSingleTank->setGeometry(WindowWidth, PageTop, WindowWidth, PageHeight); // off screen until chosen
    pnlSingleTank->setAutoFillBackground(true);
    BuildSingleTankPage();

    tabStrip = new TManageTTab(this, 5, 33);
    tabStrip->AddTab(QStringLiteral("全部砂浆罐"), QStringLiteral("TIME"), pnlAllTanks);
    tabStrip->AddTab(QStringLiteral("单只砂浆罐"), QStringLiteral("ACCESS"), pnlSingleTank);
    // Selected before the callback is set, so the initial selection is not reported; m_activeTab
    // already starts at 0.
    tabStrip->SelectTab(0);
    tabStrip->SetOnSelect([this](int index) { m_activeTab = index; });

    auto *line = new QFrame(this);
    line->setGeometry(0, WindowHeight - 48, WindowWidth, 1);
    line->setStyleSheet(QStringLiteral("background: rgb(48,133,197);"));
    lblTip = MakeDeviceLabel(this, QStringLiteral("提示:"), 10, WindowHeight - 42, 680, 26);

    btnExport = MakeDeviceButton(this, QStringLiteral("导出"), 705, WindowHeight - 42);
    btnExit = MakeDeviceButton(this, QStringLiteral("退出"), 832, WindowHeight - 42);
    connect(btnExport, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnExportClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
}

TfrmDeviceManage::~TfrmDeviceManage() = default;

void TfrmDeviceManage::Run(QWidget *owner, QTreeView *tree, const TStationModel *station)
{
    // exec blocks until the window closes; the window lives on the stack and is destroyed when Run
    // returns.
    TfrmDeviceManage window(owner);
    window.SetTreeView(tree);
    window.SetStation(station);
    window.exec();
}

void TfrmDeviceManage::SetTreeView(QTreeView *tree)
{
    // A model that is not a QStandardItemModel leaves m_model null and the all-tanks list empty.
    m_model = tree ? qobject_cast<const QStandardItemModel *>(tree->model()) : nullptr;
}

void TfrmDeviceManage::BuildSingleTankPage()
{
    QWidget *p = pnlSingleTank;
    MakeDeviceLabel(p, QStringLiteral("GpsID:"), 10, 8, 50, 26);
    edtGpsId = new QLineEdit(p);
    edtGpsId->setGeometry(62, 8, 110, 26);
    MakeDeviceLabel(p, QStringLiteral("时间:从"), 190, 8, 56, 26);
    dtpStart = new QDateTimeEdit(Now(), p);
    dtpStart->setGeometry(248, 8, 130, 26);
    dtpStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpStart->setCalendarPopup(true);
    MakeDeviceLabel(p, QStringLiteral("到"), 388, 8, 20, 26);
    dtpEnd = new QDateTimeEdit(Now(), p);
    dtpEnd->setGeometry(410, 8, 130, 26);
    dtpEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpEnd->setCalendarPopup(true);
    btnFind = MakeDeviceButton(p, QStringLiteral("查找"), 560, 8, 100, 26);
    connect(btnFind, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnFindClick(); });
    lvTankMoves = MakeDeviceList(
        p,
        {QStringLiteral("仓筒编号"), QStringLiteral("GPSID"), QStringLiteral("工地名称"), QStringLiteral("迁入日期")},
        {200, 100, 300, 200}, 5, 42, WindowWidth - 10, PageHeight - 46);
}

void TfrmDeviceManage::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    // Deferred to the first show so the tree and station set after construction are used.
    if (!m_built)
        BuildAllTanks();
}

void TfrmDeviceManage::BuildAllTanks()
{
    // Set before the null check, so a window shown without a model or station does not retry on
    // later shows; calling BuildAllTanks directly rebuilds.
    m_built = true;
    lvAllTanks->clear();
    m_gridData.clear();
    m_siteCount = 0;
    if (!m_model || !m_station)
        return;
    TAllTanksList list = BuildAllTanksList(*m_model, *m_station);
    for (const STGridData &row : list.Rows) {
        const QStringList columns = AllTanksListRow(row);
        // Records with no columns are not listed but stay in m_gridData for the export, so list
        // rows and m_gridData indexes can differ.
        if (!columns.isEmpty())
            new QTreeWidgetItem(lvAllTanks, columns);
    }
    m_gridData = std::move(list.Rows);
    m_siteCount = list.SiteCount;
    SetCaption(AllTanksHeader(m_siteCount));
    setWindowTitle(QStringLiteral("仓筒管理"));
}

void TfrmDeviceManage::lvAllTanksPressed(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Only the first two columns matter: an empty first column marks a tank row.
    lblTip->setText(AllTanksRowTip({item->text(0), item->text(1)}));
}

void TfrmDeviceManage::SelectTab(int index)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= tabStrip->Tabs().size())
        return;
    // Through the tab itself, so the page moves as it does for a click.
    emit tabStrip->Tabs().at(index)->TabClick(tabStrip->Tabs().at(index)->Caption(), tabStrip->Tabs().at(index));
}

void TfrmDeviceManage::btnFindClick()
{
    // Prevents a second query while one is running; the busy callback below keeps this flag.
    if (m_searching)
        return;
    const QString gpsId = edtGpsId->text();
    const QString refused = CheckMoveSearchGpsId(gpsId);
    if (!refused.isEmpty()) {
        ShowQuestionNotice(this, refused);
        return;
    }
    // The query is built here and copied into the worker lambda, which captures only the server
    // and the query, not the widgets.
    const STTankMoveQuery query =
        MakeTankMoveQuery(gpsId, dtpStart->dateTime(), dtpEnd->dateTime(), LoginInfo().StationId);
    // The worker holds its own copy of the shared pointer, so the server stays alive while the
    // task runs even if the window closes.
    std::shared_ptr<TTankInfoServer> server = m_server;
    RunServerTask<QList<STGetTankMoveData>>(
        this,
        [server, query](TaskCancel &cancel) {
            // Cancelling the task cancels the server channel.
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            return QList<STGetTankMoveData>(server->QueryTankMoves(query));
        },
        [this](QList<STGetTankMoveData> found) {
            // Replaces the previous results and list rather than appending.
            m_moveData.assign(found.begin(), found.end());
            lvTankMoves->clear();
            for (const STGetTankMoveData &r : m_moveData)
                new QTreeWidgetItem(lvTankMoves, TankMoveListRow(r));
            lblTip->setText(TankMoveCountTip(int(m_moveData.size())));
        },
        TaskOptions{[this](bool busy) {
                        m_searching = busy;
                        btnFind->SetEnabled(!busy);
                    },
                    QStringLiteral("仓筒迁移查询")});
}

QString TfrmDeviceManage::btnExportClick()
{
    // The notice is shown before the path is chosen and anything is written.
    ShowInformation(this, ExportNoticeText());
    const QString path = ExportFilePath(DesktopFolder(), Now());
    TXlsWorkbook book;
    // Tab 0 writes the all-tanks records, including those not shown in the list; any other tab
    // writes the move search results.
    if (m_activeTab == 0)
        WriteAllTanksSheet(book, m_gridData);
    else
        WriteTankMovesSheet(book, m_moveData);
    // A file that could not be written is said so, not announced as saved.
    lblTip->setText(SaveExport(book, path) ? ExportDoneTip(path) : ExportFailedTip(path));
    // The path is returned whether or not the save succeeded.
    return path;
}

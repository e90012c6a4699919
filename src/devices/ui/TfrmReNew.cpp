/*
 * Shows one row per GPS unit with its tank, SIM number and service dates; the rows are built once
 * into m_data from the tree's standard item model and the station on first show. btnOkClick clears
 * the list and re-adds only the rows of m_data that ReNewFiltered keeps, so the full data survives
 * every filter. Each row gets a button in the address column that starts a reverse-geocode fetch
 * on a worker task, counted in m_pending; LookupFinished writes the reply into whichever row still
 * holds that button's cell. Run sets up the dialog and shows it modally.
 */
#include "devices/ui/TfrmReNew.h"

#include "controls/T360Button.h"
#include "devices/ui/DeviceUi.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "platform/HttpFetch.h"
#include "platform/Log.h"
#include "platform/ServerTask.h"
#include "session/Session.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

namespace {
constexpr int WindowWidth = 967;
constexpr int WindowHeight = 575;
constexpr int AddressColumn = 5;
const QColor EvenRow(132, 205, 255);
} // namespace

TfrmReNew::TfrmReNew(QWidget *owner)
    : TBorderlessDialog(owner, WindowWidth, WindowHeight, QStringLiteral("GPS续费管理"))
{
    setWindowTitle(QStringLiteral("续费管理"));
    lvReNew = MakeDeviceList(this,
                             {QStringLiteral("GPSID"), QStringLiteral("砂浆罐名"), QStringLiteral("SIM卡号"),
                              QStringLiteral("上电时间"), QStringLiteral("到期时间"), QStringLiteral("详细位置")},
                             {60, 70, 200, 150, 150, 330}, 2, 38, WindowWidth - 4, WindowHeight - 38 - 52);
    lvReNew->setMouseTracking(true);

    MakeDeviceLabel(this, QStringLiteral("GPSID:"), 10, WindowHeight - 42, 50, 26);
    edtGpsId = new QLineEdit(QStringLiteral("100001"), this);
    edtGpsId->setGeometry(62, WindowHeight - 42, 110, 26);
    MakeDeviceLabel(this, QStringLiteral("GPS服务剩余时间:"), 200, WindowHeight - 42, 130, 26);
    cbbRemain = new QComboBox(this);
    cbbRemain->setGeometry(332, WindowHeight - 42, 150, 26);
    cbbRemain->addItems(ReNewFilterItems());
    // Index -1 leaves no filter chosen; btnOkClick passes this -1 on to ReNewFiltered as it is.
    cbbRemain->setCurrentIndex(-1);

    btnOk = MakeDeviceButton(this, QStringLiteral("确定"), 705, WindowHeight - 42);
    btnExit = MakeDeviceButton(this, QStringLiteral("退出"), 832, WindowHeight - 42);
    connect(btnOk, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnOkClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
}

// A lookup still under way when the window goes ends on its own time-outs; its result is dropped.
TfrmReNew::~TfrmReNew() = default;

void TfrmReNew::Run(QWidget *owner, QTreeView *tree, const TStationModel *station)
{
    // SetTreeView and SetStation must come before exec, because the first show reads them once to
    // build the list.
    TfrmReNew window(owner);
    window.SetTreeView(tree);
    window.SetStation(station);
    window.exec();
}

void TfrmReNew::SetTreeView(QTreeView *tree)
{
    // A null tree, or a model that is not a QStandardItemModel, leaves m_model null, and BuildList
    // then shows an empty list.
    m_model = tree ? qobject_cast<const QStandardItemModel *>(tree->model()) : nullptr;
}

void TfrmReNew::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    // m_built keeps a second show from rebuilding the list and throwing away the filtered rows and
    // any fetched addresses.
    if (!m_built)
        BuildList();
}

void TfrmReNew::BuildList()
{
    m_built = true;
    lvReNew->clear();
    // Without both a model and a station, m_data is emptied, so filtering with OK also shows
    // nothing.
    m_data = m_model && m_station ? BuildReNewList(*m_model, *m_station) : TReNewList{};
    for (const STReNewGridData &r : m_data.Rows)
        AddRow(r);
}

void TfrmReNew::AddRow(const STReNewGridData &r)
{
    // The count before insertion sets the stripe: rows 0, 2, 4 get EvenRow and rows 1, 3 get
    // white. Because every filter re-adds the rows, the stripes keep alternating.
    const int index = lvReNew->topLevelItemCount();
    auto *item = new QTreeWidgetItem(lvReNew, ReNewListRow(r));
    const QBrush background = (index % 2 == 0) ? QBrush(EvenRow) : QBrush(Qt::white);
    for (int c = 0; c < lvReNew->columnCount(); ++c)
        item->setBackground(c, background);

    // The lookup button lives in its row and goes when the row goes.
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new QPushButton(QStringLiteral("查看..."), cell);
    button->setFlat(true);
    button->setFixedWidth(60);
    button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button, 0, Qt::AlignCenter);
    lvReNew->setItemWidget(item, AddressColumn, cell);
    // The row is found from its cell at click time rather than captured, since filtering clears
    // and re-adds rows and so changes their positions.
    connect(button, &QPushButton::clicked, this, [this, cell] {
        for (int row = 0; row < lvReNew->topLevelItemCount(); ++row) {
            if (lvReNew->itemWidget(lvReNew->topLevelItem(row), AddressColumn) == cell) {
                LookupAddress(row);
                return;
            }
        }
    });
}

QPushButton *TfrmReNew::LookupButton(int row) const
{
    QTreeWidgetItem *item = lvReNew->topLevelItem(row);
    QWidget *cell = item ? lvReNew->itemWidget(item, AddressColumn) : nullptr;
    return cell ? cell->findChild<QPushButton *>() : nullptr;
}

void TfrmReNew::LookupAddress(int row)
{
    QTreeWidgetItem *item = lvReNew->topLevelItem(row);
    if (!item)
        return;
    // This guard becomes null when a clear deletes the row's widget before the reply arrives. That
    // is how LookupFinished knows the row has gone.
    QPointer<QWidget> cell = lvReNew->itemWidget(item, AddressColumn);
    // The hidden button cannot start a second fetch for this row. It is not shown again, even if
    // the fetch fails.
    if (QPushButton *button = LookupButton(row))
        button->hide();
    // The coordinates are found by the row's column 0 text, its GPSID.
    const STReNewCoord pos = ReNewCoordOf(m_data.Coords, item->text(0));
    const QString url = ReverseGeocodeUrl(ServerConfig().MapServiceHost, ServerConfig().MapServiceKey, pos);
    HttpFetchOptions options;
    options.timeoutMs = LookupTimeoutMs;
    options.maxBytes = MaxReplyBytes;
    // The fetch blocks: it runs on a worker, and its result comes back only while the window exists.
    ++m_pending;
    TaskOptions task;
    task.name = QStringLiteral("续费地址查询");
    RunServerTask<HttpFetchResult>(
        this,
        [url, options](TaskCancel &cancel) {
            // Closing the window ends the look-up at once instead of at its time-out.
            HttpFetchOptions fetch = options;
            fetch.cancelled = [&cancel] { return cancel.IsCancelled(); };
            return HttpFetch(url, fetch);
        },
        [this, cell](HttpFetchResult result) {
            // A failed fetch passes an empty address, and only the error is used.
            LookupFinished(result.ok ? ReNewAddressFromReply(result.body) : QString(), result.ok, result.error, cell);
        },
        task);
}

void TfrmReNew::LookupFinished(const QString &address, bool ok, const QString &error, QPointer<QWidget> cell)
{
    // The count drops first, so failed fetches and vanished rows are still counted as finished.
    --m_pending;
    if (!ok) {
        Log(QStringLiteral("地址查询失败:") + error, LogCoordCache);
        return;
    }
    if (!cell)
        return; // the row went with a filter
    // Even when the cell still exists, the row may have moved, so it is searched for again by
    // widget.
    for (int row = 0; row < lvReNew->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = lvReNew->topLevelItem(row);
        if (lvReNew->itemWidget(item, AddressColumn) != cell)
            continue;
        item->setText(AddressColumn, address);
        // The tooltip goes on every column, so the full address shows from any cell of the row.
        for (int c = 0; c < lvReNew->columnCount(); ++c)
            item->setToolTip(c, address);
        return;
    }
}

void TfrmReNew::btnOkClick()
{
    // Clearing deletes the row widgets, which drops the results of fetches still running. The
    // re-added rows get fresh buttons and no addresses.
    lvReNew->clear();
    const int filter = cbbRemain->currentIndex();
    const QString gpsId = edtGpsId->text();
    const double now = NowDayNumber();
    const auto rows = ReNewFiltered(m_data.Rows, filter, gpsId, now);
    for (const STReNewGridData *r : rows)
        AddRow(*r);
    // The caption takes the number of rows left after filtering.
    SetCaption(ReNewHeader(int(rows.size())));
    setWindowTitle(QStringLiteral("续费管理"));
}

#include "devices/ui/TfrmReNew.h"

#include "app/Globals.h"
#include "controls/T360Button.h"
#include "devices/ui/DeviceUi.h"
#include "net/DayNumber.h"
#include "platform/HttpFetch.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    : TBorderlessDialog(owner, WindowWidth, WindowHeight, QStringLiteral("GPS续费管理")),
      m_http(std::make_unique<QNetworkAccessManager>()), m_now([] { return NowDayNumber(); })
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
    cbbRemain->setGeometry(332, WindowHeight - 42, 120, 26);
    cbbRemain->addItems(ReNewFilterItems());
    cbbRemain->setCurrentIndex(-1);

    btnOk = MakeDeviceButton(this, QStringLiteral("确定"), 705, WindowHeight - 42);
    btnExit = MakeDeviceButton(this, QStringLiteral("退出"), 832, WindowHeight - 42);
    connect(btnOk, &TDrawnControl::Click, this, [this](TDrawnControl *) { btnOkClick(); });
    connect(btnExit, &TDrawnControl::Click, this, [this](TDrawnControl *) { reject(); });
}

TfrmReNew::~TfrmReNew()
{
    // Replies still under way must not reach a list that is gone.
    for (QNetworkReply *reply : m_http->findChildren<QNetworkReply *>()) {
        reply->disconnect(this);
        reply->abort();
    }
}

void TfrmReNew::Run(QWidget *owner, QTreeView *tree)
{
    TfrmReNew window(owner);
    window.SetTreeView(tree);
    window.exec();
}

void TfrmReNew::SetTreeView(QTreeView *tree)
{
    m_model = tree ? qobject_cast<const QStandardItemModel *>(tree->model()) : nullptr;
}

void TfrmReNew::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    if (!m_built)
        BuildList();
}

void TfrmReNew::BuildList()
{
    m_built = true;
    lvReNew->clear();
    m_data = m_model ? BuildReNewList(*m_model) : TReNewList{};
    for (const STReNewGridData &r : m_data.Rows)
        AddRow(r);
}

void TfrmReNew::AddRow(const STReNewGridData &r)
{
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
    QPointer<QWidget> cell = lvReNew->itemWidget(item, AddressColumn);
    if (QPushButton *button = LookupButton(row))
        button->hide();
    const STReNewCoord pos = ReNewCoordOf(m_data.Coords, item->text(0));
    const QString url = ReverseGeocodeUrl(Globals().Server.MapServiceHost, Globals().Server.MapServiceKey, pos);
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(LookupTimeoutMs);
    QNetworkReply *reply = m_http->get(request);
    ++m_pending;
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > MaxReplyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, cell] { LookupFinished(reply, cell); });
}

void TfrmReNew::LookupFinished(QNetworkReply *reply, QPointer<QWidget> cell)
{
    --m_pending;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Log(QStringLiteral("地址查询失败:") + HttpErrorName(reply->error()), LogCoordCache);
        return;
    }
    const QString address = ReNewAddressFromReply(reply->readAll());
    if (!cell)
        return; // the row went with a filter
    for (int row = 0; row < lvReNew->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = lvReNew->topLevelItem(row);
        if (lvReNew->itemWidget(item, AddressColumn) != cell)
            continue;
        item->setText(AddressColumn, address);
        for (int c = 0; c < lvReNew->columnCount(); ++c)
            item->setToolTip(c, address);
        return;
    }
}

void TfrmReNew::btnOkClick()
{
    lvReNew->clear();
    const int filter = cbbRemain->currentIndex();
    const QString gpsId = edtGpsId->text();
    const double now = m_now();
    int shown = 0;
    for (const STReNewGridData &r : m_data.Rows) {
        if (!ReNewFilterAccepts(filter, r, gpsId, now))
            continue;
        AddRow(r);
        ++shown;
    }
    SetCaption(ReNewHeader(shown));
    setWindowTitle(QStringLiteral("续费管理"));
}

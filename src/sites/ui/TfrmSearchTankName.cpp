/*
 * Finds a tank node by name in a tree view. SetTreeView collects the tank names in tree order.
 * Typing filters them into the list and puts the first match in the choice box, and clicking a
 * list item fills that box too. Search then looks the chosen name up in the view's model, selects
 * the node, calls m_onFound and may close the window. The auto-close box is read from settings at
 * showing and written only when the user clicks it.
 */
#include "sites/ui/TfrmSearchTankName.h"

#include "controls/Fonts.h"
#include "controls/T360Button.h"
#include "platform/Settings.h"
#include "sites/TankSearch.h"
#include "sites/ui/SiteUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTreeView>

// Tip colours: green for progress and success, red for an empty choice.
const QColor TfrmSearchTankName::TipGreen(0, 128, 0);
const QColor TfrmSearchTankName::TipRed(255, 0, 0);

TfrmSearchTankName::TfrmSearchTankName(QWidget *owner)
    : TBorderlessDialog(owner, 460, 470, QStringLiteral("按砂浆罐名搜索"))
{
    QLabel *heading = PlaceLabel(this, QStringLiteral("搜索砂浆罐编名称"), QRect(0, 42, 460, 26), 16);
    heading->setAlignment(Qt::AlignCenter);

    PlaceLabel(this, QStringLiteral("输入砂浆罐名称:"), QRect(30, 78, 200, 22));
    PlaceLabel(this, QStringLiteral("(可输入部分字符)"), QRect(150, 78, 200, 22), 12);
    edtSearch = PlaceEdit(this, QRect(30, 102, 300, 24));
    btnClear = PlaceButton(this, QStringLiteral("清空"), QRect(340, 101, 90, 26));

    PlaceLabel(this, QStringLiteral("匹配砂浆罐名称:"), QRect(30, 136, 200, 22));
    lstNames = new QListWidget(this);
    lstNames->setGeometry(30, 160, 400, 150);
    lstNames->setFont(UiFont(13));
    lstNames->setToolTip(QStringLiteral("可用鼠标选择砂浆罐名"));

    PlaceLabel(this, QStringLiteral("选择砂浆罐名称:"), QRect(30, 318, 200, 22));
    edtChosen = PlaceEdit(this, QRect(30, 342, 300, 24));

    chkClose = new QCheckBox(QStringLiteral("找到后,自动关闭本窗口"), this);
    chkClose->setGeometry(30, 374, 300, 24);
    chkClose->setFont(UiFont(13));
    lblTip = PlaceLabel(this, QString(), QRect(30, 400, 400, 22));

    btnSearch = PlaceButton(this, QStringLiteral("搜索罐名"), QRect(110, 428, 100, 28));
    btnExit = PlaceButton(this, QStringLiteral("退出"), QRect(250, 428, 100, 28));
    // Clearing the search box fires textChanged, which rebuilds the list.
    connect(btnClear, &TDrawnControl::Click, edtSearch, &QLineEdit::clear);
    connect(btnSearch, &TDrawnControl::Click, this, [this] { Search(); });
    // Enter in either box searches, as "搜索罐名" does.
    connect(edtSearch, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(edtChosen, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(btnExit, &TDrawnControl::Click, this, &TfrmSearchTankName::reject);

    connect(edtSearch, &QLineEdit::textChanged, this, &TfrmSearchTankName::SearchTextChanged);
    connect(lstNames, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { edtChosen->setText(item->text()); });
    // A new choice clears any old tip.
    connect(edtChosen, &QLineEdit::textChanged, this, [this] { lblTip->clear(); });
    // clicked, not toggled: ticking the box at showing must not write the setting.
    connect(chkClose, &QCheckBox::clicked, this, [](bool checked) { WriteIsCloseSearch(checked); });
}

// Replaces the view and rebuilds the name list; a null view, or a model that is not a
// QStandardItemModel, leaves both lists empty.
void TfrmSearchTankName::SetTreeView(QTreeView *view)
{
    m_view = view;
    m_names.clear();
    lstNames->clear();
    auto *model = view ? qobject_cast<QStandardItemModel *>(view->model()) : nullptr;
    if (!model)
        return;
    m_names = TankNamesInTreeOrder(model->invisibleRootItem());
    lstNames->addItems(m_names);
}

// The setting can only tick the box; when it is unset the box keeps the state it already had.
void TfrmSearchTankName::showEvent(QShowEvent *event)
{
    TBorderlessDialog::showEvent(event);
    if (ReadIsCloseSearch())
        chkClose->setChecked(true);
}

// Rebuilds the list from the names containing the text; when there are matches the first becomes
// the choice, and with none the choice box keeps its text.
void TfrmSearchTankName::SearchTextChanged(const QString &text)
{
    lstNames->clear();
    const QStringList matching = NamesContaining(m_names, text);
    lstNames->addItems(matching);
    if (lstNames->count() > 0)
        edtChosen->setText(lstNames->item(0)->text());
    if (text.isEmpty())
        lstNames->addItems(m_names);
}

// Colours the tip through its palette's WindowText role before setting the text.
void TfrmSearchTankName::SetTip(const QString &text, const QColor &colour)
{
    QPalette pal = lblTip->palette();
    pal.setColor(QPalette::WindowText, colour);
    lblTip->setPalette(pal);
    lblTip->setText(text);
}

// Returns true only when a node with the chosen name is found; m_found records the same result for
// later reading.
bool TfrmSearchTankName::Search()
{
    // The current tip turns green before any check.
    SetTip(lblTip->text(), TipGreen);
    const QString chosen = edtChosen->text();
    if (chosen.isEmpty()) {
        SetTip(QStringLiteral("提示:砂浆罐名不能为空,请在列表中选择要搜索的罐名"), TipRed);
        return false;
    }
    // The model is fetched from the view on each search, so a model set on the view after
    // SetTreeView is used here.
    auto *model = m_view ? qobject_cast<QStandardItemModel *>(m_view->model()) : nullptr;
    QStandardItem *node = model ? FindTankByName(model->invisibleRootItem(), chosen) : nullptr;
    m_found = node != nullptr;
    // When nothing is found, the tip stays as it was and the window stays open.
    if (!node)
        return false;
    // Focus moves to the view before the node is made current, so the found row is selected in the
    // focused view.
    m_view->setFocus();
    m_view->setCurrentIndex(node->index());
    // The callback is optional; it runs after the selection and before the tip and the auto-close.
    if (m_onFound)
        m_onFound(node);
    SetTip(QStringLiteral("提示:找到") + chosen + QStringLiteral("砂浆罐!"), TipGreen);
    // Closing on success follows the box's current state, not the stored setting.
    if (chkClose->isChecked())
        accept();
    return true;
}

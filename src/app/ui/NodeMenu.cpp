/*
 * Builds the tree node menu from a fixed table of captions, permission codes and instrument pages.
 * It makes one action per row, separators included, so action indexes always equal table indexes.
 * Each action reports its row index through ItemChosen. Prepare enables the rows listed for a node
 * kind, and the static lookups read the same table by index.
 */
#include "app/ui/NodeMenu.h"

#include <array>

namespace {
struct MenuItem
{
    const char16_t *caption; // null: separator
    // Permission code that PermissionCode returns; 0 on rows without one, separators included.
    int code;
    // Instrument window page for rows 3-7, -1 for every other row.
    int page;
};

constexpr std::array<MenuItem, TNodeMenu::ItemCount> Items{{
    {u"工地详情", 100, -1},
    {u"砂浆罐详情", 101, -1},
    {nullptr, 0, -1},
    {u"重量置零", 102, 1},
    {u"M47参数还原", 103, 3},
    {u"标定/免标定", 104, 0},
    {u"M47锁/开键盘", 105, 4},
    {u"满量程/空罐重", 106, 2},
    {nullptr, 0, -1},
    {u"创建工地", 107, -1},
    {u"删除工地", 108, -1},
    {nullptr, 0, -1},
    {u"砂浆罐迁移", 109, -1},
    {u"更换仪表", 110, -1},
    {nullptr, 0, -1},
    {u"更新站点信息", 0, -1},
    {u"刷新当前砂浆罐(&F1)", 0, -1},
    {u"清理内存", 0, -1},
}};
} // namespace

TNodeMenu::TNodeMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("pmNodeInfo"));
    for (int i = 0; i < ItemCount; ++i) {
        const MenuItem &item = Items.at(size_t(i));
        QAction *action = item.caption ? addAction(QString::fromUtf16(item.caption)) : addSeparator();
        action->setData(item.code);
        // The row index is emitted, not the action, so handlers reach the action through Item()
        // and the codes through the static lookups.
        connect(action, &QAction::triggered, this, [this, i] { emit ItemChosen(i); });
        m_items << action;
    }
}

QList<int> TNodeMenu::EnabledItems(int kind)
{
    switch (kind) {
    case 0:
        return {9, 14, 15, 17};
    case 1:
        return {0, 8, 10, 14, 15, 17};
    case 2:
        return {1, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17};
    case 3:
        return {1, 3, 4, 5, 6, 7, 11, 12, 14, 15, 17};
    default:
        return {};
    }
}

int TNodeMenu::PermissionCode(int index)
{
    return index >= 0 && index < ItemCount ? Items.at(size_t(index)).code : 0;
}

int TNodeMenu::InstrumentPage(int index)
{
    return index >= 0 && index < ItemCount ? Items.at(size_t(index)).page : -1;
}

// Every row is set, so a kind outside 0-3 gets an empty list and disables the whole menu.
void TNodeMenu::Prepare(int kind)
{
    m_kind = kind;
    const QList<int> enabled = EnabledItems(kind);
    for (int i = 0; i < ItemCount; ++i)
        m_items.at(i)->setEnabled(enabled.contains(i));
}

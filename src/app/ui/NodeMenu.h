#pragma once
// The tree's node menu (pmNodeInfo). Which items are enabled depends on the kind of node it opens on:
// 0 the station, 1 a site, 2 a tank under a site, 3 a tank without site.
#include <QList>
#include <QMenu>

class TNodeMenu : public QMenu
{
    Q_OBJECT
public:
    static constexpr int ItemCount = 18;
    enum Item {
        SiteDetails = 0,
        TankDetails = 1,
        ZeroWeight = 3,
        RestoreParameters = 4,
        Calibrate = 5,
        LockKeyboard = 6,
        FullRange = 7,
        CreateSite = 9,
        DeleteSite = 10,
        MoveTank = 12,
        ReplaceInstrument = 13,
        ForcedRebuild = 15,
        RefreshTank = 16,
        TrimMemory = 17,
    };

    explicit TNodeMenu(QWidget *parent = nullptr);

    // The indexes enabled for a menu kind (separators included, as the table lists them).
    static QList<int> EnabledItems(int kind);
    // The permission code of an item, 0 for items without one.
    static int PermissionCode(int index);
    // The instrument window page of items 3-7, -1 for the others.
    static int InstrumentPage(int index);

    void Prepare(int kind);
    QAction *Item(int index) const { return m_items.at(index); }
    int Kind() const { return m_kind; }

signals:
    void ItemChosen(int index);

private:
    QList<QAction *> m_items;
    int m_kind = -1;
};

#pragma once
// The main window's tree as a work surface: mouse handling, the node menu and its actions, the
// single-tank refresh (F1), the forced rebuild and the requests the map page makes.
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <utility>

class IMapBridge;
class QStandardItem;
class QTreeView;
class QWidget;
class TDataCycle;
class TNodeMenu;
class TTreeManage;
struct SingleNode;

// The windows the menu opens. Parts that are not there yet leave their entry empty; the menu then
// only logs that the window is missing.
struct TNodeWindows
{
    std::function<void(QWidget *owner, SingleNode *n, QStandardItem *node)> SiteDetails;
    std::function<void(QWidget *owner, SingleNode *n, QStandardItem *node)> TankDetails;
    std::function<void(QWidget *owner, const QString &gpsId, int page)> InstrumentCommands;
    std::function<void(QWidget *owner)> CreateSite;
    std::function<void(QWidget *owner, SingleNode *n, QStandardItem *node)> MoveTank;
    std::function<void(QWidget *owner, QStandardItem *node)> ReplaceInstrument;
    // Creates and shows the tank panel of a site over the map panel; the caller owns the result.
    std::function<QWidget *(QWidget *mapPanel, QStandardItem *siteNode)> TankPanel;
};

class TMainTree : public QObject
{
    Q_OBJECT
public:
    TMainTree(QTreeView *view, QWidget *owner);
    ~TMainTree() override;

    void SetTree(TTreeManage *tree) { m_tree = tree; }
    void SetMap(IMapBridge *map) { m_map = map; }
    void SetCycle(TDataCycle *cycle) { m_cycle = cycle; }
    void SetMapPanel(QWidget *panel) { m_mapPanel = panel; }
    void SetProgressComplete(std::function<bool()> complete) { m_progressComplete = std::move(complete); }
    void SetWindows(TNodeWindows windows) { m_windows = std::move(windows); }
    TNodeWindows &Windows() { return m_windows; }

    // Menu kind of a node: 0 station, 1 site, 2 tank under a site, 3 tank without site; -1 no menu.
    static int MenuKind(const QStandardItem *item);
    // "CodeType" value -> request type (first character) and GPS ID (characters 3 to 8).
    static std::pair<int, QString> ParseMapRequest(const QString &value);

    QStandardItem *RememberedNode() const;
    QStandardItem *SelectedNode() const;
    TNodeMenu *Menu() const { return m_menu; }
    QWidget *TankPanel() const { return m_tankPanel; }
    bool ProgressComplete() const { return !m_progressComplete || m_progressComplete(); }

    // Press, release and double click as the view reports them (public for the tests' sake).
    void MousePress(Qt::MouseButton button, const QPoint &viewportPos);
    void MouseRelease(Qt::MouseButton button, const QPoint &globalPos);
    void DoubleClick(const QPoint &viewportPos);

    void MenuItemChosen(int index);
    // Asks, then deletes the site on a worker with the busy ring over the tree; the tree follows when the
    // server deleted it.
    void DeleteRememberedSite();
    bool DeletionRunning() const { return m_deleting; }
    void ForcedRebuild();
    void RefreshSelectedTank();
    void HandleMapRequest(const QString &value);
    // Moves the map to a tank node's last known position (a double click, a search that found it).
    void CenterOnTank(QStandardItem *item);

signals:
    void MenuRequested(int kind, const QPoint &globalPos);
    void TrimMemoryRequested();
    void RebuildStarted();
    void TankRefreshed(const QString &gpsId);
    // A short note for the status line (a double-clicked tank without a map position).
    void StatusNote(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStandardItem *ItemAt(const QPoint &viewportPos) const;
    // The node's whole text when the panel cuts it short there, else empty.
    QString CutLabelAt(const QPoint &viewportPos) const;
    void Remember(QStandardItem *item);
    void CloseTankPanel();
    bool Permitted(int code) const;
    void OpenTankPanel(QStandardItem *siteNode);
    void ApplyRealtime(const QString &gpsId, const QByteArray &record);

    QTreeView *m_view;
    QPointer<QWidget> m_viewport;
    QWidget *m_owner;
    TNodeMenu *m_menu;
    TTreeManage *m_tree = nullptr;
    IMapBridge *m_map = nullptr;
    TDataCycle *m_cycle = nullptr;
    QPointer<QWidget> m_mapPanel;
    std::function<bool()> m_progressComplete;
    TNodeWindows m_windows;
    QPersistentModelIndex m_remembered;
    bool m_rightClick = false;
    QPointer<QWidget> m_tankPanel;
    bool m_refreshRunning = false;
    bool m_deleting = false;
};

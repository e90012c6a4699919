/*
 * Drives a QTreeView through an event filter on its viewport. A left press on a site that has
 * children opens the tank panel. A right press selects and remembers the node, and the matching
 * release pops the node menu for that node's kind. A double click centres the map, and tool tips
 * show labels the panel cuts short. A chosen menu item is checked against role permissions and
 * then sent either to a window factory in m_windows or to an action here: site deletion on a
 * worker, forced rebuild, or a single-tank refresh off the GUI thread. m_remembered is a
 * persistent index, so the node stays valid (or becomes invalid) across model changes while a
 * dialog is open. m_deleting and m_refreshRunning allow only one of each task at a time. Tree, map
 * and cycle are wired through setters; any left null simply disables the actions that need it.
 */
#include "app/ui/MainTree.h"

#include "app/ui/NodeMenu.h"
#include "app/ui/UiState.h"
#include "controls/MessageBoxes.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Circle.h"
#include "net/WireText.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SiteDeletion.h"
#include "sync/TDataCycle.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/TRoleManage.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QThread>
#include <QToolTip>
#include <QTreeView>
#include <cstring>

namespace {
// A window left unset (a test wires only the ones it looks at) opens nothing.
template <typename Window, typename... Args> void Open(const Window &window, Args &&...args)
{
    if (window)
        window(std::forward<Args>(args)...);
}

QString GpsIdOf(const SingleNode *n)
{
    // Empty when there is no node or the node has no realtime record.
    return n && n->Realtime ? GetTrimmed(n->Realtime->gpsId) : QString();
}
} // namespace

TMainTree::TMainTree(QTreeView *view, QWidget *owner)
    : QObject(owner), m_view(view), m_owner(owner), m_menu(new TNodeMenu(owner))
{
    // Kept as a QPointer, so it reads null once the viewport is gone.
    m_viewport = view->viewport();
    m_viewport->installEventFilter(this);
    connect(m_menu, &TNodeMenu::ItemChosen, this, &TMainTree::MenuItemChosen);
    // The popup goes through MenuRequested, so other receivers of the signal see each request too.
    // popup() returns at once, and the chosen item arrives later through ItemChosen.
    connect(this, &TMainTree::MenuRequested, this, [this](int kind, const QPoint &at) {
        m_menu->Prepare(kind);
        m_menu->popup(at);
    });
}

TMainTree::~TMainTree()
{
    CloseTankPanel();
}

int TMainTree::MenuKind(const QStandardItem *item)
{
    if (!item)
        return -1;
    // A top-level item is always the station, without its data being read. A tank's kind depends
    // only on whether it carries site data.
    if (!item->parent())
        return 0;
    const SingleNode *n = TTreeManage::NodeData(item);
    if (!n)
        return -1;
    if (n->Kind == SiteNodeKind)
        return 1;
    if (n->Kind == TankNodeKind)
        return n->Site ? 2 : 3;
    return -1;
}

std::pair<int, QString> TMainTree::ParseMapRequest(const QString &value)
{
    if (value.isEmpty())
        return {0, QString()};
    const QChar type = value.at(0);
    const int kind = type.isDigit() ? type.digitValue() : 0;
    // Example: "3:123456xx" gives {3, "123456"}. The first character is skipped, then one
    // separator. A non-digit first character gives kind 0. A value shorter than three characters
    // gives an empty GPS ID.
    return {kind, value.mid(2, 6)};
}

QStandardItem *TMainTree::ItemAt(const QPoint &viewportPos) const
{
    auto *model = qobject_cast<QStandardItemModel *>(m_view->model());
    const QModelIndex index = m_view->indexAt(viewportPos);
    // Null when the model is not a QStandardItemModel or the point lies on no row.
    return model && index.isValid() ? model->itemFromIndex(index) : nullptr;
}

QStandardItem *TMainTree::RememberedNode() const
{
    auto *model = qobject_cast<QStandardItemModel *>(m_view->model());
    return model && m_remembered.isValid() ? model->itemFromIndex(m_remembered) : nullptr;
}

QStandardItem *TMainTree::SelectedNode() const
{
    auto *model = qobject_cast<QStandardItemModel *>(m_view->model());
    const QModelIndex index = m_view->currentIndex();
    return model && index.isValid() ? model->itemFromIndex(index) : nullptr;
}

void TMainTree::Remember(QStandardItem *item)
{
    // A persistent index follows its row through moves and turns invalid when the row is removed,
    // so RememberedNode then returns null.
    m_remembered = item ? QPersistentModelIndex(item->index()) : QPersistentModelIndex();
}

bool TMainTree::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by the kept pointer: the viewport still sends events while the view is being destroyed.
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Presses and double clicks use viewport coordinates for hit tests; the release uses
            // global ones, because the menu pops up at that point.
            MousePress(mouse->button(), mouse->position().toPoint());
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            MouseRelease(mouse->button(), mouse->globalPosition().toPoint());
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            DoubleClick(mouse->position().toPoint());
            break;
        }
        case QEvent::ToolTip: {
            // A label the panel cuts short is read whole in its tip.
            auto *help = static_cast<QHelpEvent *>(event);
            const QString text = CutLabelAt(help->pos());
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, m_viewport);
            // Consumed, so the view never shows a tip of its own; every other event falls through
            // to the view.
            return true;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString TMainTree::CutLabelAt(const QPoint &viewportPos) const
{
    QStandardItem *item = ItemAt(viewportPos);
    if (!item || !m_view)
        return {};
    const QRect shown = m_view->visualRect(item->index());
    // Room is measured from the item's left edge, less the icon width and an 8-pixel margin.
    // Example: viewport 200, left 40, icon 16 gives room 136, so a 150-pixel label gets a tip.
    const int room = m_viewport->width() - shown.left() - m_view->iconSize().width() - 8;
    return m_view->fontMetrics().horizontalAdvance(item->text()) > room ? item->text() : QString();
}

void TMainTree::MousePress(Qt::MouseButton button, const QPoint &viewportPos)
{
    QStandardItem *item = ItemAt(viewportPos);
    if (button == Qt::RightButton) {
        // Pairs this press with the release, so only a release after a right press inside the
        // viewport can open the menu.
        m_rightClick = true;
        // Moving the current index makes SelectedNode, which the menu actions read, agree with the
        // remembered node. A press on empty space keeps the old current index but clears the
        // remembered node.
        if (item)
            m_view->setCurrentIndex(item->index());
        Remember(item);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    Remember(item);
    const SingleNode *n = item ? TTreeManage::NodeData(item) : nullptr;
    if (!n)
        return;
    // Only a site with at least one child row opens the panel.
    if (n->Kind == SiteNodeKind && item->rowCount() > 0)
        OpenTankPanel(item);
}

void TMainTree::OpenTankPanel(QStandardItem *siteNode)
{
    // At most one panel exists; the old one is closed even when no factory is installed.
    CloseTankPanel();
    if (!m_windows.TankPanel)
        return; // the press only remembers the node
    m_tankPanel = m_windows.TankPanel(m_mapPanel, siteNode);
}

void TMainTree::CloseTankPanel()
{
    // If the panel was already destroyed, the QPointer is null and nothing is deleted.
    if (m_tankPanel)
        delete m_tankPanel.data();
    m_tankPanel = nullptr;
}

void TMainTree::MouseRelease(Qt::MouseButton button, const QPoint &globalPos)
{
    if (button != Qt::RightButton || !m_rightClick)
        return;
    // m_rightClick stays set here, so a later right release can still open the menu once loading
    // is complete.
    if (!ProgressComplete())
        return;
    m_rightClick = false;
    const int kind = MenuKind(RememberedNode());
    if (kind >= 0)
        emit MenuRequested(kind, globalPos);
}

void TMainTree::DoubleClick(const QPoint &viewportPos)
{
    CenterOnTank(ItemAt(viewportPos));
}

void TMainTree::CenterOnTank(QStandardItem *item)
{
    // The tank is looked up in the station data by the item's GPS ID.
    const TStationTank *tank = item && m_tree ? m_tree->Station().Tank(TTreeManage::GpsIdOf(item)) : nullptr;
    if (!tank || !m_map)
        return;
    // A unit the map service never placed is no place on the map: the map stays where the user left it.
    if (tank->MapLng.isEmpty() || tank->MapLat.isEmpty()) {
        emit StatusNote(QStringLiteral("无位置信息"));
        return;
    }
    // The saved map zoom level is used.
    m_map->CenterPoint(tank->MapLng, tank->MapLat, UiState().MapLevel);
}

bool TMainTree::Permitted(int code) const
{
    TRoleManage &roles = RoleManage();
    if (roles.HasPermission(code))
        return true;
    ShowInformation(nullptr, roles.DenialText());
    return false;
}

void TMainTree::MenuItemChosen(int index)
{
    // Code 0 means the item needs no permission.
    const int code = TNodeMenu::PermissionCode(index);
    if (code != 0 && !Permitted(code)) {
        Remember(nullptr);
        return;
    }
    QStandardItem *selected = SelectedNode();
    SingleNode *n = selected ? TTreeManage::NodeData(selected) : nullptr;
    const bool tank = n && n->Kind == TankNodeKind;
    const int page = TNodeMenu::InstrumentPage(index);
    // Instrument pages open only for tank nodes; either way the remembered node is cleared.
    if (page >= 0) {
        if (tank) {
            Open(m_windows.InstrumentCommands, m_owner, GpsIdOf(n), page);
        }
        Remember(nullptr);
        return;
    }
    switch (index) {
    case TNodeMenu::SiteDetails:
        if (n && n->Kind == SiteNodeKind)
            Open(m_windows.SiteDetails, m_owner, n, selected);
        break;
    case TNodeMenu::TankDetails:
        if (tank)
            Open(m_windows.TankDetails, m_owner, n, selected);
        break;
    case TNodeMenu::CreateSite:
        Open(m_windows.CreateSite, m_owner);
        break;
    case TNodeMenu::DeleteSite:
        DeleteRememberedSite();
        break;
    case TNodeMenu::MoveTank:
        if (tank) {
            // The factories installed in MainWindows run exec(), so this clears the ready flag for
            // the whole modal move window and sets it again after the window closes.
            if (m_cycle)
                m_cycle->SetDataReady(false);
            Open(m_windows.MoveTank, m_owner, n, selected);
            if (m_cycle)
                m_cycle->SetDataReady(true);
        }
        break;
    case TNodeMenu::ReplaceInstrument:
        if (n)
            Open(m_windows.ReplaceInstrument, m_owner, selected);
        break;
    case TNodeMenu::ForcedRebuild:
        ForcedRebuild();
        break;
    case TNodeMenu::RefreshTank:
        RefreshSelectedTank();
        break;
    case TNodeMenu::TrimMemory:
        emit TrimMemoryRequested();
        break;
    default:
        break;
    }
    Remember(nullptr);
}

void TMainTree::DeleteRememberedSite()
{
    QStandardItem *node = RememberedNode();
    const SingleNode *n = node ? TTreeManage::NodeData(node) : nullptr;
    // Only one deletion at a time. The tank panel is closed before the question, since it shows
    // this site's tanks.
    if (!n || n->Kind != SiteNodeKind || !n->Site || !m_tree || m_deleting)
        return;
    CloseTankPanel();
    const QString name = GetTrimmed(n->Site->siteName);
    const int answer = TfrmShowMessage::Show(m_owner, QStringLiteral("提示"),
                                             QStringLiteral("要删除选中[") + name + QStringLiteral("]工地吗?"),
                                             QStringLiteral("删除工地后,其下的GPS设备将进入[未分配工地]节点中"));
    if (answer != TfrmShowMessage::mrOk)
        return;
    node = RememberedNode(); // the tree may have changed while the question was open
    n = node ? TTreeManage::NodeData(node) : nullptr;
    if (!n || n->Kind != SiteNodeKind)
        return;
    // A site whose record key is not known yet would be deleted under a wrong one.
    const QString refusal = SiteDeletionRefusal(n);
    if (!refusal.isEmpty()) {
        TfrmShowMessage::Show(m_owner, QStringLiteral("提示"), refusal, {}, TfrmShowMessage::OkOnly);
        return;
    }
    // The ring is parented to the view and may die with it, so the busy callback checks the
    // QPointer. The ring stays hidden until the worker reports that it is busy.
    QPointer<T360Circle> ring;
    if (m_view) {
        ring = new T360Circle(m_view);
        ring->SetBounds(m_view->width() / 2 - 25, m_view->height() / 2 - 25, 50, 50);
        ring->SetCaption(QStringLiteral("0"));
        ring->hide();
    }
    // Set before the start. It is reset by the finished callback, or at once below when no task
    // could be started.
    m_deleting = true;
    const TaskHandle task = StartSiteDeletion(
        this, *m_tree, node,
        [ring](bool busy) {
            if (!ring)
                return;
            if (busy) {
                ring->show();
                ring->raise();
                ring->StartCounting();
            } else {
                ring->StopCounting();
                ring->deleteLater();
            }
        },
        [this](bool) {
            m_deleting = false;
            Remember(nullptr);
        });
    if (!task.IsValid()) {
        m_deleting = false;
        delete ring.data();
    }
}

void TMainTree::ForcedRebuild()
{
    if (!m_tree || !m_cycle)
        return;
    const int answer = TfrmShowMessage::Show(m_owner, QStringLiteral("提示"), QStringLiteral("要强制更新树结构吗?"),
                                             QStringLiteral("将清除原始数据,请等待几秒更新!"));
    // Checked again after the modal question, since loading or a download may have begun while it
    // was open.
    if (answer != TfrmShowMessage::mrOk || !ProgressComplete() || m_cycle->DownloadRunning())
        return;
    // Panel and map are cleared before the data is reset, so neither shows stale nodes. The root
    // is then re-added with the station name, and the cycle loads from the start.
    CloseTankPanel();
    if (m_map)
        m_map->clear();
    m_tree->ResetData();
    Session().TickCount = 1;
    m_tree->AddRootNode(Session().StationName);
    m_cycle->StartInitialLoad();
    emit RebuildStarted();
}

void TMainTree::RefreshSelectedTank()
{
    QStandardItem *selected = SelectedNode();
    const SingleNode *n = selected ? TTreeManage::NodeData(selected) : nullptr;
    // Only one refresh runs at a time, only on a tank node, and only once loading is complete.
    if (!ProgressComplete() || !n || n->Kind != TankNodeKind || !m_tree || m_refreshRunning)
        return;
    const QString gpsId = GpsIdOf(n);
    if (gpsId.isEmpty())
        return;
    // The exchange runs off the GUI thread; the answer is applied to whatever node has that GPS ID then.
    // The main window ends its channels and waits for every worker before the station data goes, so
    // the data outlives this task; no cancel hook here, since cancelling would close the main GPS channel.
    m_refreshRunning = true;
    TStationData *data = &m_tree->Data();
    RunServerTask<QByteArray>(
        this,
        [data, gpsId](TaskCancel &) {
            const STGpsRealtimeData record = data->GpsServer().ReadRealtime(gpsId);
            // The record travels as its raw bytes, and ApplyRealtime copies them back into a
            // record.
            return QByteArray(reinterpret_cast<const char *>(&record), sizeof record);
        },
        [this, gpsId](QByteArray bytes) { ApplyRealtime(gpsId, bytes); }, TaskOptions{{}, QStringLiteral("F1刷新")});
}

void TMainTree::ApplyRealtime(const QString &gpsId, const QByteArray &bytes)
{
    // Reset first, so every early return below still allows the next refresh.
    m_refreshRunning = false;
    STGpsRealtimeData fresh{};
    // The bytes always hold one whole record, as built by the worker.
    std::memcpy(&fresh, bytes.constData(), sizeof fresh);
    // Nothing arrived: the held values stay rather than being wiped.
    if (GetTrimmed(fresh.gpsId).isEmpty() || !m_tree)
        return;
    QStandardItem *node = m_tree->FindTankNode(gpsId);
    SingleNode *n = node ? TTreeManage::NodeData(node) : nullptr;
    if (!n || !n->Realtime)
        return;
    // tryLock rather than lock, so the GUI thread never waits on a download.
    if (!DownloadLock().tryLock())
        return; // a download is merging into the same records; its update brings the news
    STGpsRealtimeData &held = *n->Realtime;
    // Only weight, voltage, position, data time and status are replaced; the held record's other
    // fields stay.
    std::memcpy(held.weight, fresh.weight, sizeof held.weight);
    held.voltage = fresh.voltage;
    std::memcpy(held.longitude, fresh.longitude, sizeof held.longitude);
    std::memcpy(held.latitude, fresh.latitude, sizeof held.latitude);
    held.dataTime = fresh.dataTime;
    held.status = fresh.status;
    DownloadLock().unlock();
    // The station model and the node label are updated after the lock is released.
    m_tree->Station().ApplyReading(fresh);
    if (const TStationTank *tank = m_tree->Station().Tank(gpsId))
        node->setText(tank->Label());
    emit TankRefreshed(gpsId);
}

void TMainTree::HandleMapRequest(const QString &value)
{
    const auto [type, gpsId] = ParseMapRequest(value);
    // Request type to instrument page: 1→0, 2→1, 3→3, 4→4; entry 0 is never read. Example:
    // "3:ABCDEF" opens page 3 for ABCDEF.
    static constexpr int Pages[] = {-1, 0, 1, 3, 4};
    if (type >= 1 && type <= 4) {
        Open(m_windows.InstrumentCommands, m_owner, gpsId, Pages[type]);
    } else if (type == 5 && m_tree) {
        // The whole tree is searched for the tank with this trimmed GPS ID.
        const QString wanted = gpsId.trimmed();
        // Only the first tank with a matching ID opens.
        for (const auto &[key, node] : m_tree->TankNodes()) {
            SingleNode *n = TTreeManage::NodeData(node);
            if (n && GpsIdOf(n) == wanted) {
                Open(m_windows.TankDetails, m_owner, n, node);
                break;
            }
        }
    }
}

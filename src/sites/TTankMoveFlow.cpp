#include "sites/TTankMoveFlow.h"

#include "sites/SiteDetails.h"
#include "sync/TTankInfoServer.h"
#include "tree/TTreeViewManageUnit.h"

namespace {
const QString &Unassigned()
{
    static const QString text = QStringLiteral("未分配工地");
    return text;
}

QString OrNone(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("无") : text;
}
} // namespace

TTankMoveFlow::TTankMoveFlow(TTreeManage &tree, TTankInfoServer &server, QStandardItem *tankNode, QString stationId)
    : m_tree(tree), m_server(server), m_node(tankNode), m_stationId(std::move(stationId))
{
    for (const auto &[siteId, node] : m_tree.SiteNodes()) {
        SingleNode *s = TTreeManage::NodeData(node);
        if (!s || !s->Site)
            continue;
        m_targets << GetTrimmed(s->Site->siteName);
        m_sites.push_back(s);
    }
    const SingleNode *n = TTreeManage::NodeData(m_node);
    if (n && n->Site) {
        m_targets << Unassigned();
        m_sites.push_back(nullptr);
    }
}

QString TTankMoveFlow::GpsIdText() const
{
    const SingleNode *n = TTreeManage::NodeData(m_node);
    return n && n->Realtime ? GetTrimmed(n->Realtime->gpsId) : QString();
}

QString TTankMoveFlow::TankNameText() const
{
    const SingleNode *n = TTreeManage::NodeData(m_node);
    return OrNone(n && n->Tank ? GetTrimmed(n->Tank->tankName) : QString());
}

QString TTankMoveFlow::CurrentSiteIdText() const
{
    const SingleNode *n = TTreeManage::NodeData(m_node);
    return n && n->Site ? QString::number(n->Site->siteId) : QStringLiteral("无");
}

QString TTankMoveFlow::CurrentSiteNameText() const
{
    const SingleNode *n = TTreeManage::NodeData(m_node);
    return n && n->Site ? OrNone(GetTrimmed(n->Site->siteName)) : QStringLiteral("无");
}

QString TTankMoveFlow::RefusalText(Result result)
{
    return result == NothingChosen ? QStringLiteral("目标工地名称不能为空!") : QString();
}

TTankMoveFlow::Result TTankMoveFlow::Move(int index)
{
    if (m_done)
        return AlreadyMoved;
    if (index < 0 || index >= m_targets.size())
        return NothingChosen;
    SingleNode *site = m_sites.at(size_t(index));
    if (!site)
        return MoveTo(m_tree.UnassignedNode(), nullptr, -1, Unassigned());
    // The chosen site's own node: a search by name would take another site whose name contains this one.
    const auto found = m_tree.SiteNodes().find(site->Site->siteId);
    QStandardItem *target = found == m_tree.SiteNodes().end() ? nullptr : found->second;
    return MoveTo(target, site, site->Site->siteId, m_targets.at(index));
}

TTankMoveFlow::Result TTankMoveFlow::MoveTo(QStandardItem *target, SingleNode *site, qint32 siteId,
                                            const QString &targetName)
{
    SingleNode *n = TTreeManage::NodeData(m_node);
    if (!n || !n->Tank || !target)
        return Refused;
    const QString oldLabel = TankMarkerLabel(TTreeManage::SitePart(*n), *n);
    if (!m_server.MoveTank(n->Tank->dataId, siteId))
        return Refused;

    STTankMoveLog log{};
    SetText(log.tankName, TankNameText());
    SetText(log.gpsId, GpsIdText());
    SetText(log.siteName, targetName);
    SetText(log.stationId, m_stationId);
    m_server.LogTankMove(log);
    m_tree.RemoveMarker(oldLabel);

    // Accepted: only now does the node data follow the move.
    n->Site = site ? site->Site : nullptr;
    QStandardItem *oldParent = m_node->parent();
    if (oldParent != target) {
        QList<QStandardItem *> row = oldParent->takeRow(m_node->row());
        target->appendRow(row);
    }
    SetCountText(target);
    SetCountText(oldParent);
    const int image = m_tree.PublishTank(n);
    m_node->setText(TTreeManage::TankText(*n));
    m_tree.SetImage(m_node, image);
    m_done = true;
    return Moved;
}

/*
 * Moves one tank node in the site tree to a chosen site or to the unassigned node. The constructor
 * builds target names with a parallel list of site nodes. Prepare turns a chosen index into a
 * plain Request, the static Send passes it to the server, and Apply then updates the node data,
 * tree rows, counts, markers and station model, but only when the server accepted the move. m_done
 * lets Apply succeed at most once; after that both Prepare and Apply return AlreadyMoved.
 */
#include "sites/TTankMoveFlow.h"

#include "sites/SiteDetails.h"
#include "sync/TTankInfoServer.h"
#include "tree/TTreeViewManageUnit.h"

namespace {
const QString &Unassigned()
{
    // A function-local static is built on the first call and returned by reference, so callers
    // share one string.
    static const QString text = QStringLiteral("未分配工地");
    return text;
}

QString OrNone(const QString &text)
{
    // Empty text is shown as "无"; a blank tank name, for example, appears as "无".
    return text.isEmpty() ? QStringLiteral("无") : text;
}
} // namespace

TTankMoveFlow::TTankMoveFlow(TTreeManage &tree, QStandardItem *tankNode, QString stationId)
    : m_tree(tree), m_node(tankNode), m_stationId(std::move(stationId))
{
    // Targets follow SiteNodes' iteration order; nodes without site data are skipped, so m_targets
    // and m_sites stay index-aligned.
    for (const auto &[siteId, node] : m_tree.SiteNodes()) {
        SingleNode *s = TTreeManage::NodeData(node);
        if (!s || !s->Site)
            continue;
        m_targets << GetTrimmed(s->Site->siteName);
        m_sites.push_back(s);
    }
    const SingleNode *n = TTreeManage::NodeData(m_node);
    // The unassigned entry is offered only when the tank currently has a site; its null entry in
    // m_sites marks it.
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
    // A site whose trimmed name is empty also shows "无".
    return n && n->Site ? OrNone(GetTrimmed(n->Site->siteName)) : QStringLiteral("无");
}

QString TTankMoveFlow::RefusalText(Result result)
{
    // Only NothingChosen has a message; every other result gives empty text.
    return result == NothingChosen ? QStringLiteral("目标工地名称不能为空!") : QString();
}

QStandardItem *TTankMoveFlow::TargetNode(int index) const
{
    // at() throws std::out_of_range outside m_sites; both callers check the index against the
    // parallel m_targets first.
    const SingleNode *site = m_sites.at(size_t(index));
    if (!site)
        return m_tree.UnassignedNode();
    // The chosen site's own node: a search by name would take another site whose name contains this one.
    const auto found = m_tree.SiteNodes().find(site->Site->siteId);
    // Null when the site is no longer in SiteNodes; Prepare and Apply then refuse.
    return found == m_tree.SiteNodes().end() ? nullptr : found->second;
}

TTankMoveFlow::Result TTankMoveFlow::Prepare(int index, Request &request) const
{
    if (m_done)
        return AlreadyMoved;
    // With 3 targets, for example, index -1 or 3 both give NothingChosen.
    if (index < 0 || index >= m_targets.size())
        return NothingChosen;
    const SingleNode *n = TTreeManage::NodeData(m_node);
    // Refused without a tank record or a target node; the request is then left untouched.
    if (!n || !n->Tank || !TargetNode(index))
        return Refused;
    const SingleNode *site = m_sites.at(size_t(index));
    request.Index = index;
    request.TankDataId = n->Tank->dataId;
    // -1 stands for the unassigned entry, as Request expects.
    request.SiteId = site ? site->Site->siteId : -1;
    // The log is reset before filling, so nothing from an earlier use of the same Request remains.
    request.Log = STTankMoveLog{};
    SetText(request.Log.tankName, TankNameText());
    SetText(request.Log.gpsId, GpsIdText());
    SetText(request.Log.siteName, m_targets.at(index));
    SetText(request.Log.stationId, m_stationId);
    return Moved;
}

bool TTankMoveFlow::Send(TTankInfoServer &server, const Request &request)
{
    // The move log is sent only after the server accepted the move; a refused move returns false
    // without logging.
    if (!server.MoveTank(request.TankDataId, request.SiteId))
        return false;
    server.LogTankMove(request.Log);
    return true;
}

TTankMoveFlow::Result TTankMoveFlow::Apply(const Request &request, bool accepted)
{
    if (m_done)
        return AlreadyMoved;
    SingleNode *n = TTreeManage::NodeData(m_node);
    // A refused answer or a stale index leaves node data and tree unchanged and keeps the flow
    // usable.
    if (!accepted || request.Index < 0 || request.Index >= m_targets.size() || !n)
        return Refused;
    QStandardItem *target = TargetNode(request.Index);
    if (!target)
        return Refused;
    SingleNode *site = m_sites.at(size_t(request.Index));
    // The marker as the map holds it now.
    m_tree.RemoveTankMarker(TTreeManage::GpsIdOf(m_node));

    // Accepted: only now does the node data follow the move.
    n->Site = site ? site->Site : nullptr;
    // The row moves only when the parent differs; takeRow detaches the items and appendRow
    // reparents them under the target.
    QStandardItem *oldParent = m_node->parent();
    if (oldParent != target) {
        QList<QStandardItem *> row = oldParent->takeRow(m_node->row());
        target->appendRow(row);
    }
    // Both parents' counts are refreshed, since one lost a row and the other gained it.
    SetCountText(target);
    SetCountText(oldParent);
    // Published after n->Site changed, so the marker reflects the new site; the returned image
    // index is reused for the node icon.
    const int image = m_tree.PublishTank(n);
    if (n->Tank) {
        // The station model follows the move now; the next download brings the same site from the server.
        STTankInfo moved = *n->Tank;
        // The station record uses 0 for the unassigned entry, while Request.SiteId uses -1.
        moved.siteId = site && site->Site ? site->Site->siteId : 0;
        m_tree.Station().ApplyTankRecord(moved);
    }
    m_node->setText(TTreeManage::TankText(*n));
    m_tree.SetImage(m_node, image);
    // Set only at the end, so any earlier refusal leaves the flow retryable.
    m_done = true;
    return Moved;
}

/*
 * Replaces a tank's instrument in steps that must come in order. Find checks the typed GPS ID
 * against the tree and fixes the site, old and new nodes. Prepare turns those nodes into plain IDs
 * and keys, and the static Send runs on a worker with only those values. Apply then moves the
 * nodes and markers according to what the server accepted.
 */
#include "sites/TInstrumentReplaceFlow.h"

#include "platform/ServerTask.h"
#include "sites/SiteDetails.h"
#include "sites/SiteTasks.h"
#include "sync/TTankInfoServer.h"
#include "tree/TTreeViewManageUnit.h"

#include <QStandardItemModel>
#include <cstring>
#include <functional>

TInstrumentReplaceFlow::TInstrumentReplaceFlow(TTreeManage &tree, QStandardItem *oldTankNode)
    : m_tree(tree), m_oldNode(oldTankNode)
{
    // The old tank's values are read once here; later steps compare against this snapshot, and
    // m_siteId later picks the site node.
    const SingleNode *n = TTreeManage::NodeData(oldTankNode);
    if (n && n->Tank) {
        m_oldGpsId = GetTrimmed(n->Tank->gpsId);
        m_oldTankName = GetText(n->Tank->tankName);
    }
    if (n && n->Site) {
        m_siteName = GetTrimmed(n->Site->siteName);
        m_siteId = n->Site->siteId;
    }
}

TInstrumentReplaceFlow::Check TInstrumentReplaceFlow::Find(const QString &typedGpsId)
{
    // Every result of an earlier call is cleared first, so a failed search keeps no node from a
    // previous one.
    m_typed = typedGpsId;
    m_siteNode = nullptr;
    m_newNode = nullptr;
    m_newSiteName.clear();
    const QString wanted = typedGpsId.trimmed();
    // Every level, children in order; a later match replaces an earlier one.
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem *child = parent->child(row);
            const SingleNode *n = TTreeManage::NodeData(child);
            if (n && n->Kind == TankNodeKind && n->Tank && GetTrimmed(n->Tank->gpsId) == wanted)
                m_newNode = child;
            walk(child);
        }
    };
    if (m_tree.Model())
        walk(m_tree.Model()->invisibleRootItem());
    // The site node the old tank stands under, known by its site ID.
    QStandardItem *oldParent = m_oldNode ? m_oldNode->parent() : nullptr;
    const SingleNode *parentData = TTreeManage::NodeData(oldParent);
    // Only the direct parent is taken, and only while its site ID matches the one read at
    // construction; otherwise m_siteNode stays null and Find answers NoSite.
    if (parentData && parentData->Kind == SiteNodeKind && parentData->Site && parentData->Site->siteId == m_siteId)
        m_siteNode = oldParent;
    // The order of the checks decides the message: not found, the old instrument typed again, a
    // tank of another site, then the missing site.
    if (!m_newNode)
        return NotFound;
    if (wanted == m_oldGpsId)
        return SameAsOld;
    // Any parent other than the pseudo-site node refuses; the owning site's name is kept for the
    // message.
    if (m_newNode->parent() != m_tree.UnassignedNode()) {
        const SingleNode *site = TTreeManage::NodeData(m_newNode->parent());
        m_newSiteName = site && site->Site ? GetTrimmed(site->Site->siteName) : QString();
        return NotUnassigned;
    }
    if (!m_siteNode)
        return NoSite;
    return Ready;
}

QString TInstrumentReplaceFlow::CheckText(Check check, const QString &typedGpsId) const
{
    switch (check) {
    case NotFound:
        // Shows the text as typed, blanks included, while NotUnassigned shows it trimmed.
        return QStringLiteral("新仪表GPSID:") + typedGpsId + QStringLiteral("不存在,请您核对!");
    case SameAsOld:
        return QStringLiteral("新仪表的GPSID和旧仪表的GPSID不能相同!");
    case NotUnassigned:
        return QStringLiteral("新仪表GPSID:") + typedGpsId.trimmed() + QStringLiteral("属于工地[") + m_newSiteName +
               QStringLiteral("],新仪表须来源于[未分配工地]节点下的仪表!");
    case NoSite:
        return QStringLiteral("旧仪表所在的工地已不在树中,请刷新后再试!");
    default:
        return {};
    }
}

QString TInstrumentReplaceFlow::Question() const
{
    return QStringLiteral("要更换仪表") + m_oldGpsId + QStringLiteral("的相关信息吗?");
}

bool TInstrumentReplaceFlow::Prepare(Request &request) const
{
    const SingleNode *fresh = TTreeManage::NodeData(m_newNode);
    const SingleNode *old = TTreeManage::NodeData(m_oldNode);
    const SingleNode *site = TTreeManage::NodeData(m_siteNode);
    // fresh == old refuses one node serving as both tanks.
    if (!fresh || !fresh->Tank || !old || !old->Tank || !site || !site->Site || fresh == old)
        return false;
    request.NewDataId = fresh->Tank->dataId;
    request.OldDataId = old->Tank->dataId;
    request.SiteId = site->Site->siteId;
    request.NewKey = GetText(fresh->Tank->gpsId);
    request.OldKey = GetText(old->Tank->gpsId);
    return true;
}

TInstrumentReplaceFlow::Outcome TInstrumentReplaceFlow::Send(TTankInfoServer &server, TTreeManage &tree,
                                                             const Request &request, TaskCancel &cancel)
{
    Outcome out;
    out.Moved = server.MoveTank(request.NewDataId, request.SiteId);
    // Sent whether or not the move went through.
    out.Replaced = server.ReplaceInstrument(request.NewDataId, request.OldDataId);
    if (!out.Replaced)
        return out;
    // The lambda captures by reference, which holds because WriteRecordsLocked runs it before
    // returning; both records are looked up by GPS key only once the lock is held.
    WriteRecordsLocked(cancel, [&tree, &request] {
        STTankInfo *to = tree.Data().GpsServer().FindTank(request.NewKey);
        const STTankInfo *from = tree.Data().GpsServer().FindTank(request.OldKey);
        if (!to || !from || to == from)
            return;
        // The descriptive fields and the alarm threshold move over; the new record keeps its own
        // GPS ID and data ID.
        std::memcpy(to->tankName, from->tankName, sizeof to->tankName);
        std::memcpy(to->materialName, from->materialName, sizeof to->materialName);
        std::memcpy(to->materialGrade, from->materialGrade, sizeof to->materialGrade);
        to->alarmThreshold = from->alarmThreshold;
        std::memcpy(to->remark, from->remark, sizeof to->remark);
    });
    return out;
}

void TInstrumentReplaceFlow::Apply(const Outcome &out)
{
    SingleNode *fresh = TTreeManage::NodeData(m_newNode);
    SingleNode *old = TTreeManage::NodeData(m_oldNode);
    QStandardItem *unassigned = m_tree.UnassignedNode();
    const SingleNode *site = TTreeManage::NodeData(m_siteNode);
    if (!fresh || !old || !site || !unassigned || fresh == old)
        return;
    // Either request puts the new instrument into the site on the server (the takeover moves it too),
    // and the old one leaves it.
    if (!out.Moved && !out.Replaced)
        return;
    // The markers as the map holds them now: under the labels they were sent with.
    m_tree.RemoveTankMarker(TTreeManage::GpsIdOf(m_newNode));
    m_tree.RemoveTankMarker(TTreeManage::GpsIdOf(m_oldNode));
    // Both parents are taken before the moves, so the nodes each tank left also get their counts
    // redone.
    QStandardItem *freshParent = m_newNode->parent();
    QStandardItem *oldParent = m_oldNode->parent();
    fresh->Site = site->Site;
    if (freshParent != m_siteNode)
        m_siteNode->appendRow(freshParent->takeRow(m_newNode->row()));
    old->Site = nullptr;
    if (oldParent != unassigned)
        unassigned->appendRow(oldParent->takeRow(m_oldNode->row()));
    // freshParent and unassigned may be the same node; setting its text twice gives the same
    // result.
    for (QStandardItem *node : {m_siteNode, freshParent, oldParent, unassigned})
        SetCountText(node);
    // The new instrument now stands in the site in the old one's place, so the tank panel follows it.
    m_newGpsId = m_typed.trimmed();
    // PublishTank runs after the site pointers changed, so each marker carries the tank's new
    // site; its result sets the node's image.
    m_tree.SetImage(m_newNode, m_tree.PublishTank(fresh));
    m_tree.SetImage(m_oldNode, m_tree.PublishTank(old));
    if (out.Replaced) // the record took the old tank's name on the worker
        m_newNode->setText(TTreeManage::TankText(*fresh));
}

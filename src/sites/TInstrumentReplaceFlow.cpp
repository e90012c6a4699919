#include "sites/TInstrumentReplaceFlow.h"

#include "sites/SiteDetails.h"
#include "sync/TTankInfoServer.h"
#include "tree/TTreeViewManageUnit.h"

#include <QStandardItemModel>
#include <cstring>
#include <functional>

TInstrumentReplaceFlow::TInstrumentReplaceFlow(TTreeManage &tree, TTankInfoServer &server, QStandardItem *oldTankNode)
    : m_tree(tree), m_server(server), m_oldNode(oldTankNode)
{
    const SingleNode *n = TTreeManage::NodeData(oldTankNode);
    if (n && n->Tank) {
        m_oldGpsId = GetTrimmed(n->Tank->gpsId);
        m_oldTankName = GetText(n->Tank->tankName);
    }
    if (n && n->Site)
        m_siteName = GetTrimmed(n->Site->siteName);
}

TInstrumentReplaceFlow::Check TInstrumentReplaceFlow::Find(const QString &typedGpsId)
{
    m_typed = typedGpsId;
    m_siteNode = nullptr;
    m_newNode = nullptr;
    const QString wanted = typedGpsId.trimmed();
    // Every level, children in order; a later match replaces an earlier one.
    std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem *child = parent->child(row);
            const SingleNode *n = TTreeManage::NodeData(child);
            if (n && n->Kind == SiteNodeKind && n->Site && !m_siteName.isEmpty() &&
                GetTrimmed(n->Site->siteName) == m_siteName)
                m_siteNode = child;
            if (n && n->Kind == TankNodeKind && n->Tank && GetTrimmed(n->Tank->gpsId) == wanted)
                m_newNode = child;
            walk(child);
        }
    };
    if (m_tree.Model())
        walk(m_tree.Model()->invisibleRootItem());
    if (!m_newNode)
        return NotFound;
    if (wanted == m_oldGpsId)
        return SameAsOld;
    return Ready;
}

QString TInstrumentReplaceFlow::CheckText(Check check, const QString &typedGpsId) const
{
    switch (check) {
    case NotFound:
        return QStringLiteral("新仪表GPSID:") + typedGpsId + QStringLiteral("不存在,请您核对!");
    case SameAsOld:
        return QStringLiteral("新仪表的GPSID和旧仪表的GPSID不能相同!");
    default:
        return {};
    }
}

QString TInstrumentReplaceFlow::Question() const
{
    return QStringLiteral("要更换仪表") + m_oldGpsId + QStringLiteral("的相关信息吗?");
}

TInstrumentReplaceFlow::Outcome TInstrumentReplaceFlow::Replace()
{
    Outcome out;
    SingleNode *fresh = TTreeManage::NodeData(m_newNode);
    SingleNode *old = TTreeManage::NodeData(m_oldNode);
    SingleNode *site = TTreeManage::NodeData(m_siteNode);
    if (!fresh || !fresh->Tank || !old || !old->Tank || !site || !site->Site || fresh == old)
        return out;
    m_placed = false;
    out.Moved = m_server.MoveTank(fresh->Tank->dataId, site->Site->siteId);
    if (out.Moved)
        PlaceNewInSite();
    // Sent whether or not the move went through.
    out.Replaced = m_server.ReplaceInstrument(fresh->Tank->dataId, old->Tank->dataId);
    if (out.Replaced) {
        // The takeover puts the new instrument into the site on the server as well.
        if (!m_placed)
            PlaceNewInSite();
        TakeOverData();
        OldToUnassigned();
        m_newGpsId = m_typed.trimmed();
    }
    return out;
}

void TInstrumentReplaceFlow::PlaceNewInSite()
{
    SingleNode *fresh = TTreeManage::NodeData(m_newNode);
    // The marker as the map holds it now: under the instrument's current place and text.
    m_tree.RemoveMarker(TankMarkerLabel(TTreeManage::SitePart(*fresh), *fresh));
    fresh->Site = TTreeManage::NodeData(m_siteNode)->Site;
    QStandardItem *oldParent = m_newNode->parent();
    if (oldParent != m_siteNode) {
        QList<QStandardItem *> row = oldParent->takeRow(m_newNode->row());
        m_siteNode->appendRow(row);
    }
    SetCountText(m_siteNode);
    SetCountText(oldParent);
    m_tree.SetImage(m_newNode, m_tree.PublishTank(fresh));
    m_placed = true;
}

void TInstrumentReplaceFlow::TakeOverData()
{
    SingleNode *fresh = TTreeManage::NodeData(m_newNode);
    const STTankInfo &from = *TTreeManage::NodeData(m_oldNode)->Tank;
    STTankInfo &to = *fresh->Tank;
    m_tree.RemoveMarker(TankMarkerLabel(TTreeManage::SitePart(*fresh), *fresh));
    std::memcpy(to.tankName, from.tankName, sizeof to.tankName);
    std::memcpy(to.materialName, from.materialName, sizeof to.materialName);
    std::memcpy(to.materialSpec, from.materialSpec, sizeof to.materialSpec);
    to.alarmThreshold = from.alarmThreshold;
    std::memcpy(to.remark, from.remark, sizeof to.remark);
    const QString weight = fresh->Realtime ? GetTrimmed(fresh->Realtime->weight) : QString();
    m_newNode->setText(GetTrimmed(to.tankName) + QLatin1Char('(') + weight + QStringLiteral("kg)"));
    m_tree.SetImage(m_newNode, m_tree.PublishTank(fresh));
}

void TInstrumentReplaceFlow::OldToUnassigned()
{
    QStandardItem *unassigned = m_tree.UnassignedNode();
    SingleNode *old = TTreeManage::NodeData(m_oldNode);
    QStandardItem *oldParent = m_oldNode->parent();
    if (!unassigned || oldParent == unassigned)
        return;
    m_tree.RemoveMarker(TankMarkerLabel(TTreeManage::SitePart(*old), *old));
    old->Site = nullptr;
    QList<QStandardItem *> row = oldParent->takeRow(m_oldNode->row());
    unassigned->appendRow(row);
    SetCountText(unassigned);
    SetCountText(oldParent);
    m_tree.SetImage(m_oldNode, m_tree.PublishTank(old));
}

#include "sites/SiteDetails.h"

#include "tree/TManageTankListUnit.h"
#include "tree/TTreeViewManageUnit.h"

#include <cstring>

SiteRecord BuildSiteRecord(const STSiteInput &input)
{
    SiteRecord r{};
    r.dataId = input.DataId;
    SetText(r.stationId, input.StationId.trimmed());
    r.siteId = input.SiteId;
    SetText(r.siteName, input.Name.trimmed());
    SetText(r.manager, input.Manager.trimmed());
    SetText(r.phone, input.Phone.trimmed());
    SetText(r.remark, input.Remark.trimmed());
    r.createDate = input.CreateDate;
    return r;
}

QString RenamedSiteText(const QString &typedName, const QString &oldNodeText)
{
    const qsizetype at = oldNodeText.indexOf(QLatin1Char('['));
    return typedName + (at < 0 ? oldNodeText : oldNodeText.mid(at));
}

QString TankMarkerLabel(const QString &sitePart, const SingleNode &n)
{
    const QString weight = n.Realtime ? GetTrimmed(n.Realtime->weight) : QString();
    return sitePart + QStringLiteral("</br>") + TTreeManage::DisplayName(n) + QLatin1Char('(') + weight +
           QStringLiteral("kg)");
}

void SetCountText(QStandardItem *node)
{
    if (!node)
        return;
    const SingleNode *n = TTreeManage::NodeData(node);
    const QString name = n && n->Site ? GetTrimmed(n->Site->siteName) : QStringLiteral("未分配工地");
    node->setText(name + QLatin1Char('[') + QString::number(node->rowCount()) + QLatin1Char(']'));
}

void ApplySiteUpdate(TTreeManage &tree, QStandardItem *siteNode, const SiteRecord &sent, const QString &oldName)
{
    SingleNode *site = TTreeManage::NodeData(siteNode);
    if (!site || !site->Site)
        return;
    std::memcpy(site->Site->siteName, sent.siteName, sizeof sent.siteName);
    std::memcpy(site->Site->manager, sent.manager, sizeof sent.manager);
    std::memcpy(site->Site->phone, sent.phone, sizeof sent.phone);
    std::memcpy(site->Site->remark, sent.remark, sizeof sent.remark);
    site->Site->createDate = sent.createDate;
    for (QStandardItem *child : TankChildren(siteNode)) {
        SingleNode *n = TTreeManage::NodeData(child);
        const QString sitePart = n->Site ? oldName.trimmed() : QStringLiteral("未分配工地");
        tree.RemoveMarker(TankMarkerLabel(sitePart, *n));
        tree.PublishTank(n);
    }
}

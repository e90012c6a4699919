/*
 * Builds the site record a save sends, derives a site node's texts, and carries an accepted save
 * into the client. After a save, the held record takes the new texts and each tank's map marker is
 * replaced. CopySiteUpdate and RepublishSiteTanks are the two halves of ApplySiteUpdate, for
 * callers that write the record apart from the GUI step. SiteNameInUse checks a name against every
 * site node in the tree.
 */
#include "sites/SiteDetails.h"

#include "tree/TManageTankListUnit.h"
#include "tree/TTreeViewManageUnit.h"

#include <cstring>

SiteRecord BuildSiteRecord(const STSiteInput &input)
{
    // Value-initialised, so every field not set below, and the bytes after each text, stay zero.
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
    // Keeps the count suffix: typed "B" over old text "A[3]" gives "B[3]".
    return typedName + (at < 0 ? oldNodeText : oldNodeText.mid(at));
}

void SetCountText(QStandardItem *node)
{
    if (!node)
        return;
    const SingleNode *n = TTreeManage::NodeData(node);
    // A node without a site record is the pseudo-site; a site "北区" with 3 child rows reads
    // "北区[3]".
    const QString name = n && n->Site ? GetTrimmed(n->Site->siteName) : QStringLiteral("未分配工地");
    node->setText(name + QLatin1Char('[') + QString::number(node->rowCount()) + QLatin1Char(']'));
}

namespace {
// Copies the whole fixed-size fields, trailing zeros included; the held record's IDs and station
// stay as they were.
void CopyTexts(SiteRecord &held, const SiteRecord &sent)
{
    std::memcpy(held.siteName, sent.siteName, sizeof sent.siteName);
    std::memcpy(held.manager, sent.manager, sizeof sent.manager);
    std::memcpy(held.phone, sent.phone, sizeof sent.phone);
    std::memcpy(held.remark, sent.remark, sizeof sent.remark);
    held.createDate = sent.createDate;
}
} // namespace

bool CopySiteUpdate(TTreeManage &tree, const SiteRecord &sent)
{
    SingleNode *held = tree.SiteCollection().Find(sent.dataId);
    if (!held || !held->Site)
        return false;
    CopyTexts(*held->Site, sent);
    return true;
}

void RepublishSiteTanks(TTreeManage &tree, QStandardItem *siteNode)
{
    if (!siteNode)
        return;
    for (QStandardItem *child : TankChildren(siteNode)) {
        // The page holds the marker under the label it was sent with, the old site name in it.
        tree.RemoveTankMarker(TTreeManage::GpsIdOf(child));
        tree.PublishTank(TTreeManage::NodeData(child));
    }
}

void ApplySiteUpdate(TTreeManage &tree, QStandardItem *siteNode, const SiteRecord &sent)
{
    SingleNode *site = TTreeManage::NodeData(siteNode);
    if (!site || !site->Site)
        return;
    CopyTexts(*site->Site, sent);
    RepublishSiteTanks(tree, siteNode);
}

bool SiteNameInUse(const TTreeManage &tree, const SiteRecord *self, const QString &name)
{
    const QString wanted = name.trimmed();
    // The pseudo-site's name always counts as taken, even when no real site exists.
    if (wanted == QStringLiteral("未分配工地"))
        return true;
    for (const auto &[siteId, node] : tree.SiteNodes()) {
        const SingleNode *n = TTreeManage::NodeData(node);
        // Records are compared by address, so self is skipped; with self null every site counts.
        if (n && n->Site && n->Site != self && GetTrimmed(n->Site->siteName) == wanted)
            return true;
    }
    return false;
}

#include "sites/TNewSiteFlow.h"

#include "app/Globals.h"
#include "platform/Log.h"
#include "sites/SiteDetails.h"
#include "sites/SiteLimits.h"
#include "sync/ConstructionServerUnit.h"
#include "tree/TTreeViewManageUnit.h"

#include <QMutex>
#include <mutex>

namespace {
// The download step holds the lock for its whole run; rather than stall the window, a site that cannot
// be added now arrives with the next tree update.
constexpr int LockWaitMs = 1000;
} // namespace

TNewSiteFlow::TNewSiteFlow(TTreeManage &tree, TConstructionServer &server, QString stationId)
    : m_tree(tree), m_server(server), m_stationId(std::move(stationId))
{}

STSiteRefusal TNewSiteFlow::Check(const STNewSiteInput &input)
{
    if (input.Name.isEmpty())
        return {QStringLiteral("工地名称不能为空!"), {}};
    const QList<STByteRule> rules = NewSiteRules(input.Name, input.Manager, input.Phone, input.Remark);
    const int bad = FirstTooLong(rules);
    if (bad >= 0)
        return {QStringLiteral("创建工地名时,发现数据不合格"), rules.at(bad).Message};
    return {};
}

QString TNewSiteFlow::Question(const STNewSiteInput &input)
{
    return QStringLiteral("要创建[") + input.Name + QStringLiteral("]工地名吗?");
}

STSiteRefusal TNewSiteFlow::Refusal(Result result)
{
    switch (result) {
    case Duplicate:
        return {QStringLiteral("工地名已存在,不能重复创建!"), {}};
    case NotConfirmed:
        return {QStringLiteral("创建工地失败!"), QStringLiteral("服务器没有确认新工地,工地未创建,请稍后再试")};
    default:
        return {};
    }
}

bool TNewSiteFlow::KnownSite(const QString &trimmedName) const
{
    for (const auto &[siteId, node] : m_tree.SiteNodes()) {
        const SingleNode *n = TTreeManage::NodeData(node);
        if (n && n->Site && GetTrimmed(n->Site->siteName) == trimmedName)
            return true;
    }
    return false;
}

TNewSiteFlow::Result TNewSiteFlow::Submit(const STNewSiteInput &input)
{
    m_created = nullptr;
    const QString name = input.Name.trimmed();
    const bool again = m_submitted.contains(name);
    if (!again)
        m_submitted << name;
    if (again || KnownSite(name))
        return Duplicate;

    STSiteInput record;
    record.StationId = m_stationId;
    record.Name = input.Name;
    record.Manager = input.Manager;
    record.Phone = input.Phone;
    record.Remark = input.Remark;
    record.CreateDate = input.CreateDate;
    const qint32 siteId = m_server.CreateSite(BuildSiteRecord(record));
    // No reply (-1) or a refusal: no site came into being, so no node may claim one.
    if (siteId < 1) {
        Log(QStringLiteral("创建工地失败:") + name, LogServerIoError);
        return NotConfirmed;
    }
    // The reply carries the site ID only; the record key comes with the station's site list.
    qint32 dataId = siteId;
    m_server.DownloadSites(m_stationId);
    for (SingleNode *n : m_server.Sites().Nodes()) {
        if (n->Site && n->Site->siteId == siteId)
            dataId = n->Site->dataId;
    }
    m_created = AddSiteNode(siteId, dataId, input);
    return Created;
}

QStandardItem *TNewSiteFlow::AddSiteNode(qint32 siteId, qint32 dataId, const STNewSiteInput &input)
{
    STSiteInput in;
    in.DataId = dataId;
    in.StationId = m_stationId;
    in.SiteId = siteId;
    in.Name = input.Name;
    in.Manager = input.Manager;
    in.Phone = input.Phone;
    in.Remark = input.Remark;
    in.CreateDate = input.CreateDate;
    if (!DownloadLock().tryLock(LockWaitMs)) {
        Log(QStringLiteral("新工地将在下次更新时加入树中"), LogTreeNode);
        return nullptr;
    }
    std::unique_lock<QMutex> lock(DownloadLock(), std::adopt_lock);
    TSiteList &sites = m_tree.SiteCollection();
    if (!sites.Find(dataId))
        sites.Append(std::make_unique<SiteRecord>(BuildSiteRecord(in)));
    // Adds the node just above "未分配工地" with "[0]" and enters it in the table of site nodes.
    m_tree.UpdateSites();
    const auto found = m_tree.SiteNodes().find(siteId);
    return found == m_tree.SiteNodes().end() ? nullptr : found->second;
}

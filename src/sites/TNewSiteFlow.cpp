#include "sites/TNewSiteFlow.h"

#include "net/CommandTable.h"
#include "net/Exchange.h"
#include "platform/Log.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "sites/SiteDetails.h"
#include "sites/SiteLimits.h"
#include "sites/SiteTasks.h"
#include "sync/ConstructionServerUnit.h"
#include "tree/TTreeViewManageUnit.h"

#include <QMutex>

TNewSiteFlow::TNewSiteFlow(TTreeManage &tree, QString stationId) : m_tree(tree), m_stationId(std::move(stationId)) {}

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

TNewSiteFlow::Result TNewSiteFlow::Prepare(const STNewSiteInput &input, Request &request) const
{
    const QString name = input.Name.trimmed();
    if (m_submitted.contains(name) || KnownSite(name))
        return Duplicate;
    STSiteInput record;
    record.StationId = m_stationId;
    record.Name = input.Name;
    record.Manager = input.Manager;
    record.Phone = input.Phone;
    record.Remark = input.Remark;
    record.CreateDate = input.CreateDate;
    request.Name = name;
    request.Record = BuildSiteRecord(record);
    return Created;
}

qint32 TNewSiteFlow::ReadSiteDataId(TSocketClientTool &channel, const QString &stationId, qint32 siteId)
{
    ChannelExchange exchange(channel);
    if (!SendCode(channel, CmdDownloadSites) || !SendId10(channel, stationId))
        return 0;
    qint32 dataId = 0;
    const ListOutcome outcome =
        ReceiveList<SiteRecord>(channel, ListOptionsFor(*FindCommand(CmdDownloadSites)), [&](const SiteRecord &r) {
            if (r.siteId == siteId && r.dataId > 0)
                dataId = r.dataId;
        });
    // Records of a count out of range stay unread: the next exchange starts on a fresh connection.
    if (outcome.outOfRange)
        channel.Close();
    return dataId;
}

TNewSiteFlow::Reply TNewSiteFlow::Send(TConstructionServer &server, TTreeManage &tree, const QString &stationId,
                                       const Request &request, TaskCancel &cancel)
{
    Reply reply;
    reply.SiteId = server.CreateSite(request.Record);
    // No reply (-1) or a refusal: no site came into being, so no node may claim one.
    if (reply.SiteId < 1)
        return reply;
    // The reply carries the site ID only; the record key (which a later deletion sends) comes with the
    // station's site list.
    reply.DataId = ReadSiteDataId(server.Channel(), stationId, reply.SiteId);
    if (reply.DataId < 1)
        return reply;
    SiteRecord record = request.Record;
    record.dataId = reply.DataId;
    record.siteId = reply.SiteId;
    WriteRecordsLocked(cancel, [&tree, &record] {
        TSiteList &sites = tree.SiteCollection();
        if (!sites.Find(record.dataId))
            sites.Append(std::make_unique<SiteRecord>(record));
    });
    return reply;
}

TNewSiteFlow::Result TNewSiteFlow::Apply(const Request &request, const Reply &reply)
{
    m_created = nullptr;
    if (reply.SiteId < 1) {
        Log(QStringLiteral("创建工地失败:") + request.Name, LogServerIoError);
        return NotConfirmed;
    }
    m_submitted << request.Name;
    if (reply.DataId < 1) {
        Log(QStringLiteral("新工地的数据ID未知,将在下次更新时加入树中:") + request.Name, LogTreeNode);
        return Created;
    }
    // The download merges into the site list for its whole run; then the tree update adds the node.
    if (!DownloadLock().tryLock()) {
        Log(QStringLiteral("新工地将在下次更新时加入树中"), LogTreeNode);
        return Created;
    }
    // Adds the node just above "未分配工地" with "[0]" and enters it in the table of site nodes.
    m_tree.UpdateSites();
    DownloadLock().unlock();
    const auto found = m_tree.SiteNodes().find(reply.SiteId);
    m_created = found == m_tree.SiteNodes().end() ? nullptr : found->second;
    return Created;
}

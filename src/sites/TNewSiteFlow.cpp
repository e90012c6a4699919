/*
 * Creates a site in steps: the static Check and Question before the user confirms, Prepare for the
 * duplicate check and the record, the static Send on a worker, then Apply on the GUI thread. Send
 * reads the creation answer itself, and when that answer is lost it asks the station's site list
 * whether the site exists. It then learns the record key from that list and adds the record to the
 * client's site list. Apply maps the reply to a Result and adds the node only if DownloadLock is
 * free at once.
 */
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
#include "users/UserRules.h"

#include <QMutex>

TNewSiteFlow::TNewSiteFlow(TTreeManage &tree, QString stationId) : m_tree(tree), m_stationId(std::move(stationId)) {}

STSiteRefusal TNewSiteFlow::Check(const STNewSiteInput &input)
{
    // The checks run in this order and only the first failure is reported: empty name, then byte
    // lengths, then a digits-only phone.
    if (input.Name.isEmpty())
        return {QStringLiteral("工地名称不能为空!"), {}};
    const QList<STByteRule> rules = NewSiteRules(input.Name, input.Manager, input.Phone, input.Remark);
    const int bad = FirstTooLong(rules);
    if (bad >= 0)
        return {QStringLiteral("创建工地名时,发现数据不合格"), rules.at(bad).Message};
    if (!IsPhoneText(input.Phone))
        return {QStringLiteral("创建工地名时,发现数据不合格"), QStringLiteral("电话号码只能填数字")};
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
        return {QStringLiteral("创建工地失败!"), QStringLiteral("服务器拒绝创建该工地,工地未创建")};
    case NotCreated:
        return {QStringLiteral("创建工地失败!"),
                QStringLiteral("服务器没有应答,工地列表中也没有该工地,工地未创建。要重新创建吗?")};
    case Unknown:
        return {QStringLiteral("创建工地的结果未知!"),
                QStringLiteral("服务器没有应答,工地可能已经创建;请等工地列表更新后查看,再决定是否重新创建")};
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
    // A name this window already created counts as taken even before the tree shows its node.
    if (m_submitted.contains(name) || KnownSite(name))
        return Duplicate;
    STSiteInput record;
    record.StationId = m_stationId;
    // Untrimmed here because BuildSiteRecord trims it; DataId and SiteId stay 0 until Send learns
    // them.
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
            // A later matching record replaces an earlier one; the result stays 0 when none
            // matches or the request could not be sent.
            if (r.siteId == siteId && r.dataId > 0)
                dataId = r.dataId;
        });
    // Records of a count out of range stay unread: the next exchange starts on a fresh connection.
    if (outcome.outOfRange)
        channel.Close();
    return dataId;
}

TNewSiteFlow::Answer TNewSiteFlow::FindSiteByName(TSocketClientTool &channel, const QString &stationId,
                                                  const QString &name, qint32 *siteId, qint32 *dataId)
{
    ChannelExchange exchange(channel);
    if (!SendCode(channel, CmdDownloadSites) || !SendId10(channel, stationId))
        return LostUnknown;
    const ListOutcome outcome =
        ReceiveList<SiteRecord>(channel, ListOptionsFor(*FindCommand(CmdDownloadSites)), [&](const SiteRecord &r) {
            if (GetTrimmed(r.siteName) == name && r.siteId > 0 && r.dataId > 0) {
                *siteId = r.siteId;
                *dataId = r.dataId;
            }
        });
    if (outcome.outOfRange)
        channel.Close();
    // The caller sets *siteId to -1 first, so only a listed site makes it positive.
    if (*siteId > 0)
        return LostButListed;
    // An empty list cannot be told from one that never came.
    return outcome.count > 0 && outcome.delivered == outcome.count ? LostNotListed : LostUnknown;
}

TNewSiteFlow::Reply TNewSiteFlow::Send(TConstructionServer &server, TTreeManage &tree, const QString &stationId,
                                       const Request &request, TaskCancel &cancel)
{
    Reply reply;
    TSocketClientTool &channel = server.Channel();
    {
        // A refusal (-1) must be told from an answer that never came, so the reply is read here.
        ChannelExchange exchange(channel);
        // The inner block ends this exchange before the site-list requests below start theirs.
        qint32 answer = -1;
        if (SendCode(channel, CmdCreateSite) && SendRecord(channel, request.Record) && ReceiveValue(channel, answer))
            reply.SiteId = answer;
        else
            reply.Outcome = LostUnknown;
    }
    if (reply.Outcome == LostUnknown) {
        // The failed exchange may have closed the channel; it reopens with the site-list request.
        ReconnectOnNextExchange(channel);
        // Reset so that FindSiteByName's positive test sees only a site the list actually holds.
        reply.SiteId = -1;
        reply.Outcome = FindSiteByName(channel, stationId, request.Name, &reply.SiteId, &reply.DataId);
        Log(QStringLiteral("创建工地没有应答,工地列表中") +
                (reply.Outcome == LostButListed   ? QStringLiteral("有该工地:")
                 : reply.Outcome == LostNotListed ? QStringLiteral("没有该工地:")
                                                  : QStringLiteral("无法查看:")) +
                request.Name,
            LogServerIoError);
        // A site the list does not show, or a list that could not be read, leaves no site ID.
        if (reply.Outcome != LostButListed)
            reply.SiteId = -1;
    }
    // A refusal, or a lost answer with no such site listed: no site came into being, so no node may
    // claim one.
    if (reply.SiteId < 1)
        return reply;
    // The reply carries the site ID only; the record key (which a later deletion sends) comes with the
    // station's site list.
    if (reply.DataId < 1)
        reply.DataId = ReadSiteDataId(channel, stationId, reply.SiteId);
    // Without the key no record is added, and Apply leaves the site to the next download.
    if (reply.DataId < 1)
        return reply;
    SiteRecord record = request.Record;
    record.dataId = reply.DataId;
    record.siteId = reply.SiteId;
    WriteRecordsLocked(cancel, [&tree, &record] {
        TSiteList &sites = tree.SiteCollection();
        // Appended only when absent under its data ID, so a download that merged it first leaves
        // no second copy.
        if (!sites.Find(record.dataId))
            sites.Append(std::make_unique<SiteRecord>(record));
    });
    return reply;
}

TNewSiteFlow::Result TNewSiteFlow::Apply(const Request &request, const Reply &reply)
{
    // Cleared first, so a failed attempt never reports the node of an earlier one.
    m_created = nullptr;
    if (reply.SiteId < 1) {
        Log(QStringLiteral("创建工地失败:") + request.Name, LogServerIoError);
        // An answered refusal, whose Outcome is still Answered, maps to NotConfirmed.
        return reply.Outcome == LostNotListed ? NotCreated : reply.Outcome == LostUnknown ? Unknown : NotConfirmed;
    }
    // Remembered as soon as a site ID exists, even without a key, so Prepare refuses the same name
    // again.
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
    // Looked up by site ID; null when the update did not add it.
    m_created = found == m_tree.SiteNodes().end() ? nullptr : found->second;
    return Created;
}

/*
 * Deletes a construction site on the server in a background task, then removes it from the tree.
 * The request runs over a TConstructionServer of its own. The result callback waits for
 * WhenRecordsFree before touching the tree. It then looks the node up again by site ID and removes
 * it only while its data ID still matches.
 */
#include "sites/SiteDeletion.h"

#include "sites/SiteTasks.h"
#include "sync/ConstructionServerUnit.h"
#include "tree/TTreeViewManageUnit.h"

#include <QPointer>

QString SiteDeletionRefusal(const SingleNode *site)
{
    // Only a site with a positive data ID may be deleted; an empty text means allowed.
    if (site && site->Site && site->Site->dataId > 0)
        return {};
    return QStringLiteral("工地数据尚未同步,请稍后再删除!");
}

TaskHandle StartSiteDeletion(QObject *owner, TTreeManage &tree, QStandardItem *siteNode,
                             std::function<void(bool busy)> busy, std::function<void(bool deleted)> finished)
{
    const SingleNode *n = TTreeManage::NodeData(siteNode);
    // Refused or non-site nodes start no task and get an empty handle.
    if (!n || !n->Site || !SiteDeletionRefusal(n).isEmpty())
        return {};
    // Copied by value; the task must not hold on to the node.
    const qint32 dataId = n->Site->dataId;
    const qint32 siteId = n->Site->siteId;
    // A connection of its own: the tree's site channel is held by a download for its whole run.
    auto server = std::make_shared<TConstructionServer>();
    // The QPointer turns null when the tree is destroyed before the callbacks run.
    QPointer<TTreeManage> watched(&tree);
    return RunServerTask<bool>(
        owner,
        [server, dataId](TaskCancel &cancel) {
            // Cancelling the task cancels this task's own connection.
            cancel.OnCancel([server] { server->Channel().Cancel(); });
            // Only a positive server result counts as deleted.
            return server->DeleteSiteOnServer(dataId) > 0;
        },
        [owner, watched, dataId, siteId, finished](bool deleted) {
            // finished(false) when the server refused or the tree is gone.
            if (!deleted || !watched) {
                if (finished)
                    finished(false);
                return;
            }
            WhenRecordsFree(owner, [watched, dataId, siteId, finished] {
                if (!watched)
                    return;
                // Found again: the node may have changed while the request ran.
                const auto found = watched->SiteNodes().find(siteId);
                QStandardItem *node = found == watched->SiteNodes().end() ? nullptr : found->second;
                const SingleNode *site = node ? TTreeManage::NodeData(node) : nullptr;
                // A node replaced in the meantime stays, yet finished still reports true, since
                // the server did delete.
                if (site && site->Site && site->Site->dataId == dataId) {
                    // The site's tanks are released before the node is forgotten.
                    watched->ReleaseSiteTanks(node);
                    watched->ForgetSite(node);
                }
                if (finished)
                    finished(true);
            });
        },
        TaskOptions{std::move(busy), QStringLiteral("删除工地")});
}

#pragma once
// Deleting a site (9822) from the tree's node menu: the request goes out on a connection of its own from a
// worker, so neither the window nor the tree's channels wait for each other. Once the server deleted the
// site, its tanks go under "未分配工地" and the site leaves the tree and the client's site list; that step
// frees the site record the download merges into, so it runs on the GUI thread only while DownloadLock is
// free (tried again shortly while a download holds it).
#include "platform/ServerTask.h"

#include <QString>
#include <functional>

class QObject;
class QStandardItem;
class TTreeManage;
struct SingleNode;

// Why the site cannot be deleted now (its record key is not known yet); empty when it can.
QString SiteDeletionRefusal(const SingleNode *site);

// finished(deleted) runs on the GUI thread once the tree followed (or the server refused); never after
// owner is gone. busy as in TaskOptions.
TaskHandle StartSiteDeletion(QObject *owner, TTreeManage &tree, QStandardItem *siteNode,
                             std::function<void(bool busy)> busy, std::function<void(bool deleted)> finished);

#pragma once
// Site details: the record a save sends, the node's immediate new text and what follows an accepted
// save (the client's record and the markers of the site's tanks).
#include "net/Records.h"
#include "tree/SingleNode.h"

#include <QString>

class QStandardItem;
class TTreeManage;

struct STSiteInput
{
    qint32 DataId = 0;
    QString StationId;
    qint32 SiteId = 0;
    QString Name;
    QString Manager;
    QString Phone;
    QString Remark;
    double CreateDate = 0;
};

// Zero-filled record with the texts trimmed (cut to their fields when longer).
SiteRecord BuildSiteRecord(const STSiteInput &input);

// The typed name followed by the old text from its first "[" on (the whole old text when there is none).
QString RenamedSiteText(const QString &typedName, const QString &oldNodeText);

// An accepted save: the client's site record takes the sent texts and time, and every tank of the site
// gets its marker again: the one the page holds (under the old name) is removed, PublishTank sends the new one.
void ApplySiteUpdate(TTreeManage &tree, QStandardItem *siteNode, const SiteRecord &sent);
// The record half of it (the caller holds DownloadLock): the site held under sent's data ID takes the sent
// texts and time. False when the client holds no such site.
bool CopySiteUpdate(TTreeManage &tree, const SiteRecord &sent);
// The GUI half: the markers of the site's tanks, from the label the page holds to the record's new name.
void RepublishSiteTanks(TTreeManage &tree, QStandardItem *siteNode);

// Whether another site of the tree than self (or the pseudo-site "未分配工地") has this name, blanks
// around it ignored: two sites of one name cannot be told apart in the tree, the map or a move.
bool SiteNameInUse(const TTreeManage &tree, const SiteRecord *self, const QString &name);

// The count text of a site node or of "未分配工地": trimmed name + "[" + children + "]".
void SetCountText(QStandardItem *node);

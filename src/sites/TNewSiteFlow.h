#pragma once
// Site creation: the checks before the question, the duplicate check, the creation request and the new
// node above "未分配工地". Prepare and Apply run on the GUI thread, Send on a worker.
#include "net/Records.h"

#include <QString>
#include <QStringList>

class QStandardItem;
class TaskCancel;
class TConstructionServer;
class TSocketClientTool;
class TTreeManage;

struct STNewSiteInput
{
    QString Name; // as entered
    QString Manager;
    QString Phone;
    QString Remark;
    double CreateDate = 0;
};

// A refusal as the message window shows it.
struct STSiteRefusal
{
    QString Content; // empty: nothing refused
    QString Second;
    bool Refused() const { return !Content.isEmpty(); }
};

class TNewSiteFlow
{
public:
    // NotConfirmed: the server answered with a refusal. NotCreated: its answer was lost, and the
    // station's site list, read afterwards, has no such site. Unknown: the answer was lost and the list
    // could not be read either, so the site may exist.
    enum Result { Created, Duplicate, NotConfirmed, NotCreated, Unknown };
    // What became of the creation request's answer.
    enum Answer { Answered, LostButListed, LostNotListed, LostUnknown };

    struct Request
    {
        QString Name; // trimmed
        SiteRecord Record{};
    };
    struct Reply
    {
        qint32 SiteId = -1; // as 9841 answered, or as the site list has it after a lost answer
        qint32 DataId = 0;  // 0: not learned
        Answer Outcome = Answered;
    };

    TNewSiteFlow(TTreeManage &tree, QString stationId);

    // Empty name and the length rules, checked before the user is asked.
    static STSiteRefusal Check(const STNewSiteInput &input);
    static QString Question(const STNewSiteInput &input);
    static STSiteRefusal Refusal(Result result);

    // After the user said yes: the duplicate check (a known site, or a name this window created);
    // Created means "ready to send".
    Result Prepare(const STNewSiteInput &input, Request &request) const;
    // Worker: 9841, then the new site's record key read back from the station's site list (9840); with
    // the key known, the site record joins the client's list under DownloadLock. When the answer to 9841
    // is lost the server may still have made the site: the site list (on a new connection) tells.
    static Reply Send(TConstructionServer &server, TTreeManage &tree, const QString &stationId, const Request &request,
                      TaskCancel &cancel);
    // GUI thread: the outcome. A name is remembered only once its site exists, so a retry after a failure
    // goes to the server again. The node appears now when the download lock is free, else with the next
    // tree update; a site whose key could not be learned comes with the next download (never under a
    // made-up key).
    Result Apply(const Request &request, const Reply &reply);
    QStandardItem *CreatedNode() const { return m_created; }
    const QStringList &Submitted() const { return m_submitted; }
    // The data ID of the station's site with siteId in a fresh site list; 0 when it is not there.
    static qint32 ReadSiteDataId(TSocketClientTool &channel, const QString &stationId, qint32 siteId);
    // The site of this trimmed name in a fresh site list: LostButListed (siteId and dataId set),
    // LostNotListed, or LostUnknown when no list with a site in it arrived whole.
    static Answer FindSiteByName(TSocketClientTool &channel, const QString &stationId, const QString &name,
                                 qint32 *siteId, qint32 *dataId);

private:
    bool KnownSite(const QString &trimmedName) const;

    TTreeManage &m_tree;
    QString m_stationId;
    QStringList m_submitted;
    QStandardItem *m_created = nullptr;
};

#pragma once
// Site creation: the checks before the question, the duplicate check, the creation request and the new
// node above "未分配工地".
#include <QString>
#include <QStringList>

class QStandardItem;
class TConstructionServer;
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
    enum Result { Created, Duplicate, NotConfirmed };

    TNewSiteFlow(TTreeManage &tree, TConstructionServer &server, QString stationId);

    // Empty name and the length rules, checked before the user is asked.
    static STSiteRefusal Check(const STNewSiteInput &input);
    static QString Question(const STNewSiteInput &input);
    static STSiteRefusal Refusal(Result result);

    // After the user said yes: duplicate check, 9841, the new node. A name is remembered as submitted
    // even when the server then refuses it.
    Result Submit(const STNewSiteInput &input);
    QStandardItem *CreatedNode() const { return m_created; }
    const QStringList &Submitted() const { return m_submitted; }

private:
    bool KnownSite(const QString &trimmedName) const;
    QStandardItem *AddSiteNode(qint32 siteId, qint32 dataId, const STNewSiteInput &input);

    TTreeManage &m_tree;
    TConstructionServer &m_server;
    QString m_stationId;
    QStringList m_submitted;
    QStandardItem *m_created = nullptr;
};

#pragma once
// Replacing the instrument of a tank: the new instrument (found by its GPS ID anywhere in the tree) takes
// the old tank's place and data, the old one goes to "未分配工地". The client's copy changes only for
// what the server accepted. Prepare on the GUI thread, Send on a worker (the server, then the tank records
// under DownloadLock), Apply on the GUI thread (nodes and markers).
#include <QString>

class QStandardItem;
class TaskCancel;
class TTankInfoServer;
class TTreeManage;

class TInstrumentReplaceFlow
{
public:
    enum Check { Ready, NotFound, SameAsOld, NotUnassigned, NoSite };
    struct Outcome
    {
        bool Moved = false;    // 9828 accepted
        bool Replaced = false; // 9837 accepted
    };

    // Plain values for the worker: the tanks by their data IDs (for the server) and GPS IDs (the keys of
    // their records in the client).
    struct Request
    {
        qint32 NewDataId = 0;
        qint32 OldDataId = 0;
        qint32 SiteId = 0;
        QString NewKey;
        QString OldKey;
    };

    TInstrumentReplaceFlow(TTreeManage &tree, QStandardItem *oldTankNode);

    QString OldGpsId() const { return m_oldGpsId; }       // trimmed
    QString OldTankName() const { return m_oldTankName; } // as stored
    QString SiteName() const { return m_siteName; }

    // Searches the tree anew for the typed GPS ID. The old tank's site is the site node it stands under
    // (by site ID: two sites may share a name). The new instrument must stand under "未分配工地": one
    // taken from another site would leave that site's tank without its instrument.
    Check Find(const QString &typedGpsId);
    QString CheckText(Check check, const QString &typedGpsId) const;
    QString Question() const;
    // After the user said yes to a Find that answered Ready; false when the found nodes do not allow it.
    bool Prepare(Request &request) const;
    // Worker: 9828, then 9837 whatever 9828 answered. When 9837 is accepted the new tank's record takes the
    // old one's descriptive data, under DownloadLock (skipped when cancelled first).
    static Outcome Send(TTankInfoServer &server, TTreeManage &tree, const Request &request, TaskCancel &cancel);
    // GUI thread: the new instrument into the site and the old one to "未分配工地" once either request went
    // through; the new node's text once the data was taken over.
    void Apply(const Outcome &outcome);
    // The new instrument's GPS ID once it took the old one's place in the site (either request accepted);
    // empty before.
    QString NewGpsId() const { return m_newGpsId; }
    QStandardItem *NewNode() const { return m_newNode; }

private:
    TTreeManage &m_tree;
    QStandardItem *m_oldNode;
    QString m_oldGpsId;
    QString m_oldTankName;
    QString m_siteName;
    qint32 m_siteId = 0;
    QString m_newSiteName; // where a refused new instrument stands
    QString m_typed;
    QStandardItem *m_siteNode = nullptr;
    QStandardItem *m_newNode = nullptr;
    QString m_newGpsId;
};

#pragma once
// Replacing the instrument of a tank: the new instrument (found by its GPS ID anywhere in the tree) takes
// the old tank's place and data, the old one goes to "未分配工地". The client's copy changes only for
// what the server accepted.
#include <QString>

class QStandardItem;
class TTankInfoServer;
class TTreeManage;

class TInstrumentReplaceFlow
{
public:
    enum Check { Ready, NotFound, SameAsOld };
    struct Outcome
    {
        bool Moved = false;    // 9828 accepted
        bool Replaced = false; // 9837 accepted
    };

    TInstrumentReplaceFlow(TTreeManage &tree, TTankInfoServer &server, QStandardItem *oldTankNode);

    QString OldGpsId() const { return m_oldGpsId; }       // trimmed
    QString OldTankName() const { return m_oldTankName; } // as stored
    QString SiteName() const { return m_siteName; }

    // Searches the tree anew for the typed GPS ID and the old tank's site.
    Check Find(const QString &typedGpsId);
    QString CheckText(Check check, const QString &typedGpsId) const;
    QString Question() const;
    // After the user said yes to a Find that answered Ready.
    Outcome Replace();
    // The new instrument's GPS ID once the server took the tank's data over; empty before.
    QString NewGpsId() const { return m_newGpsId; }
    QStandardItem *NewNode() const { return m_newNode; }

private:
    void PlaceNewInSite();
    void TakeOverData();
    void OldToUnassigned();

    TTreeManage &m_tree;
    TTankInfoServer &m_server;
    QStandardItem *m_oldNode;
    QString m_oldGpsId;
    QString m_oldTankName;
    QString m_siteName;
    QString m_typed;
    QStandardItem *m_siteNode = nullptr;
    QStandardItem *m_newNode = nullptr;
    bool m_placed = false;
    QString m_newGpsId;
};

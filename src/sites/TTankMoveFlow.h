#pragma once
// Moving one tank to another site or to "未分配工地". The client's copy (node data, tree, markers)
// changes only after the server accepted the move.
#include <QString>
#include <QStringList>
#include <vector>

class QStandardItem;
class TTankInfoServer;
class TTreeManage;
struct SingleNode;

class TTankMoveFlow
{
public:
    enum Result { Moved, NothingChosen, Refused, AlreadyMoved };

    TTankMoveFlow(TTreeManage &tree, TTankInfoServer &server, QStandardItem *tankNode, QString stationId);

    // As the window shows them: trimmed or "无".
    QString GpsIdText() const;
    QString TankNameText() const;
    QString CurrentSiteIdText() const;
    QString CurrentSiteNameText() const;
    // Trimmed names of all sites in ascending site ID, then "未分配工地" when the tank has a site.
    QStringList Targets() const { return m_targets; }

    // index into Targets(); -1 = nothing chosen. One move per flow.
    Result Move(int index);
    static QString RefusalText(Result result);

private:
    Result MoveTo(QStandardItem *target, SingleNode *site, qint32 siteId, const QString &targetName);

    TTreeManage &m_tree;
    TTankInfoServer &m_server;
    QStandardItem *m_node;
    QString m_stationId;
    QStringList m_targets;
    std::vector<SingleNode *> m_sites; // parallel to m_targets; null for "未分配工地"
    bool m_done = false;
};

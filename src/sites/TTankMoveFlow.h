#pragma once
// Moving one tank to another site or to "未分配工地". The client's copy (node data, tree, markers)
// changes only after the server accepted the move. Three steps: Prepare on the GUI thread, Send on a
// worker (the server alone), Apply on the GUI thread with the answer.
#include "net/Records.h"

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

    TTankMoveFlow(TTreeManage &tree, QStandardItem *tankNode, QString stationId);

    // As the window shows them: trimmed or "无".
    QString GpsIdText() const;
    QString TankNameText() const;
    QString CurrentSiteIdText() const;
    QString CurrentSiteNameText() const;
    // Trimmed names of all sites in ascending site ID, then "未分配工地" when the tank has a site.
    QStringList Targets() const { return m_targets; }

    // What the worker sends: plain values only.
    struct Request
    {
        int Index = -1;
        qint32 TankDataId = 0;
        qint32 SiteId = -1; // -1: "未分配工地"
        STTankMoveLog Log{};
    };
    // index into Targets(); -1 = nothing chosen. Ready (Moved) when there is something to send.
    Result Prepare(int index, Request &request) const;
    // Worker: 9828, then 9854 when the server accepted the move. Returns whether it did.
    static bool Send(TTankInfoServer &server, const Request &request);
    // GUI thread, with Send's answer: the node, the counts and the markers follow an accepted move.
    // One move per flow.
    Result Apply(const Request &request, bool accepted);
    static QString RefusalText(Result result);

private:
    QStandardItem *TargetNode(int index) const;

    TTreeManage &m_tree;
    QStandardItem *m_node;
    QString m_stationId;
    QStringList m_targets;
    std::vector<SingleNode *> m_sites; // parallel to m_targets; null for "未分配工地"
    bool m_done = false;
};

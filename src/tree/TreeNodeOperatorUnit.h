#pragma once
// Refreshes one existing tank node during a periodic update.
#include "net/Records.h"

#include <QString>

class QStandardItem;
class TTreeManage;
struct SingleNode;

class TTreeNodeOperator
{
public:
    explicit TTreeNodeOperator(TTreeManage &tree) : m_tree(tree) {}

    // Re-evaluates the tank when it came online, went offline or changed its weight.
    void RefreshTankNode(SingleNode *n, QStandardItem *node, const QString &oldWeight);

    static void CopyRealtime(STGpsRealtimeData *destination, const STGpsRealtimeData *source);
    static void CopyTankInfo(STTankInfo *destination, const STTankInfo *source);
    // The characters between the first "(" and the first "kg)"; empty when there are none.
    static QString WeightFromNodeText(const QString &text);
    static bool IsOfflineIcon(int imageIndex);

private:
    TTreeManage &m_tree;
};

/*
 * Collects tank nodes under a root depth-first, then lists their stored names, filters names by
 * substring and finds the first node with an exact name.
 */
#include "sites/TankSearch.h"

#include "tree/TTreeViewManageUnit.h"

namespace {
void Walk(QStandardItem *parent, QList<QStandardItem *> &out)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *child = parent->child(row);
        const SingleNode *n = TTreeManage::NodeData(child);
        // Non-tank nodes are not collected but are still descended into, so tanks under site nodes
        // are found.
        if (n && n->Kind == TankNodeKind && n->Tank)
            out << child;
        Walk(child, out);
    }
}

QString StoredName(QStandardItem *node)
{
    // Only nodes gathered by Walk come here, so node data and the Tank record are present.
    return GetText(TTreeManage::NodeData(node)->Tank->tankName);
}
} // namespace

QList<QStandardItem *> TankNodesInTreeOrder(QStandardItem *root)
{
    QList<QStandardItem *> out;
    if (root)
        Walk(root, out);
    return out;
}

QStringList TankNamesInTreeOrder(QStandardItem *root)
{
    QStringList names;
    for (QStandardItem *node : TankNodesInTreeOrder(root))
        names << StoredName(node);
    return names;
}

QStringList NamesContaining(const QStringList &names, const QString &text)
{
    QStringList out;
    // An empty search text gives no matches, not every name.
    if (text.isEmpty())
        return out;
    for (const QString &name : names) {
        if (name.contains(text, Qt::CaseSensitive))
            out << name;
    }
    return out;
}

QStandardItem *FindTankByName(QStandardItem *root, const QString &name)
{
    // Returns the first match in tree order, so a later tank with the same name is never found; no
    // match gives nullptr.
    for (QStandardItem *node : TankNodesInTreeOrder(root)) {
        if (StoredName(node) == name)
            return node;
    }
    return nullptr;
}

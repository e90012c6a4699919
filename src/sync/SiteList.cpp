/*
 * Keeps each site record and the node pointing at it together in a vector in arrival order, plus a
 * hash from data ID to node for lookup. Every change updates both, so each index entry always has
 * exactly one vector entry.
 */
#include "sync/SiteList.h"

#include <algorithm>

SingleNode *TSiteList::Append(std::unique_ptr<SiteRecord> record)
{
    const qint32 dataId = record->dataId;
    // A duplicate data ID frees the old entry first; the new one then goes to the end, so
    // replacing moves a site to last in arrival order.
    Erase(dataId);
    Entry entry;
    entry.record = std::move(record);
    entry.node = std::make_unique<SingleNode>();
    entry.node->Kind = SiteNodeKind;
    entry.node->Site = entry.record.get();
    SingleNode *node = entry.node.get();
    m_entries.push_back(std::move(entry));
    m_index.insert(dataId, node);
    return node;
}

bool TSiteList::Erase(qint32 dataId)
{
    SingleNode *node = m_index.take(dataId);
    if (!node)
        return false;
    // A linear search; the node was in the index, so it is always found.
    m_entries.erase(std::find_if(m_entries.begin(), m_entries.end(),
                                 [node](const Entry &entry) { return entry.node.get() == node; }));
    return true;
}

void TSiteList::Clear()
{
    m_index.clear();
    m_entries.clear();
}

std::vector<SingleNode *> TSiteList::Nodes() const
{
    std::vector<SingleNode *> nodes;
    nodes.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        nodes.push_back(entry.node.get());
    return nodes;
}

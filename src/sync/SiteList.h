#pragma once
// The downloaded sites in order of arrival, keyed by data ID. Each entry is a site node record that owns
// its SiteRecord.
#include "tree/SingleNode.h"

#include <QHash>
#include <memory>
#include <vector>

class TSiteList
{
public:
    SingleNode *Find(qint32 dataId) const { return m_index.value(dataId, nullptr); }
    // Takes the record; the new site node record is returned (an existing data ID is replaced).
    SingleNode *Append(std::unique_ptr<SiteRecord> record);
    // Frees the node record and its site record.
    bool Erase(qint32 dataId);
    void Clear();
    int Size() const { return int(m_entries.size()); }
    // In order of arrival.
    std::vector<SingleNode *> Nodes() const;

private:
    struct Entry
    {
        std::unique_ptr<SiteRecord> record;
        std::unique_ptr<SingleNode> node;
    };
    std::vector<Entry> m_entries;
    QHash<qint32, SingleNode *> m_index;
};

#pragma once
// Construction sites as the server keeps them, and their wire records.
#include "net/Records.h"

#include <QString>

struct SiteRow
{
    int dataId = 0;
    QString stationId;
    int siteId = 0;
    QString name, manager, phone, remark;
    double created = 0;
};

SiteRecord ToRecord(const SiteRow &row);
// Data ID and site ID stay 0: the server gives them.
SiteRow SiteFromRecord(const SiteRecord &record);

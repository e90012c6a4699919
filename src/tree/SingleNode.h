#pragma once
// The data record of every site and tank node of the tree. It points at records owned by the access
// classes' containers; site records are owned through the site list, tank nodes by the tree manager.
#include "net/Records.h"

#include <QtGlobal>

enum SingleNodeKind : qint32 {
    SiteNodeKind = 2,
    TankNodeKind = 3,
};

struct SingleNode
{
    qint32 Kind = 0;
    SiteRecord *Site = nullptr;            // none for a tank under "未分配工地"
    STGpsRealtimeData *Realtime = nullptr; // tank nodes
    STTankInfo *Tank = nullptr;            // tank nodes
};

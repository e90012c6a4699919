#pragma once
// Plain steps on one tank node's records and texts, used when a periodic update refreshes the node.
#include "net/Records.h"

#include <QString>

void CopyRealtime(STGpsRealtimeData *destination, const STGpsRealtimeData *source);
void CopyTankInfo(STTankInfo *destination, const STTankInfo *source);
bool IsOfflineIcon(int imageIndex);

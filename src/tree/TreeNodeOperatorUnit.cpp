/*
 * Copies one tank's realtime GPS record and tank info record field by field into an existing
 * record, and tells which tree image indices count as offline. The destination object stays where
 * it is; only its fields change.
 */
#include "tree/TreeNodeOperatorUnit.h"

#include <cstring>

void CopyRealtime(STGpsRealtimeData *destination, const STGpsRealtimeData *source)
{
    // Nothing happens when either pointer is null or both point to the same record. Fixed-size
    // byte arrays are copied whole by their declared size, so bytes after a text's end are copied
    // as well.
    if (!destination || !source || destination == source)
        return;
    std::memcpy(destination->gpsId, source->gpsId, sizeof destination->gpsId);
    std::memcpy(destination->weight, source->weight, sizeof destination->weight);
    destination->voltage = source->voltage;
    std::memcpy(destination->longitude, source->longitude, sizeof destination->longitude);
    std::memcpy(destination->latitude, source->latitude, sizeof destination->latitude);
    destination->dataTime = source->dataTime;
    destination->status = source->status;
}

void CopyTankInfo(STTankInfo *destination, const STTankInfo *source)
{
    // Same guards as CopyRealtime. The reserved fields are copied from source too, not cleared.
    if (!destination || !source || destination == source)
        return;
    destination->dataId = source->dataId;
    std::memcpy(destination->gpsId, source->gpsId, sizeof destination->gpsId);
    std::memcpy(destination->tankName, source->tankName, sizeof destination->tankName);
    destination->reserved36 = source->reserved36;
    destination->stateCode = source->stateCode;
    destination->firstPowerOn = source->firstPowerOn;
    destination->expiry = source->expiry;
    std::memcpy(destination->iconNumber, source->iconNumber, sizeof destination->iconNumber);
    destination->siteId = source->siteId;
    std::memcpy(destination->reserved84, source->reserved84, sizeof destination->reserved84);
    std::memcpy(destination->materialName, source->materialName, sizeof destination->materialName);
    std::memcpy(destination->materialGrade, source->materialGrade, sizeof destination->materialGrade);
    std::memcpy(destination->simNumber, source->simNumber, sizeof destination->simNumber);
    std::memcpy(destination->remark, source->remark, sizeof destination->remark);
    destination->alarmThreshold = source->alarmThreshold;
}

bool IsOfflineIcon(int imageIndex)
{
    // Eight indices return true; any other value returns false, including negative or out-of-range
    // ones.
    switch (imageIndex) {
    case 2:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 21:
    case 23:
        return true;
    default:
        return false;
    }
}

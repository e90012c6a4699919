#pragma once
// The planner's tanks as the client has them: each tank of the station model with its forecast, its raw
// GPS position from the last download and its capacity from its weight history.
#include "dispatch/DispatchPlanner.h"

#include <vector>

class TForecastBook;
class TStationModel;

std::vector<STDispatchTank> DispatchTanksOf(const TStationModel &station, const TForecastBook &book,
                                            int defaultCapacity);

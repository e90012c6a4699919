#pragma once
// The planner's tanks as the client has them: each tank of the station tree with its forecast, its raw
// GPS position from the last download and its capacity from its weight history.
#include "dispatch/DispatchPlanner.h"

#include <vector>

class QStandardItemModel;
class TForecastBook;

std::vector<STDispatchTank> DispatchTanksOf(const QStandardItemModel &model, const TForecastBook &book,
                                            int defaultCapacity);

#pragma once
// What the dispatch window keeps between plans and sessions: its settings, the runs marked "已派出"
// until the weights show their refills, and the plan as a spreadsheet.
#include "dispatch/DispatchPlanner.h"

#include <QStringList>
#include <vector>

class TXlsSheet;

// The settings as last saved (defaults where none); returns whether the station's position was ever
// entered (it has no default: the window asks for it).
bool ReadDispatchSettings(TDispatchSettings &settings);
bool WriteDispatchSettings(const TDispatchSettings &settings);

// The run as dispatched now: each tank's weight noted, so its refill can be seen later.
STDispatchRun MarkDispatched(const STDispatchRun &run, const std::vector<STDispatchTank> &tanks);
// Marks the stops whose tank has risen more than refillRiseKg since the dispatch as done and drops runs
// that are done. A run whose refills never show is dropped two hours after its planned return, so a
// tank that went offline is planned again instead of being taken as full. Returns how many were dropped.
int SettleDispatched(std::vector<STDispatchRun> &fixed, const std::vector<STDispatchTank> &tanks, double now,
                     int refillRiseKg = 1000);

// Row 0 the headers, then one row per stop (runs in truck order), then the tanks not served.
void WriteDispatchSheet(TXlsSheet &sheet, const STDispatchPlan &plan, const TDispatchSettings &settings);
QStringList DispatchHeaders();

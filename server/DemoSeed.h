#pragma once
class StationStore;

// "empty": the station, its five roles and the station manager only. "demo": a whole station around
// Ningbo whose tanks show every state of the tree, with 60 days of history.
bool SeedEmpty(StationStore &store);
bool SeedDemo(StationStore &store);

// One step of the simulation: weights, data times and positions move a little.
void SimulateStep(StationStore &store, unsigned tick);

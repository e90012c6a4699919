#pragma once
// The label a tank's marker carries on the map. A marker is removed by naming its label, so every
// place that removes one builds it here, the same way the marker was added.
#include <QString>

struct SingleNode;

// site part + "</br>" + tank text
QString MarkerLabel(const QString &sitePart, const QString &tankText);
// site part + "</br>" + display name + "(" + trimmed weight + "kg)"
QString TankMarkerLabel(const QString &sitePart, const SingleNode &n);

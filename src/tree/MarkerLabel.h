#pragma once
// The label a tank's marker carries on the map. A marker is removed by naming its label; the tree keeps
// the label each marker was sent with and removes it by that.
#include <QString>

// site part + "</br>" + tank text
QString MarkerLabel(const QString &sitePart, const QString &tankText);

#pragma once
// Addresses of the outside map service. The key and the positions are percent-encoded, so none of
// them can end its parameter or add another.
#include "map/TBDCoord.h"

#include <QString>

// The service's base address: "http://" when no scheme is given, no trailing slash.
QString MapServiceBase(const QString &host);
// One query value, percent-encoded (digits, letters, ",", "." and "-" stay as they are).
QString MapServiceValue(const QString &value);
// The reverse-geocoding request for a map position.
QString ReverseGeocodeUrl(const QString &serviceHost, const QString &accessKey, const STCoord &mapPos);

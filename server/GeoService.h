#pragma once
#include <QByteArray>
#include <QString>

// The map-service stand-in: datum conversion and a reverse geocoder over a small gazetteer.
namespace geo {

struct Point
{
    double lng = 0;
    double lat = 0;
};

Point Wgs84ToGcj02(Point p); // unchanged outside China
Point Gcj02ToBd09(Point p);
Point Wgs84ToBd09(Point p);

// The JSON body answering "/geoconv/v1/" for the given query values.
QByteArray ConvertReply(const QString &coords, const QString &from, const QString &to, const QString &ak,
                        const QString &expectedAk);
// "renderReverse&&renderReverse({...})" for "/geocoder/v2/"; location is "lat,lng" in the map datum.
QByteArray ReverseReply(const QString &callback, const QString &location, const QString &ak, const QString &expectedAk);

} // namespace geo

/*
 * Builds the map service's addresses from a normalised base, with each query value percent-encoded
 * through QUrl, and joins them into the reverse-geocoding request.
 */
#include "map/MapServiceUrl.h"

#include <QUrl>

QString MapServiceValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, ",.-"));
}

QString MapServiceBase(const QString &host)
{
    // Either "name:port" or a base address with its scheme.
    QString base = host;
    if (!base.contains(QLatin1String("://")))
        base.prepend(QStringLiteral("http://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString ReverseGeocodeUrl(const QString &serviceHost, const QString &accessKey, const STCoord &mapPos)
{
    return MapServiceBase(serviceHost) + QStringLiteral("/geocoder/v2/?callback=renderReverse&location=") +
           MapServiceValue(mapPos.Lat) + QLatin1Char(',') + MapServiceValue(mapPos.Lng) +
           QStringLiteral("&output=json&pois=0&latest_admin=1&ak=") + MapServiceValue(accessKey);
}

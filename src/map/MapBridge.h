#pragma once
// What the tree needs from the map page. The main window implements it over its web view; the
// headless tools implement it to collect the markers.
#include <QString>

// One tank as the map shows it. Texts are GBK, zero-terminated unless they fill their field.
struct STTankMarker
{
    char GpsId[10];
    char DisplayName[20];
    char Lng[12];
    char Lat[11];
    char Weight[20];
    char GpsState[10];
    char ServiceState[20];
    double FirstOnline;
    double ServiceExpiry;
    double DataTime;
    float Status;
    char IconFile[10];
    char SiteName[80];
    char Material[30];
    char Grade[21];
};

class IMapBridge
{
public:
    virtual ~IMapBridge() = default;
    virtual void clear() = 0;
    // label: site part + "</br>" + tank node text
    virtual void deletePoint(const QString &label) = 0;
    virtual void SetCenter(const QString &city) = 0;
    virtual void CenterPoint(const QString &lng, const QString &lat, int level) = 0;
    virtual void tanks(const STTankMarker &marker) = 0;
};

#pragma once
// The renewal list: every tank's GPS unit with its SIM card and service dates, the filter by service
// time left, and the street address read from the map service's reverse-geocoding reply.
#include "map/MapServiceUrl.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

class QStandardItemModel;
class TStationModel;

struct STReNewGridData
{
    QString GpsNumber;
    QString TankName;
    QString Longitude; // last map position
    QString Latitude;
    QString SimNumber;
    double PowerOnTime = 0; // day number; 0 = never
    double ExpiryTime = 0;  // day number; 0 = never
    QString Address;
};

// A map position as the list keeps it.
using STReNewCoord = STCoord;

struct TReNewList
{
    std::vector<STReNewGridData> Rows;
    QStringList Coords; // "GPS ID=longitude,latitude", one per tank
};

// Every tank node below the top-level nodes, with or without a site, in tree order; each tank's values
// from the station model.
TReNewList BuildReNewList(const QStandardItemModel &tree, const TStationModel &station);

// The map position stored for a GPS ID (first entry wins), split at the first ",".
STReNewCoord ReNewCoordOf(const QStringList &coords, const QString &gpsId);

// Whole days from now to the expiry, truncated toward zero.
qint64 RemainingDays(double expiry, double now);

// Items of the service-time list; NoFilter is "nothing selected". FilterByGpsId goes back to that
// state once another item was chosen.
enum TReNewFilter : int {
    FilterHalfYear = 0,
    FilterThreeMonths = 1,
    FilterOneMonth = 2,
    Filter15Days = 3,
    FilterExpired = 4,
    FilterAll = 5,
    FilterExpiring = 6, // service ends within ExpiringDays, not yet ended
    FilterByGpsId = 7,
    NoFilter = -1,
};
inline constexpr double ExpiringDays = 30;
QStringList ReNewFilterItems();
bool ReNewFilterAccepts(int filter, const STReNewGridData &row, const QString &gpsIdField, double now);
// The rows a filter lists, in list order; soonest expiry first for FilterExpiring.
std::vector<const STReNewGridData *> ReNewFiltered(const std::vector<STReNewGridData> &rows, int filter,
                                                   const QString &gpsIdField, double now);

// GPS ID, tank name, SIM card, power-on time, expiry time, address.
QStringList ReNewListRow(const STReNewGridData &row);
QString ReNewHeader(int rowCount);

// "province city district town street(description)" from a renderReverse(...) reply; a body that is
// not JSON has the values cut out of its raw text.
QString ReNewAddressFromReply(const QByteArray &reply);

/*
 * Builds one planner tank per plan row of the station model and forecast book. It copies name,
 * site, rounded weight and forecast, and takes the shortage point from the forecast, or from the
 * book's default when that is 0 or less. Capacity comes from the tank's weight history with the
 * book's refill rise, and a position is set only from valid, non-zero coordinates.
 */
#include "dispatch/DispatchTanks.h"

#include "forecast/PlanRows.h"
#include "forecast/TForecastBook.h"
#include "station/StationModel.h"

#include <cmath>

std::vector<STDispatchTank> DispatchTanksOf(const TStationModel &station, const TForecastBook &book,
                                            int defaultCapacity)
{
    std::vector<STDispatchTank> out;
    for (const STPlanRow &r : PlanRowsOf(station, book)) {
        STDispatchTank t;
        t.GpsId = r.GpsId;
        t.Name = r.TankName;
        t.Site = r.SiteName;
        t.Weight = int(std::lround(r.Weight));
        t.Forecast = r.Forecast;
        t.ShortagePoint = r.Forecast.ShortagePoint > 0 ? r.Forecast.ShortagePoint : book.Params().DefaultShortagePoint;
        t.Capacity = CapacityFromHistory(book.History().Samples(r.GpsId), defaultCapacity, book.Params().RefillRiseKg);
        // A tank the station model does not know keeps HasPosition false.
        if (const TStationTank *tank = station.Tank(r.GpsId)) {
            bool latOk = false, lngOk = false;
            const double lat = tank->Latitude.toDouble(&latOk);
            const double lng = tank->Longitude.toDouble(&lngOk);
            // A unit without a fix reports 0,0; that is no position.
            if (latOk && lngOk && std::abs(lat) <= 90 && std::abs(lng) <= 180 && (lat != 0 || lng != 0)) {
                t.HasPosition = true;
                t.Lat = lat;
                t.Lng = lng;
            }
        }
        out.push_back(t);
    }
    return out;
}

#include "dispatch/DispatchTanks.h"

#include "forecast/PlanRows.h"
#include "forecast/TForecastBook.h"
#include "net/WireText.h"
#include "tree/SingleNode.h"

#include <QStandardItemModel>
#include <cmath>
#include <map>

std::vector<STDispatchTank> DispatchTanksOf(const QStandardItemModel &model, const TForecastBook &book,
                                            int defaultCapacity)
{
    std::map<QString, std::pair<double, double>> positions; // GPS ID -> (lat, lng)
    for (const SingleNode *n : TankNodesOf(model)) {
        if (!n->Realtime)
            continue;
        bool latOk = false, lngOk = false;
        const double lat = GetTrimmed(n->Realtime->latitude).toDouble(&latOk);
        const double lng = GetTrimmed(n->Realtime->longitude).toDouble(&lngOk);
        // A unit without a fix reports 0,0; that is no position.
        if (latOk && lngOk && std::abs(lat) <= 90 && std::abs(lng) <= 180 && (lat != 0 || lng != 0))
            positions[GetTrimmed(n->Realtime->gpsId)] = {lat, lng};
    }
    std::vector<STDispatchTank> out;
    for (const STPlanRow &r : PlanRowsOf(model, book)) {
        STDispatchTank t;
        t.GpsId = r.GpsId;
        t.Name = r.TankName;
        t.Site = r.SiteName;
        t.Weight = r.Weight;
        t.Forecast = r.Forecast;
        t.ShortagePoint = r.Forecast.ShortagePoint > 0 ? r.Forecast.ShortagePoint : book.Params().DefaultShortagePoint;
        t.Capacity = CapacityFromHistory(book.History().Samples(r.GpsId), defaultCapacity, book.Params().RefillRiseKg);
        const auto p = positions.find(r.GpsId);
        if (p != positions.end()) {
            t.HasPosition = true;
            t.Lat = p->second.first;
            t.Lng = p->second.second;
        }
        out.push_back(t);
    }
    return out;
}

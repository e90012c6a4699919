#pragma once
// A station built by hand as the station model holds it: one site, tanks with a weight each, every unit
// at one position. For the windows that read the model (refill plan, dispatch plan).
#include "forecast/TForecastBook.h"
#include "net/Records.h"
#include "net/WireText.h"
#include "station/StationModel.h"

#include <functional>
#include <memory>
#include <vector>

namespace velktest {

struct THandStation
{
    THandStation()
    {
        SetText(siteRecord.siteName, QStringLiteral("东区工地"));
        siteRecord.siteId = 1;
    }
    void tank(const QString &gps, const QString &name, int weight)
    {
        auto g = std::make_unique<STGpsRealtimeData>();
        *g = STGpsRealtimeData{};
        SetText(g->gpsId, gps);
        SetText(g->weight, QString::number(weight));
        SetText(g->latitude, QStringLiteral("29.900000"));
        SetText(g->longitude, QStringLiteral("121.550000"));
        auto t = std::make_unique<STTankInfo>();
        *t = STTankInfo{};
        SetText(t->gpsId, gps);
        SetText(t->tankName, name);
        SetText(t->materialName, QStringLiteral("抹灰砂浆"));
        t->alarmThreshold = 6000;
        t->siteId = siteRecord.siteId;
        station.Merge({{g.get(), t.get()}}, {&siteRecord});
        gpsRecords.push_back(std::move(g));
        tankRecords.push_back(std::move(t));
    }
    // A download's new weight, as the station model takes it.
    void setWeight(const QString &gps, int weight)
    {
        for (auto &g : gpsRecords)
            if (GetTrimmed(g->gpsId) == gps) {
                SetText(g->weight, QString::number(weight));
                station.ApplyReading(*g);
            }
    }

    TStationModel station;
    SiteRecord siteRecord{};
    std::vector<std::unique_ptr<STGpsRealtimeData>> gpsRecords;
    std::vector<std::unique_ptr<STTankInfo>> tankRecords;
};

// Six hours of readings every 10 minutes ending at today, weight as a function of hours before it.
inline void FeedSixHours(TForecastBook &book, const QString &gps, double today, const std::function<int(double)> &weight)
{
    constexpr double Hour = 1.0 / 24;
    std::vector<STWeightPoint> points;
    for (double h = 6; h > 0.01; h -= 1.0 / 6)
        points.push_back({today - h * Hour, weight(h)});
    book.Record({{gps, today, weight(0), 6000}});
    book.AddServerHistory(gps, points);
}

} // namespace velktest

/*
 * Holds the station's sites and tanks decoded from downloads and turns each update into one change
 * set. Apply and Merge go through Take, which rebuilds or merges the sites and decodes, evaluates
 * and locates each tank before comparing it with the held one. ApplyReading and ApplyTankRecord go
 * through Update, which changes a copy of one held tank. Publish emits Changed only for a
 * non-empty set.
 */
#include "station/StationModel.h"

#include "net/DayNumber.h"
#include "net/Records.h"
#include "net/WireText.h"

#include <set>

namespace {
TStationSite SiteOf(const SiteRecord &r)
{
    TStationSite s;
    s.SiteId = r.siteId;
    s.DataId = r.dataId;
    s.Name = GetTrimmed(r.siteName);
    s.Manager = GetTrimmed(r.manager);
    s.Phone = GetTrimmed(r.phone);
    s.Remark = GetTrimmed(r.remark);
    s.CreateDate = r.createDate;
    return s;
}
} // namespace

TStationModel::TStationModel(QObject *parent) : QObject(parent) {}

void TStationModel::Evaluate(TStationTank &tank) const
{
    // An unset channel callback counts as up.
    tank.Evaluate(NowDayNumber(), !m_channelUp || m_channelUp());
}

void TStationModel::Locate(TStationTank &tank) const
{
    if (!m_lookup)
        return;
    const auto [lng, lat] = m_lookup(tank.Longitude, tank.Latitude);
    // A position not converted yet keeps the last one the map had.
    if (lng != QLatin1String("-1") && lat != QLatin1String("-1")) {
        tank.MapLng = lng;
        tank.MapLat = lat;
    }
}

TStationChanges TStationModel::Take(const std::vector<TTankRecords> &tanks, const std::vector<const SiteRecord *> &sites,
                                    bool replace)
{
    TStationChanges changes;
    // Replace starts from no sites, so sites missing from the download drop out; merge starts from
    // the held ones.
    std::map<qint32, TStationSite> newSites = replace ? std::map<qint32, TStationSite>{} : m_sites;
    // Null records are skipped. In merge mode every record overwrites, so of two records with one
    // site ID the later wins.
    for (const SiteRecord *r : sites) {
        // The first site with a given site ID is the one its tanks show under.
        if (r && !newSites.count(r->siteId))
            newSites.emplace(r->siteId, SiteOf(*r));
        else if (r && !replace)
            newSites[r->siteId] = SiteOf(*r);
    }
    changes.SitesChanged = newSites != m_sites;
    m_sites = std::move(newSites);

    std::set<QString> seen;
    for (const TTankRecords &records : tanks) {
        // A pair lacking either record is skipped. Under replace, its held tank is then removed,
        // because its ID is never seen.
        if (!records.Gps || !records.Tank)
            continue;
        TStationTank fresh;
        const QString gpsId = GetTrimmed(records.Tank->gpsId);
        const auto held = m_tanks.find(gpsId);
        if (held != m_tanks.end()) {
            // DecodeRecords does not touch the map position, so it is carried over before Locate,
            // which keeps it while the lookup has no conversion yet.
            fresh.MapLng = held->second.MapLng;
            fresh.MapLat = held->second.MapLat;
        }
        fresh.DecodeRecords(records.Gps, records.Tank);
        Evaluate(fresh);
        Locate(fresh);
        seen.insert(gpsId);
        if (held == m_tanks.end()) {
            m_tanks.emplace(gpsId, std::move(fresh));
            changes.Added << gpsId;
        } else if (!(held->second == fresh)) {
            held->second = std::move(fresh);
            changes.Changed << gpsId;
        } else {
            // operator== does not compare SecondsSinceData, so a tank that only aged is refreshed
            // here without being reported.
            held->second.SecondsSinceData = fresh.SecondsSinceData;
        }
    }
    if (replace) {
        for (auto it = m_tanks.begin(); it != m_tanks.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            // Map iteration is in key order, so Removed needs no sort.
            changes.Removed << it->first;
            it = m_tanks.erase(it);
        }
    }
    // Added and Changed are filled in download order and are sorted here.
    changes.Added.sort();
    changes.Changed.sort();
    return changes;
}

void TStationModel::Publish(const TStationChanges &changes)
{
    if (!changes.IsEmpty())
        emit Changed(changes);
}

TStationChanges TStationModel::Apply(const std::vector<TTankRecords> &tanks, const std::vector<const SiteRecord *> &sites)
{
    TStationChanges changes = Take(tanks, sites, true);
    Publish(changes);
    return changes;
}

TStationChanges TStationModel::Merge(const std::vector<TTankRecords> &tanks, const std::vector<const SiteRecord *> &sites)
{
    TStationChanges changes = Take(tanks, sites, false);
    Publish(changes);
    return changes;
}

bool TStationModel::ApplyReading(const STGpsRealtimeData &gps)
{
    // Unknown units are never added; only tanks that a download brought are updated.
    return Update(GetTrimmed(gps.gpsId), [this, &gps](TStationTank &fresh) {
        fresh.DecodeReading(gps);
        Locate(fresh);
    });
}

bool TStationModel::ApplyTankRecord(const STTankInfo &tank)
{
    // With no GPS record, the reading fields keep their values.
    return Update(GetTrimmed(tank.gpsId), [&tank](TStationTank &fresh) { fresh.DecodeRecords(nullptr, &tank); });
}

bool TStationModel::Update(const QString &gpsId, const std::function<void(TStationTank &)> &change)
{
    const auto it = m_tanks.find(gpsId);
    if (it == m_tanks.end())
        return false;
    // The change is made on a copy, so an update that alters nothing leaves the held tank as it
    // was and emits nothing. True then only means the tank is held.
    TStationTank fresh = it->second;
    change(fresh);
    Evaluate(fresh);
    if (fresh == it->second)
        return true;
    it->second = std::move(fresh);
    TStationChanges changes;
    changes.Changed << it->first;
    Publish(changes);
    return true;
}

TStationChanges TStationModel::Reevaluate()
{
    TStationChanges changes;
    for (auto &[gpsId, tank] : m_tanks) {
        TStationTank fresh = tank;
        Evaluate(fresh);
        if (!(fresh == tank))
            changes.Changed << gpsId;
        // The tank is stored even when equal, so the uncompared seconds counter stays current.
        tank = std::move(fresh);
    }
    Publish(changes);
    return changes;
}

void TStationModel::Clear()
{
    TStationChanges changes;
    for (const auto &[gpsId, tank] : m_tanks)
        changes.Removed << gpsId;
    // Clearing an empty model publishes nothing.
    changes.SitesChanged = !m_sites.empty();
    m_tanks.clear();
    m_sites.clear();
    Publish(changes);
}

const TStationTank *TStationModel::Tank(const QString &gpsId) const
{
    // The key is trimmed to match the trimmed keys that Take stores.
    const auto it = m_tanks.find(gpsId.trimmed());
    return it == m_tanks.end() ? nullptr : &it->second;
}

const TStationSite *TStationModel::Site(qint32 siteId) const
{
    const auto it = m_sites.find(siteId);
    return it == m_sites.end() ? nullptr : &it->second;
}

QString TStationModel::SiteNameOf(const TStationTank &tank) const
{
    // Site IDs below 1 are not looked up, and a site with an empty name also gets the fallback.
    const TStationSite *site = tank.SiteId >= 1 ? Site(tank.SiteId) : nullptr;
    return site && !site->Name.isEmpty() ? site->Name : QStringLiteral("未分配工地");
}

#pragma once
// The station as its readers see it: sites keyed by site ID and tanks keyed by GPS ID, decoded once
// from each download. Applying a download yields one change set, also sent as Changed. Readers hold
// the model, never the records, so a worker rewriting a record cannot change what they read.
// GUI thread only.
#include "station/StationTank.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>
#include <vector>

struct SiteRecord;

struct TStationSite
{
    qint32 SiteId = 0;
    qint32 DataId = 0;
    QString Name; // trimmed
    QString Manager;
    QString Phone;
    QString Remark;
    double CreateDate = 0;

    bool operator==(const TStationSite &other) const = default;
};

// GPS IDs, each list in key order.
struct TStationChanges
{
    QStringList Added;
    QStringList Removed;
    QStringList Changed;
    bool SitesChanged = false;

    bool IsEmpty() const { return Added.isEmpty() && Removed.isEmpty() && Changed.isEmpty() && !SitesChanged; }
};

// A tank of a download: its GPS unit and its tank record.
struct TTankRecords
{
    const STGpsRealtimeData *Gps = nullptr;
    const STTankInfo *Tank = nullptr;
};

class TStationModel : public QObject
{
    Q_OBJECT
public:
    // The map service's position for a unit's longitude and latitude; "-1" for one not converted yet.
    using TPositionLookup = std::function<std::pair<QString, QString>(const QString &lng, const QString &lat)>;

    explicit TStationModel(QObject *parent = nullptr);

    void SetPositionLookup(TPositionLookup lookup) { m_lookup = std::move(lookup); }
    // Whether the device channel is up, which the icons show; up unless set.
    void SetDeviceChannelState(std::function<bool()> up) { m_channelUp = std::move(up); }

    // Tanks are evaluated at the one clock's time (NowDayNumber).
    // The whole station as one download brought it.
    TStationChanges Apply(const std::vector<TTankRecords> &tanks, const std::vector<const SiteRecord *> &sites);
    // Tanks and sites not in these lists stay as they are (a periodic download adds and updates).
    TStationChanges Merge(const std::vector<TTankRecords> &tanks, const std::vector<const SiteRecord *> &sites);
    // One unit's fresh reading, from a single-tank refresh; false when the tank is unknown.
    bool ApplyReading(const STGpsRealtimeData &gps);
    // A tank record saved by this client (an edit, a move): the tank follows at once.
    bool ApplyTankRecord(const STTankInfo &tank);
    // Evaluates every tank again (online state and icons age with the clock).
    TStationChanges Reevaluate();
    void Clear();

    const TStationTank *Tank(const QString &gpsId) const;
    const std::map<QString, TStationTank> &Tanks() const { return m_tanks; }
    const TStationSite *Site(qint32 siteId) const;
    const std::map<qint32, TStationSite> &Sites() const { return m_sites; }
    // The trimmed name of the tank's site, or "未分配工地".
    QString SiteNameOf(const TStationTank &tank) const;

signals:
    void Changed(const TStationChanges &changes);

private:
    TStationChanges Take(const std::vector<TTankRecords> &tanks, const std::vector<const SiteRecord *> &sites,
                         bool replace);
    void Evaluate(TStationTank &tank) const;
    // One held tank changed in place, evaluated again; false when the model does not hold it.
    bool Update(const QString &gpsId, const std::function<void(TStationTank &)> &change);
    void Locate(TStationTank &tank) const;
    void Publish(const TStationChanges &changes);

    std::map<QString, TStationTank> m_tanks;
    std::map<qint32, TStationSite> m_sites;
    TPositionLookup m_lookup;
    std::function<bool()> m_channelUp;
};

Q_DECLARE_METATYPE(TStationChanges)

#pragma once
#include "StoreHistory.h"
#include "StoreSessions.h"
#include "StoreSites.h"
#include "StoreUnits.h"
#include "StoreUsers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <mutex>
#include <optional>

struct sqlite3;

// The station server's storage: one SQLite file, every statement prepared, one lock for the file. One
// class over every table (each table's rows and statements live in their own Store*.h/.cpp), since the
// tables share the connection, the lock and batches that span several of them.
class StationStore
{
public:
    StationStore() = default;
    ~StationStore();
    StationStore(const StationStore &) = delete;
    StationStore &operator=(const StationStore &) = delete;

    bool open(const QString &path);
    void close();
    // Held around a read-change-write of GPS unit rows (instrument packets, the simulation), which would
    // otherwise undo each other's changes.
    std::mutex &unitChanges() { return m_unitChanges; }
    bool isEmpty();
    bool beginBatch();
    bool commitBatch();

    // Stations and roles
    bool putStation(const StationRow &row);
    std::optional<StationRow> station(const QString &stationId);
    bool updateStation(const StationRow &row); // editable fields only
    QList<RoleRow> roles(const QString &stationId);
    bool putRole(const RoleRow &row); // by station and role number
    std::optional<RoleRow> role(const QString &stationId, int roleNo);

    // Users
    QList<UserRow> users(const QString &stationId);
    std::optional<UserRow> user(int dataId);
    std::optional<UserRow> findLogin(const QString &stationId, const QString &userName);
    int addUser(const UserRow &row); // new data ID or -1
    bool updateUser(const UserRow &row);
    bool deleteUser(int dataId);

    // Sites
    QList<SiteRow> sites(const QString &stationId);
    std::optional<SiteRow> siteByDataId(int dataId);
    std::optional<SiteRow> siteBySiteId(int siteId);
    int addSite(SiteRow row); // returns the new site ID, or -1
    bool updateSite(const SiteRow &row);
    bool deleteSite(int dataId); // its tanks become unassigned

    // GPS units and tanks
    QList<GpsRow> gpsUnits(const QString &stationId);
    std::optional<GpsRow> gpsUnit(const QString &gpsId);
    bool putGps(const GpsRow &row);
    int gpsCount(const QString &stationId);
    QList<TankRow> tanks(const QString &stationId);
    std::optional<TankRow> tank(int dataId);
    std::optional<TankRow> tankByGps(const QString &gpsId);
    int putTank(const TankRow &row); // insert (dataId 0) or replace; returns the data ID
    bool updateTankInfo(const TankRow &editable);
    bool moveTank(int dataId, int siteId, double when);
    bool replaceInstrument(int newDataId, int oldDataId, double when);

    // Alarms, operation log, tank moves
    int addAlarm(const AlarmRow &row);
    QList<AlarmRow> alarms(const QString &stationId, double begin, double end);
    int deleteAlarms(const QString &stationId, double begin, double end);
    bool addOperation(const OperationRow &row);
    QList<OperationRow> operations(const QString &stationId, int limit);
    bool addTankMove(const TankMoveRow &row);
    QList<TankMoveRow> tankMoves(const QString &stationId, const QString &gpsId, double begin, double end);

    // Weights and statistics
    bool addReading(const QString &gpsId, double time, int weight);
    bool addChange(const QString &gpsId, double time, int amount);
    // At most capacity samples of the range, spread evenly over the unit's samples in it.
    QList<SampleRow> readings(const QString &stationId, const QString &gpsId, double begin, double end, int capacity);
    QList<SampleRow> changes(const QString &stationId, const QString &gpsId, double begin, double end, int capacity);
    // Fills (> 0) and discharges (< 0) of the station's tanks in [begin, end), from the changes between
    // consecutive weight readings: in slotCount slots of 1/slotsPerDay day from begin, or per GPS unit.
    QList<std::pair<qint64, qint64>> slotAmounts(const QString &stationId, double begin, double end, int slotsPerDay,
                                                 int slotCount);
    std::map<QString, std::pair<qint64, qint64>> tankReadingAmounts(const QString &stationId, double begin, double end);
    int remaining(const QString &stationId);
    QList<SiteAmountRow> siteAmounts(const QString &stationId, double begin, double end);
    QList<TankAmountRow> tankAmounts(const QString &stationId, double begin, double end);

    // Sessions
    bool addSession(int loginNo, const QString &stationId, const QString &userName, const QString &peer, qint64 now);
    std::optional<int> liveSession(const QString &stationId, const QString &userName, qint64 notBefore);
    bool touchSession(int loginNo, qint64 now);
    bool endSession(int loginNo);
    bool peerHasStation(const QString &peer, const QString &stationId, qint64 notBefore);
    QList<LiveLogin> liveLogins(const QString &peer, const QString &stationId, qint64 notBefore);

    // Instrument port
    bool addPacket(const QString &peer, const QByteArray &bytes, double time);
    int packetCount();
    InstrumentState instrument(const QString &gpsId);
    bool putInstrument(const InstrumentState &state);
    QList<QString> stationGpsIds(const QString &stationPrefix);

private:
    using Guard = std::lock_guard<std::recursive_mutex>;
    bool execScript(const char *sql);
    QList<SampleRow> thinnedSamples(const char *table, const char *column, const QString &stationId,
                                    const QString &gpsId, double begin, double end, int capacity);
    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_lock;
    std::mutex m_unitChanges;
};

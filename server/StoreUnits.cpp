// GPS units, the tanks on them and their instruments.
#include "StationStore.h"

#include "SqlStatement.h"

#include <sqlite3.h>

STGpsRealtimeData ToRecord(const GpsRow &g)
{
    // GpsRow keeps weight and coordinates as text, and they are copied into the record's text
    // fields without conversion.
    STGpsRealtimeData r{};
    SetText(r.gpsId, g.gpsId);
    SetText(r.weight, g.weight);
    r.voltage = g.voltage;
    SetText(r.longitude, g.lng);
    SetText(r.latitude, g.lat);
    r.dataTime = g.dataTime;
    r.status = g.status;
    return r;
}

STTankInfo ToRecord(const TankRow &t)
{
    STTankInfo r{};
    r.dataId = t.dataId;
    SetText(r.gpsId, t.gpsId);
    SetText(r.tankName, t.name);
    // carried36 and carried84 are only stored with the tank and returned in reserved36 and
    // reserved84.
    r.reserved36 = t.carried36;
    r.stateCode = t.serviceState;
    r.firstPowerOn = t.firstPower;
    r.expiry = t.expiry;
    SetText(r.iconNumber, t.icon);
    r.siteId = t.siteId;
    SetText(r.reserved84, t.carried84);
    SetText(r.materialName, t.material);
    SetText(r.materialGrade, t.grade);
    SetText(r.simNumber, t.sim);
    SetText(r.remark, t.remark);
    r.alarmThreshold = t.alarmThreshold;
    r.moveInDate = t.movedIn;
    return r;
}

TankRow WithEdits(TankRow row, const STTankInfoUpdate &r)
{
    // Only the six fields a client may edit are replaced. Data ID, GPS unit, site, dates and the
    // rest keep the values of the row passed in.
    row.name = GetTrimmed(r.tankName);
    row.material = GetTrimmed(r.materialName);
    row.grade = GetTrimmed(r.materialGrade);
    row.alarmThreshold = r.alarmThreshold;
    row.remark = GetText(r.remark);
    row.sim = GetTrimmed(r.simNumber);
    return row;
}

// ---- GPS units and tanks ----

static GpsRow readGps(const SqlStatement &q)
{
    GpsRow r;
    // These indexes follow GPS_COLUMNS, and status is read as a double to match the field's type.
    r.gpsId = q.toText(0);
    r.stationId = q.toText(1);
    r.weight = q.toText(2);
    r.voltage = q.toInt(3);
    r.lng = q.toText(4);
    r.lat = q.toText(5);
    r.dataTime = q.toDouble(6);
    r.status = q.toDouble(7);
    return r;
}

#define GPS_COLUMNS "gps_id, station_id, weight, voltage, lng, lat, data_time, status"

QList<GpsRow> StationStore::gpsUnits(const QString &stationId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " GPS_COLUMNS " FROM gps_units WHERE station_id = ? ORDER BY gps_id");
    q.bind(1, stationId);
    return q.rows(readGps);
}

std::optional<GpsRow> StationStore::gpsUnit(const QString &gpsId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " GPS_COLUMNS " FROM gps_units WHERE gps_id = ?");
    q.bind(1, gpsId);
    return q.row(readGps);
}

bool StationStore::putGps(const GpsRow &r)
{
    Guard g(m_lock);
    // INSERT OR REPLACE deletes any row that conflicts on a unique column and writes this one, so
    // every column takes the new values.
    SqlStatement q(m_db, "INSERT OR REPLACE INTO gps_units(" GPS_COLUMNS ") VALUES(?,?,?,?,?,?,?,?)");
    q.bind(1, r.gpsId).bind(2, r.stationId).bind(3, r.weight).bind(4, r.voltage).bind(5, r.lng).bind(6, r.lat);
    q.bind(7, r.dataTime).bind(8, r.status);
    return q.exec();
}

int StationStore::gpsCount(const QString &stationId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT COUNT(*) FROM gps_units WHERE station_id = ?");
    q.bind(1, stationId);
    // COUNT(*) always yields one row, so 0 comes back here only when the statement fails.
    return q.next() ? q.toInt(0) : 0;
}

static TankRow readTank(const SqlStatement &q)
{
    TankRow r;
    // These indexes follow TANK_COLUMNS, which putTank also binds in the same order, from 1 to 17.
    r.dataId = q.toInt(0);
    r.stationId = q.toText(1);
    r.gpsId = q.toText(2);
    r.name = q.toText(3);
    r.carried36 = q.toInt(4);
    r.serviceState = q.toInt(5);
    r.firstPower = q.toDouble(6);
    r.expiry = q.toDouble(7);
    r.icon = q.toText(8);
    r.siteId = q.toInt(9);
    r.carried84 = q.toText(10);
    r.material = q.toText(11);
    r.grade = q.toText(12);
    r.sim = q.toText(13);
    r.remark = q.toText(14);
    r.alarmThreshold = q.toInt(15);
    r.movedIn = q.toDouble(16);
    return r;
}

#define TANK_COLUMNS                                                                                                   \
    "data_id, station_id, gps_id, name, carried36, service_state, first_power, expiry, icon, site_id, carried84,"      \
    " material, grade, sim, remark, alarm_threshold, moved_in"

QList<TankRow> StationStore::tanks(const QString &stationId)
{
    Guard g(m_lock);
    // Tanks are listed by GPS unit, not by data ID.
    SqlStatement q(m_db, "SELECT " TANK_COLUMNS " FROM tanks WHERE station_id = ? ORDER BY gps_id");
    q.bind(1, stationId);
    return q.rows(readTank);
}

std::optional<TankRow> StationStore::tank(int dataId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " TANK_COLUMNS " FROM tanks WHERE data_id = ?");
    q.bind(1, dataId);
    return q.row(readTank);
}

std::optional<TankRow> StationStore::tankByGps(const QString &gpsId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " TANK_COLUMNS " FROM tanks WHERE gps_id = ?");
    q.bind(1, gpsId);
    return q.row(readTank);
}

int StationStore::putTank(const TankRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT OR REPLACE INTO tanks(" TANK_COLUMNS ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // A positive data ID replaces the stored tank with that key, while 0 or less binds NULL so the
    // database picks a new key. Either way the result is the rowid of this insert, or -1 on
    // failure.
    if (r.dataId > 0)
        q.bind(1, r.dataId);
    else
        q.bindNull(1);
    q.bind(2, r.stationId).bind(3, r.gpsId).bind(4, r.name).bind(5, r.carried36).bind(6, r.serviceState);
    q.bind(7, r.firstPower).bind(8, r.expiry).bind(9, r.icon).bind(10, r.siteId).bind(11, r.carried84);
    q.bind(12, r.material).bind(13, r.grade).bind(14, r.sim).bind(15, r.remark).bind(16, r.alarmThreshold);
    q.bind(17, r.movedIn);
    return q.exec() ? int(sqlite3_last_insert_rowid(m_db)) : -1;
}

bool StationStore::updateTankInfo(const TankRow &r)
{
    Guard g(m_lock);
    // These are the same six fields that WithEdits changes, so the two must be kept in step. False
    // means no tank has that data ID.
    SqlStatement q(m_db, "UPDATE tanks SET name = ?, material = ?, grade = ?, alarm_threshold = ?, remark = ?, sim = ?"
                         " WHERE data_id = ?");
    q.bind(1, r.name).bind(2, r.material).bind(3, r.grade).bind(4, r.alarmThreshold).bind(5, r.remark).bind(6, r.sim);
    q.bind(7, r.dataId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::moveTank(int dataId, int siteId, double when)
{
    Guard g(m_lock);
    // Site 0 is the value deleteSite and replaceInstrument use for a tank on no site, and moved_in
    // records when the tank took its current site.
    SqlStatement q(m_db, "UPDATE tanks SET site_id = ?, moved_in = ? WHERE data_id = ?");
    q.bind(1, siteId).bind(2, when).bind(3, dataId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::replaceInstrument(int newDataId, int oldDataId, double when)
{
    Guard g(m_lock);
    const auto fresh = tank(newDataId);
    const auto old = tank(oldDataId);
    // Comparing the station IDs keeps one station's tank data from being copied onto another
    // station's instrument.
    if (!fresh || !old || newDataId == oldDataId || fresh->stationId != old->stationId)
        return false;
    if (!execScript("SAVEPOINT replace_instrument;"))
        return false;
    // The new instrument takes over the tank's descriptive data and place; its own SIM card stays.
    SqlStatement n(m_db, "UPDATE tanks SET name = ?, material = ?, grade = ?, alarm_threshold = ?, remark = ?,"
                         " site_id = ?, moved_in = ? WHERE data_id = ?");
    // Example: with the old tank at site 1003 and the new one at site 0, the new one ends at 1003
    // and the old one at 0, both with moved_in set to when.
    n.bind(1, old->name).bind(2, old->material).bind(3, old->grade).bind(4, old->alarmThreshold).bind(5, old->remark);
    n.bind(6, old->siteId).bind(7, when).bind(8, newDataId);
    // The old instrument keeps its name and other data but leaves the site, so the site no longer
    // lists it.
    SqlStatement o(m_db, "UPDATE tanks SET site_id = 0, moved_in = ? WHERE data_id = ?");
    o.bind(1, when).bind(2, oldDataId);
    // Both statements are prepared before either runs; if the second fails, the rollback also
    // undoes the first.
    if (!n.exec() || !o.exec()) {
        execScript("ROLLBACK TO replace_instrument; RELEASE replace_instrument;");
        return false;
    }
    return execScript("RELEASE replace_instrument;");
}

// ---- instrument port ----

bool StationStore::addPacket(const QString &peer, const QByteArray &bytes, double time)
{
    Guard g(m_lock);
    // Raw packet bytes are stored with the sending address and the time the caller gives.
    SqlStatement q(m_db, "INSERT INTO instrument_packets(peer, bytes, time) VALUES(?,?,?)");
    q.bind(1, peer).bind(2, bytes).bind(3, time);
    return q.exec();
}

int StationStore::packetCount()
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT COUNT(*) FROM instrument_packets");
    return q.next() ? q.toInt(0) : 0;
}

InstrumentState StationStore::instrument(const QString &gpsId)
{
    Guard g(m_lock);
    // The GPS ID is set before the lookup, so a unit with no instruments row still gets a state
    // with that ID and default values, unlocked. This method never reports absence.
    InstrumentState s;
    s.gpsId = gpsId;
    SqlStatement q(m_db, "SELECT locked, last_code, full_range, empty_weight, sensitivity, total_range, zero_range"
                         " FROM instruments WHERE gps_id = ?");
    q.bind(1, gpsId);
    if (q.next()) {
        // locked is stored as an integer, and any nonzero value counts as locked.
        s.locked = q.toInt(0) != 0;
        s.lastCode = q.toText(1);
        s.fullRange = q.toText(2);
        s.emptyWeight = q.toText(3);
        s.sensitivity = q.toText(4);
        s.totalRange = q.toText(5);
        s.zeroRange = q.toText(6);
    }
    return s;
}

bool StationStore::putInstrument(const InstrumentState &s)
{
    Guard g(m_lock);
    // The whole state is written at once, so a caller changing one field must start from the state
    // instrument() returned.
    SqlStatement q(m_db, "INSERT OR REPLACE INTO instruments(gps_id, locked, last_code, full_range, empty_weight,"
                         " sensitivity, total_range, zero_range) VALUES(?,?,?,?,?,?,?,?)");
    q.bind(1, s.gpsId).bind(2, s.locked ? 1 : 0).bind(3, s.lastCode).bind(4, s.fullRange).bind(5, s.emptyWeight);
    q.bind(6, s.sensitivity).bind(7, s.totalRange).bind(8, s.zeroRange);
    return q.exec();
}

QList<QString> StationStore::stationGpsIds(const QString &stationPrefix)
{
    Guard g(m_lock);
    QList<QString> out;
    // Units match when the first prefix-length characters of their station ID equal the prefix;
    // with a 4-character prefix, substr takes characters 1 to 4. Unlike LIKE, no character in the
    // prefix acts as a wildcard, and an empty prefix matches every unit.
    SqlStatement q(m_db, "SELECT gps_id FROM gps_units WHERE substr(station_id, 1, ?) = ?");
    q.bind(1, int(stationPrefix.size())).bind(2, stationPrefix);
    while (q.next())
        out.append(q.toText(0));
    return out;
}

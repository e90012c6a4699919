// Alarms, the operation log, tank moves, weight samples and the statistics read from them.
#include "StationStore.h"

#include "SqlStatement.h"

#include "net/DayNumber.h"
#include <sqlite3.h>

STWarnMessageServer ToRecord(const AlarmRow &a)
{
    // The record starts value-initialized, so any field not set here is zero; text fields go
    // through SetText.
    STWarnMessageServer r{};
    r.recordId = a.recordNo;
    SetText(r.gpsId, a.gpsId);
    SetText(r.tankName, a.tankName);
    r.kind = a.kind;
    SetText(r.kindText, a.kindText);
    r.raisedAt = a.time;
    r.state = a.state;
    SetText(r.stationId, a.stationId);
    return r;
}

STOperationLogItem ToRecord(const OperationRow &o)
{
    // Only the user, text and time reach the log item; the row's type, station and GPS ID are not
    // carried.
    STOperationLogItem r{};
    SetText(r.userName, o.userName);
    SetText(r.userId, o.userId);
    SetText(r.operationText, o.text);
    r.time = o.time;
    return r;
}

STGetTankMoveData ToRecord(const TankMoveRow &m)
{
    STGetTankMoveData r{};
    SetText(r.tankNumber, m.tankName);
    SetText(r.gpsId, m.gpsId);
    SetText(r.siteName, m.siteName);
    // The move time is sent as text produced by FormatDayNumber rather than as a number.
    SetText(r.moveInDate, FormatDayNumber(m.time));
    return r;
}

STWeightSample ToRecord(const SampleRow &s)
{
    return STWeightSample{s.value, s.time};
}

STStatisticsOfConstruction ToRecord(const SiteAmountRow &a)
{
    STStatisticsOfConstruction r{};
    SetText(r.siteName, a.siteName);
    r.fill = a.fill;
    r.discharge = a.discharge;
    r.remaining = a.remaining;
    return r;
}

STStatisticsOfTank ToRecord(const TankAmountRow &a)
{
    STStatisticsOfTank r{};
    SetText(r.siteName, a.siteName);
    r.tankCount = a.tankCount;
    SetText(r.tankNumber, a.tankName);
    SetText(r.gpsNumber, a.gpsId);
    r.fill = a.fill;
    r.discharge = a.discharge;
    r.remaining = a.remaining;
    return r;
}

AlarmRow AlarmFromRecord(const STWarnMessageServer &r)
{
    // IDs are read with GetTrimmed and free text with GetText; the record number is not taken, as
    // addAlarm lets the database assign it.
    AlarmRow a;
    a.stationId = GetTrimmed(r.stationId);
    a.gpsId = GetTrimmed(r.gpsId);
    a.tankName = GetText(r.tankName);
    a.kind = r.kind;
    a.kindText = GetText(r.kindText);
    a.time = r.raisedAt;
    a.state = r.state;
    return a;
}

OperationRow OperationFromRecord(const STOperationLog &r)
{
    // The operation time is not read from the record.
    OperationRow o;
    o.type = r.operationType;
    o.stationId = GetTrimmed(r.stationId);
    o.userName = GetTrimmed(r.userName);
    o.userId = GetTrimmed(r.userId);
    o.text = GetText(r.operationText);
    o.gpsId = GetTrimmed(r.gpsId);
    return o;
}

TankMoveRow TankMoveFromRecord(const STTankMoveLog &r)
{
    // As with operations, the move time is not read from the record.
    TankMoveRow m;
    m.tankName = GetTrimmed(r.tankName);
    m.gpsId = GetTrimmed(r.gpsId);
    m.siteName = GetTrimmed(r.siteName);
    m.stationId = GetTrimmed(r.stationId);
    return m;
}

// ---- alarms, operations, moves ----

int StationStore::addAlarm(const AlarmRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO alarms(station_id, gps_id, tank_name, kind, kind_text, time, state)"
                         " VALUES(?,?,?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.gpsId).bind(3, r.tankName).bind(4, r.kind).bind(5, r.kindText).bind(6, r.time);
    q.bind(7, r.state);
    // record_no is the table's INTEGER PRIMARY KEY and so its rowid, which makes the last insert
    // rowid the new record number; -1 on failure.
    return q.exec() ? int(sqlite3_last_insert_rowid(m_db)) : -1;
}

QList<AlarmRow> StationStore::alarms(const QString &stationId, double begin, double end)
{
    Guard g(m_lock);
    QList<AlarmRow> out;
    // Both ends of the range are inclusive; rows of equal time keep insertion order through
    // record_no.
    SqlStatement q(m_db, "SELECT record_no, gps_id, tank_name, kind, kind_text, time, state, station_id FROM alarms"
                         " WHERE station_id = ? AND time >= ? AND time <= ? ORDER BY time, record_no");
    q.bind(1, stationId).bind(2, begin).bind(3, end);
    while (q.next())
        out.append(
            {q.toInt(0), q.toText(1), q.toText(2), q.toInt(3), q.toText(4), q.toDouble(5), q.toInt(6), q.toText(7)});
    return out;
}

int StationStore::deleteAlarms(const QString &stationId, double begin, double end)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "DELETE FROM alarms WHERE station_id = ? AND time >= ? AND time <= ?");
    q.bind(1, stationId).bind(2, begin).bind(3, end);
    // Returns the number of rows removed, and 0 also when the delete fails.
    return q.exec() ? sqlite3_changes(m_db) : 0;
}

bool StationStore::addOperation(const OperationRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO operation_log(station_id, type, user_name, user_id, text, gps_id, time)"
                         " VALUES(?,?,?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.type).bind(3, r.userName).bind(4, r.userId).bind(5, r.text).bind(6, r.gpsId);
    q.bind(7, r.time);
    return q.exec();
}

QList<OperationRow> StationStore::operations(const QString &stationId, int limit)
{
    Guard g(m_lock);
    QList<OperationRow> out;
    // Newest first, at most limit rows; id breaks ties between entries of the same time.
    SqlStatement q(m_db, "SELECT type, station_id, user_name, user_id, text, gps_id, time FROM operation_log"
                         " WHERE station_id = ? ORDER BY time DESC, id DESC LIMIT ?");
    q.bind(1, stationId).bind(2, limit);
    while (q.next())
        out.append({q.toInt(0), q.toText(1), q.toText(2), q.toText(3), q.toText(4), q.toText(5), q.toDouble(6)});
    return out;
}

bool StationStore::addTankMove(const TankMoveRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO tank_moves(station_id, tank_name, gps_id, site_name, time) VALUES(?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.tankName).bind(3, r.gpsId).bind(4, r.siteName).bind(5, r.time);
    return q.exec();
}

QList<TankMoveRow> StationStore::tankMoves(const QString &stationId, const QString &gpsId, double begin, double end)
{
    Guard g(m_lock);
    QList<TankMoveRow> out;
    // One unit's moves within the station, inclusive range, oldest first.
    SqlStatement q(m_db, "SELECT tank_name, gps_id, site_name, station_id, time FROM tank_moves"
                         " WHERE station_id = ? AND gps_id = ? AND time >= ? AND time <= ? ORDER BY time, id");
    q.bind(1, stationId).bind(2, gpsId).bind(3, begin).bind(4, end);
    while (q.next())
        out.append({q.toText(0), q.toText(1), q.toText(2), q.toText(3), q.toDouble(4)});
    return out;
}

// ---- weights and statistics ----

bool StationStore::addReading(const QString &gpsId, double time, int weight)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO weight_samples(gps_id, time, weight) VALUES(?,?,?)");
    q.bind(1, gpsId).bind(2, time).bind(3, weight);
    return q.exec();
}

bool StationStore::addChange(const QString &gpsId, double time, int amount)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO weight_changes(gps_id, time, amount) VALUES(?,?,?)");
    q.bind(1, gpsId).bind(2, time).bind(3, amount);
    return q.exec();
}

QList<SampleRow> StationStore::readings(const QString &stationId, const QString &gpsId, double begin, double end,
                                        int capacity)
{
    return thinnedSamples("weight_samples", "weight", stationId, gpsId, begin, end, capacity);
}

QList<SampleRow> StationStore::changes(const QString &stationId, const QString &gpsId, double begin, double end,
                                       int capacity)
{
    return thinnedSamples("weight_changes", "amount", stationId, gpsId, begin, end, capacity);
}

// At most capacity samples spread evenly over the range, so a long range still fills the chart from end to
// end. The rows are walked in bounded chunks, the lock taken per chunk, and only the chosen ones are kept.
QList<SampleRow> StationStore::thinnedSamples(const char *table, const char *column, const QString &stationId,
                                              const QString &gpsId, double begin, double end, int capacity)
{
    QList<SampleRow> out;
    // A capacity below 1 or an inverted range, including a NaN bound that fails the comparison,
    // returns nothing.
    if (capacity < 1 || !(begin <= end))
        return out;
    qint64 total = 0;
    {
        Guard g(m_lock);
        // The range is narrowed to the unit's own samples first; a range of any width costs the same.
        const QByteArray sql = QByteArray("SELECT COUNT(*), MIN(s.time), MAX(s.time) FROM ") + table +
                               " s JOIN gps_units u ON u.gps_id = s.gps_id"
                               " WHERE u.station_id = ? AND s.gps_id = ? AND s.time >= ? AND s.time <= ?";
        SqlStatement q(m_db, sql.constData());
        q.bind(1, stationId).bind(2, gpsId).bind(3, begin).bind(4, end);
        // begin and end are replaced by the first and last sample times found, so the chunk walk
        // below starts at the unit's first sample.
        if (!q.next() || q.toInt64(0) == 0)
            return out;
        total = q.toInt64(0);
        begin = q.toDouble(1);
        end = q.toDouble(2);
    }
    // Maps the i-th kept sample to the row index to keep: every row when they all fit, the last
    // row for a capacity of one, otherwise indices rounded evenly over 0..total-1 so the first and
    // last rows are both kept. With total 10 and capacity 4: 0, 3, 6, 9.
    const auto wanted = [total, capacity](qint64 i) -> qint64 {
        if (total <= capacity)
            return i;
        if (capacity == 1)
            return total - 1;
        return qint64(double(i) * double(total - 1) / double(capacity - 1) + 0.5);
    };
    const qint64 keep = qMin<qint64>(total, capacity);
    out.reserve(keep);
    constexpr int kChunk = 512;
    qint64 index = 0;
    // Keyset paging: the cursor is the last row's (time, rowid), starting at the first sample time
    // with rowid -1, so each chunk resumes right after the previous one without OFFSET.
    double lastTime = begin;
    qint64 lastRow = -1;
    const QByteArray chunkSql = QByteArray("SELECT s.") + column + ", s.time, s.rowid FROM " + table +
                                " s WHERE s.gps_id = ? AND s.time <= ? AND (s.time > ? OR (s.time = ? AND s.rowid > ?))"
                                " ORDER BY s.time, s.rowid LIMIT ?";
    bool more = true;
    while (more && out.size() < keep) {
        Guard g(m_lock);
        // The statement is prepared anew for each chunk, so nothing is held between chunks.
        SqlStatement q(m_db, chunkSql.constData());
        q.bind(1, gpsId).bind(2, end).bind(3, lastTime).bind(4, lastTime).bind(5, lastRow).bind(6, kChunk);
        int rows = 0;
        while (q.next()) {
            ++rows;
            lastTime = q.toDouble(1);
            lastRow = q.toInt64(2);
            // index counts every row walked; a row is kept only when its index equals the next
            // wanted one.
            if (out.size() < keep && index == wanted(out.size()))
                out.append({q.toInt(0), lastTime});
            ++index;
        }
        // A short chunk means the rows up to end are exhausted.
        more = rows == kChunk;
    }
    return out;
}

namespace {

// Every figure of the statistics comes from the weight readings, the same ones the tank's curve draws:
// a reading's change is its weight less the unit's reading before it (the last one before the range for
// the first in it); a rise is a fill, a fall a discharge. Readings below zero are an instrument's fault
// states, not weights, and are left out. ?1 station, ?2 begin, ?3 end (excluded).
const char *const kReadingChanges =
    "WITH r AS ("
    " SELECT w.gps_id, w.time, w.weight, w.rowid AS rid FROM tanks t JOIN weight_samples w ON w.gps_id = t.gps_id"
    "  WHERE t.station_id = ?1 AND w.weight >= 0 AND w.time >= ?2 AND w.time < ?3"
    " UNION ALL"
    " SELECT p.gps_id, p.time, p.weight, p.rowid FROM tanks t JOIN weight_samples p ON p.rowid ="
    "  (SELECT q.rowid FROM weight_samples q WHERE q.gps_id = t.gps_id AND q.weight >= 0 AND q.time < ?2"
    "   ORDER BY q.time DESC, q.rowid DESC LIMIT 1)"
    "  WHERE t.station_id = ?1),"
    " d AS (SELECT gps_id, time, weight - LAG(weight) OVER (PARTITION BY gps_id ORDER BY time, rid) AS diff FROM r)";
// Sums rises and falls separately, discharge staying negative, and skips the row before begin and
// any unit's first reading, whose LAG is NULL. A unit read at 100 before begin, then 150 and 120,
// gives fill 50 and discharge -30.
const char *const kSums =
    " COALESCE(SUM(CASE WHEN diff > 0 THEN diff END), 0), COALESCE(SUM(CASE WHEN diff < 0 THEN diff END), 0)"
    " FROM d WHERE time >= ?2 AND diff IS NOT NULL";

} // namespace

QList<std::pair<qint64, qint64>> StationStore::slotAmounts(const QString &stationId, double begin, double end,
                                                           int slotsPerDay, int slotCount)
{
    Guard g(m_lock);
    // One pair per slot, zero for slots with no change; a negative slotCount gives an empty list.
    QList<std::pair<qint64, qint64>> out(qMax(slotCount, 0), {0, 0});
    const QByteArray sql =
        QByteArray(kReadingChanges) + " SELECT CAST((time - ?2) * ?4 AS INTEGER) AS slot," + kSums + " GROUP BY slot";
    SqlStatement q(m_db, sql.constData());
    q.bind(1, stationId).bind(2, begin).bind(3, end).bind(4, slotsPerDay);
    while (q.next()) {
        const qint64 slot = q.toInt64(0);
        if (slot >= 0 && slot < slotCount)
            out[slot] = {q.toInt64(1), q.toInt64(2)};
    }
    return out;
}

std::map<QString, std::pair<qint64, qint64>> StationStore::tankReadingAmounts(const QString &stationId, double begin,
                                                                              double end)
{
    Guard g(m_lock);
    std::map<QString, std::pair<qint64, qint64>> out;
    // The same changes grouped per GPS unit; a unit with no change in the range gets no entry.
    const QByteArray sql = QByteArray(kReadingChanges) + " SELECT gps_id," + kSums + " GROUP BY gps_id";
    SqlStatement q(m_db, sql.constData());
    q.bind(1, stationId).bind(2, begin).bind(3, end);
    while (q.next())
        out[q.toText(0)] = {q.toInt64(1), q.toInt64(2)};
    return out;
}

int StationStore::remaining(const QString &stationId)
{
    Guard g(m_lock);
    // weight is stored as text; each unit's value is cast to an integer and held at zero or above,
    // so fault readings below zero do not lower the total. Only units bound to a tank of the
    // station count.
    SqlStatement q(m_db, "SELECT COALESCE(SUM(MAX(CAST(u.weight AS INTEGER), 0)), 0) FROM tanks t"
                         " JOIN gps_units u ON u.gps_id = t.gps_id WHERE t.station_id = ?");
    q.bind(1, stationId);
    return q.next() ? int(q.toInt64(0)) : 0;
}

// One row per site, then "未分配工地" for the tanks of no site when there are any, so that the list's
// total covers every tank of the station; each row the sum of its tanks' rows of the tank list.
QList<SiteAmountRow> StationStore::siteAmounts(const QString &stationId, double begin, double end)
{
    QList<SiteAmountRow> out;
    // tankAmounts gives a head row per group, with siteName set, followed by that group's tank
    // rows, whose siteName is empty; each head opens a new output row and the tank rows after it
    // add into it.
    for (const TankAmountRow &r : tankAmounts(stationId, begin, end)) {
        if (!r.siteName.isEmpty()) {
            out.append({r.siteName, 0, 0, 0});
            continue;
        }
        // A tank row before any head has no row to add into and is skipped.
        if (out.isEmpty())
            continue;
        out.last().fill += r.fill;
        out.last().discharge += r.discharge;
        out.last().remaining += r.remaining;
    }
    return out;
}

QList<TankAmountRow> StationStore::tankAmounts(const QString &stationId, double begin, double end)
{
    Guard g(m_lock);
    QList<TankAmountRow> out;
    // Called with the lock already held; the recursive mutex lets tankReadingAmounts and sites
    // take it again.
    const auto amounts = tankReadingAmounts(stationId, begin, end);
    QList<SiteRow> groups = sites(stationId);
    SiteRow unassigned;
    unassigned.siteId = 0;
    unassigned.name = QStringLiteral("未分配工地");
    // A last group with site ID 0 collects the unassigned tanks.
    groups.append(unassigned);
    // A tank whose site is gone counts as unassigned, as the client's tree shows it.
    SqlStatement q(m_db,
                   "SELECT t.name, t.gps_id,"
                   " COALESCE((SELECT MAX(CAST(u.weight AS INTEGER), 0) FROM gps_units u WHERE u.gps_id = t.gps_id), 0)"
                   " FROM tanks t WHERE t.station_id = ?2 AND (t.site_id = ?1 OR (?1 = 0 AND NOT EXISTS"
                   "  (SELECT 1 FROM sites s WHERE s.site_id = t.site_id AND s.station_id = ?2)))"
                   " ORDER BY t.gps_id");
    for (const SiteRow &site : groups) {
        QList<TankAmountRow> rows;
        // One prepared query serves every group; reset() clears its bindings, so both parameters
        // are bound again each time.
        q.reset();
        q.bind(1, site.siteId).bind(2, stationId);
        while (q.next()) {
            TankAmountRow r;
            r.tankName = q.toText(0);
            r.gpsId = q.toText(1);
            const auto found = amounts.find(r.gpsId);
            if (found != amounts.end()) {
                // A tank with no change in the range keeps fill and discharge at 0.
                r.fill = int(found->second.first);
                r.discharge = int(found->second.second);
            }
            // remaining is the unit's current weight, held at zero or above, not a figure of the
            // range; a tank whose unit has no row gets 0.
            r.remaining = int(q.toInt64(2));
            rows.append(r);
        }
        // The unassigned group is left out when it holds no tank, but a real site always gets its
        // head row, with a count of 0 when empty.
        if (site.siteId == 0 && rows.isEmpty())
            continue;
        TankAmountRow head;
        head.siteName = site.name;
        head.tankCount = int(rows.size());
        out.append(head);
        out.append(rows);
    }
    return out;
}

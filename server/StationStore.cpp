#include "StationStore.h"

#include "SqlStatement.h"
#include "platform/Log.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using Guard = std::lock_guard<std::recursive_mutex>;

static const char *const kSchema = R"SQL(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS stations(
  station_id TEXT PRIMARY KEY, record_no INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL DEFAULT '',
  manager TEXT NOT NULL DEFAULT '', hidden BLOB, phone TEXT NOT NULL DEFAULT '', city TEXT NOT NULL DEFAULT '',
  operator_id TEXT NOT NULL DEFAULT '', operator_name TEXT NOT NULL DEFAULT '',
  operator_phone TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS roles(
  record_no INTEGER PRIMARY KEY, station_id TEXT NOT NULL, role_no INTEGER NOT NULL, name TEXT NOT NULL,
  permissions TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '', UNIQUE(station_id, role_no));
CREATE TABLE IF NOT EXISTS users(
  data_id INTEGER PRIMARY KEY, station_id TEXT NOT NULL, user_id TEXT NOT NULL, user_name TEXT NOT NULL,
  password TEXT NOT NULL, role_no INTEGER NOT NULL, phone TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sessions(
  login_no INTEGER PRIMARY KEY, station_id TEXT NOT NULL, user_name TEXT NOT NULL, peer TEXT NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sites(
  data_id INTEGER PRIMARY KEY, station_id TEXT NOT NULL, site_id INTEGER UNIQUE, name TEXT NOT NULL,
  manager TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '',
  created REAL NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS gps_units(
  gps_id TEXT PRIMARY KEY, station_id TEXT NOT NULL, weight TEXT NOT NULL DEFAULT '0',
  voltage INTEGER NOT NULL DEFAULT 0, lng TEXT NOT NULL DEFAULT '', lat TEXT NOT NULL DEFAULT '',
  data_time REAL NOT NULL DEFAULT 0, status REAL NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tanks(
  data_id INTEGER PRIMARY KEY, station_id TEXT NOT NULL, gps_id TEXT NOT NULL UNIQUE, name TEXT NOT NULL DEFAULT '',
  carried36 INTEGER NOT NULL DEFAULT 0, service_state INTEGER NOT NULL DEFAULT 1,
  first_power REAL NOT NULL DEFAULT 0, expiry REAL NOT NULL DEFAULT 0, icon TEXT NOT NULL DEFAULT '',
  site_id INTEGER NOT NULL DEFAULT 0, carried84 TEXT NOT NULL DEFAULT '', material TEXT NOT NULL DEFAULT '',
  grade TEXT NOT NULL DEFAULT '', sim TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '',
  alarm_threshold INTEGER NOT NULL DEFAULT 0, moved_in REAL NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS alarms(
  record_no INTEGER PRIMARY KEY, station_id TEXT NOT NULL, gps_id TEXT NOT NULL, tank_name TEXT NOT NULL,
  kind INTEGER NOT NULL, kind_text TEXT NOT NULL, time REAL NOT NULL, state INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS operation_log(
  id INTEGER PRIMARY KEY, station_id TEXT NOT NULL, type INTEGER NOT NULL, user_name TEXT NOT NULL,
  user_id TEXT NOT NULL, text TEXT NOT NULL, gps_id TEXT NOT NULL, time REAL NOT NULL);
CREATE TABLE IF NOT EXISTS tank_moves(
  id INTEGER PRIMARY KEY, station_id TEXT NOT NULL, tank_name TEXT NOT NULL, gps_id TEXT NOT NULL,
  site_name TEXT NOT NULL, time REAL NOT NULL);
CREATE TABLE IF NOT EXISTS weight_samples(gps_id TEXT NOT NULL, time REAL NOT NULL, weight INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS weight_samples_by_gps ON weight_samples(gps_id, time);
CREATE TABLE IF NOT EXISTS weight_changes(gps_id TEXT NOT NULL, time REAL NOT NULL, amount INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS weight_changes_by_gps ON weight_changes(gps_id, time);
CREATE INDEX IF NOT EXISTS weight_changes_by_time ON weight_changes(time);
CREATE TABLE IF NOT EXISTS instrument_packets(id INTEGER PRIMARY KEY, peer TEXT NOT NULL, bytes BLOB NOT NULL,
  time REAL NOT NULL);
CREATE TABLE IF NOT EXISTS instruments(gps_id TEXT PRIMARY KEY, locked INTEGER NOT NULL DEFAULT 0,
  last_code TEXT NOT NULL DEFAULT '', full_range TEXT NOT NULL DEFAULT '', empty_weight TEXT NOT NULL DEFAULT '',
  sensitivity TEXT NOT NULL DEFAULT '', total_range TEXT NOT NULL DEFAULT '', zero_range TEXT NOT NULL DEFAULT '');
)SQL";

StationStore::~StationStore()
{
    close();
}

bool StationStore::open(const QString &path)
{
    Guard g(m_lock);
    close();
    // Passwords are stored retrievably (the user list returns them), so the file is the owner's alone from
    // its first byte on; a file left by an earlier build is narrowed as well.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return false;
    else
        ::chmod(native.constData(), 0600);
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        Log(QStringLiteral("cannot open database %1").arg(path), LogServerIoError);
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    if (!execScript(kSchema)) {
        close();
        return false;
    }
    // Databases written by earlier builds gave the material grade column (the one after material) another
    // name; it is renamed in place, so their grades stay.
    QString gradeColumn;
    {
        SqlStatement q(m_db, "SELECT t.name FROM pragma_table_info('tanks') t JOIN pragma_table_info('tanks') m"
                             " ON m.name = 'material' AND t.cid = m.cid + 1"
                             " WHERE NOT EXISTS (SELECT 1 FROM pragma_table_info('tanks') WHERE name = 'grade')");
        if (q.next())
            gradeColumn = q.toText(0);
    }
    if (!gradeColumn.isEmpty()) {
        QString quoted = gradeColumn;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        const QByteArray sql = "ALTER TABLE tanks RENAME COLUMN \"" + quoted.toUtf8() + "\" TO grade;";
        if (!execScript(sql.constData())) {
            close();
            return false;
        }
    }
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side))
            QFile::setPermissions(side, QFile::ReadOwner | QFile::WriteOwner);
    }
    execScript("DELETE FROM sessions;");
    return true;
}

void StationStore::close()
{
    Guard g(m_lock);
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool StationStore::execScript(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        Log(QStringLiteral("SQL script failed: %1").arg(QString::fromUtf8(err ? err : "")), LogServerIoError);
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool StationStore::isEmpty()
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT COUNT(*) FROM stations");
    return q.next() && q.toInt(0) == 0;
}

bool StationStore::beginBatch()
{
    m_lock.lock();
    return execScript("BEGIN IMMEDIATE;");
}

bool StationStore::commitBatch()
{
    const bool ok = execScript("COMMIT;");
    m_lock.unlock();
    return ok;
}

// ---- stations and roles ----

bool StationStore::putStation(const StationRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT OR REPLACE INTO stations(station_id, record_no, name, manager, hidden, phone, city,"
                         " operator_id, operator_name, operator_phone, remark) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.recordNo).bind(3, r.name).bind(4, r.manager).bind(5, r.hidden).bind(6, r.phone);
    q.bind(7, r.city).bind(8, r.operatorId).bind(9, r.operatorName).bind(10, r.operatorPhone).bind(11, r.remark);
    return q.exec();
}

std::optional<StationRow> StationStore::station(const QString &stationId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT station_id, record_no, name, manager, hidden, phone, city, operator_id, operator_name,"
                         " operator_phone, remark FROM stations WHERE station_id = ?");
    q.bind(1, stationId);
    if (!q.next())
        return std::nullopt;
    StationRow r;
    r.stationId = q.toText(0);
    r.recordNo = q.toInt(1);
    r.name = q.toText(2);
    r.manager = q.toText(3);
    r.hidden = q.toBlob(4);
    r.phone = q.toText(5);
    r.city = q.toText(6);
    r.operatorId = q.toText(7);
    r.operatorName = q.toText(8);
    r.operatorPhone = q.toText(9);
    r.remark = q.toText(10);
    return r;
}

bool StationStore::updateStation(const StationRow &r)
{
    Guard g(m_lock);
    // The operator fields belong to the operator, not to the station's users.
    SqlStatement q(m_db, "UPDATE stations SET name = ?, manager = ?, hidden = ?, phone = ?, city = ?, remark = ?"
                         " WHERE station_id = ?");
    q.bind(1, r.name).bind(2, r.manager).bind(3, r.hidden).bind(4, r.phone).bind(5, r.city).bind(6, r.remark);
    q.bind(7, r.stationId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

QList<RoleRow> StationStore::roles(const QString &stationId)
{
    Guard g(m_lock);
    QList<RoleRow> out;
    SqlStatement q(m_db, "SELECT record_no, station_id, role_no, name, permissions, remark FROM roles"
                         " WHERE station_id = ? ORDER BY role_no");
    q.bind(1, stationId);
    while (q.next())
        out.append({q.toInt(0), q.toText(1), q.toInt(2), q.toText(3), q.toText(4), q.toText(5)});
    return out;
}

std::optional<RoleRow> StationStore::role(const QString &stationId, int roleNo)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT record_no, station_id, role_no, name, permissions, remark FROM roles"
                         " WHERE station_id = ? AND role_no = ?");
    q.bind(1, stationId).bind(2, roleNo);
    if (!q.next())
        return std::nullopt;
    return RoleRow{q.toInt(0), q.toText(1), q.toInt(2), q.toText(3), q.toText(4), q.toText(5)};
}

bool StationStore::putRole(const RoleRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO roles(station_id, role_no, name, permissions, remark) VALUES(?,?,?,?,?)"
                         " ON CONFLICT(station_id, role_no) DO UPDATE SET name = excluded.name,"
                         " permissions = excluded.permissions, remark = excluded.remark");
    q.bind(1, r.stationId).bind(2, r.roleNo).bind(3, r.name).bind(4, r.permissions).bind(5, r.remark);
    return q.exec();
}

// ---- users ----

static UserRow readUser(const SqlStatement &q)
{
    UserRow r;
    r.dataId = q.toInt(0);
    r.stationId = q.toText(1);
    r.userId = q.toText(2);
    r.userName = q.toText(3);
    r.password = q.toText(4);
    r.roleNo = q.toInt(5);
    r.phone = q.toText(6);
    r.remark = q.toText(7);
    return r;
}

#define USER_COLUMNS "data_id, station_id, user_id, user_name, password, role_no, phone, remark"

QList<UserRow> StationStore::users(const QString &stationId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " USER_COLUMNS " FROM users WHERE station_id = ? ORDER BY data_id");
    q.bind(1, stationId);
    return q.rows(readUser);
}

std::optional<UserRow> StationStore::user(int dataId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " USER_COLUMNS " FROM users WHERE data_id = ?");
    q.bind(1, dataId);
    return q.row(readUser);
}

std::optional<UserRow> StationStore::findLogin(const QString &stationId, const QString &userName)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " USER_COLUMNS " FROM users WHERE station_id = ? AND user_name = ?");
    q.bind(1, stationId).bind(2, userName);
    return q.row(readUser);
}

int StationStore::addUser(const UserRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO users(station_id, user_id, user_name, password, role_no, phone, remark)"
                         " VALUES(?,?,?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.userId).bind(3, r.userName).bind(4, r.password).bind(5, r.roleNo);
    q.bind(6, r.phone).bind(7, r.remark);
    return q.exec() ? int(sqlite3_last_insert_rowid(m_db)) : -1;
}

bool StationStore::updateUser(const UserRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "UPDATE users SET user_id = ?, user_name = ?, password = ?, role_no = ?, phone = ?, remark = ?"
                         " WHERE data_id = ? AND station_id = ?");
    q.bind(1, r.userId).bind(2, r.userName).bind(3, r.password).bind(4, r.roleNo).bind(5, r.phone).bind(6, r.remark);
    q.bind(7, r.dataId).bind(8, r.stationId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::deleteUser(int dataId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "DELETE FROM users WHERE data_id = ?");
    q.bind(1, dataId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

// ---- sites ----

static SiteRow readSite(const SqlStatement &q)
{
    SiteRow r;
    r.dataId = q.toInt(0);
    r.stationId = q.toText(1);
    r.siteId = q.toInt(2);
    r.name = q.toText(3);
    r.manager = q.toText(4);
    r.phone = q.toText(5);
    r.remark = q.toText(6);
    r.created = q.toDouble(7);
    return r;
}

#define SITE_COLUMNS "data_id, station_id, site_id, name, manager, phone, remark, created"

QList<SiteRow> StationStore::sites(const QString &stationId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " SITE_COLUMNS " FROM sites WHERE station_id = ? ORDER BY data_id");
    q.bind(1, stationId);
    return q.rows(readSite);
}

std::optional<SiteRow> StationStore::siteByDataId(int dataId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " SITE_COLUMNS " FROM sites WHERE data_id = ?");
    q.bind(1, dataId);
    return q.row(readSite);
}

std::optional<SiteRow> StationStore::siteBySiteId(int siteId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT " SITE_COLUMNS " FROM sites WHERE site_id = ?");
    q.bind(1, siteId);
    return q.row(readSite);
}

int StationStore::addSite(SiteRow r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO sites(station_id, name, manager, phone, remark, created) VALUES(?,?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.name).bind(3, r.manager).bind(4, r.phone).bind(5, r.remark).bind(6, r.created);
    if (!q.exec())
        return -1;
    const qint64 dataId = sqlite3_last_insert_rowid(m_db);
    // Site IDs are a separate number space from the record keys, so a client mixing them up is caught.
    SqlStatement u(m_db, "UPDATE sites SET site_id = data_id + 1000 WHERE data_id = ?");
    u.bind(1, dataId);
    return u.exec() ? int(dataId + 1000) : -1;
}

bool StationStore::updateSite(const SiteRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "UPDATE sites SET name = ?, manager = ?, phone = ?, remark = ?, created = ?"
                         " WHERE data_id = ? AND station_id = ?");
    q.bind(1, r.name).bind(2, r.manager).bind(3, r.phone).bind(4, r.remark).bind(5, r.created).bind(6, r.dataId);
    q.bind(7, r.stationId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::deleteSite(int dataId)
{
    Guard g(m_lock);
    const auto site = siteByDataId(dataId);
    if (!site)
        return false;
    if (!execScript("SAVEPOINT del_site;"))
        return false;
    SqlStatement t(m_db, "UPDATE tanks SET site_id = 0 WHERE site_id = ?");
    t.bind(1, site->siteId);
    SqlStatement d(m_db, "DELETE FROM sites WHERE data_id = ?");
    d.bind(1, dataId);
    if (!t.exec() || !d.exec()) {
        execScript("ROLLBACK TO del_site; RELEASE del_site;");
        return false;
    }
    return execScript("RELEASE del_site;");
}

// ---- GPS units and tanks ----

static GpsRow readGps(const SqlStatement &q)
{
    GpsRow r;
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
    return q.next() ? q.toInt(0) : 0;
}

static TankRow readTank(const SqlStatement &q)
{
    TankRow r;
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
    SqlStatement q(m_db, "UPDATE tanks SET name = ?, material = ?, grade = ?, alarm_threshold = ?, remark = ?, sim = ?"
                         " WHERE data_id = ?");
    q.bind(1, r.name).bind(2, r.material).bind(3, r.grade).bind(4, r.alarmThreshold).bind(5, r.remark).bind(6, r.sim);
    q.bind(7, r.dataId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::moveTank(int dataId, int siteId, double when)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "UPDATE tanks SET site_id = ?, moved_in = ? WHERE data_id = ?");
    q.bind(1, siteId).bind(2, when).bind(3, dataId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::replaceInstrument(int newDataId, int oldDataId, double when)
{
    Guard g(m_lock);
    const auto fresh = tank(newDataId);
    const auto old = tank(oldDataId);
    if (!fresh || !old || newDataId == oldDataId || fresh->stationId != old->stationId)
        return false;
    if (!execScript("SAVEPOINT replace_instrument;"))
        return false;
    // The new instrument takes over the tank's descriptive data and place; its own SIM card stays.
    SqlStatement n(m_db, "UPDATE tanks SET name = ?, material = ?, grade = ?, alarm_threshold = ?, remark = ?,"
                         " site_id = ?, moved_in = ? WHERE data_id = ?");
    n.bind(1, old->name).bind(2, old->material).bind(3, old->grade).bind(4, old->alarmThreshold).bind(5, old->remark);
    n.bind(6, old->siteId).bind(7, when).bind(8, newDataId);
    SqlStatement o(m_db, "UPDATE tanks SET site_id = 0, moved_in = ? WHERE data_id = ?");
    o.bind(1, when).bind(2, oldDataId);
    if (!n.exec() || !o.exec()) {
        execScript("ROLLBACK TO replace_instrument; RELEASE replace_instrument;");
        return false;
    }
    return execScript("RELEASE replace_instrument;");
}

// ---- alarms, operations, moves ----

int StationStore::addAlarm(const AlarmRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO alarms(station_id, gps_id, tank_name, kind, kind_text, time, state)"
                         " VALUES(?,?,?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.gpsId).bind(3, r.tankName).bind(4, r.kind).bind(5, r.kindText).bind(6, r.time);
    q.bind(7, r.state);
    return q.exec() ? int(sqlite3_last_insert_rowid(m_db)) : -1;
}

QList<AlarmRow> StationStore::alarms(const QString &stationId, double begin, double end)
{
    Guard g(m_lock);
    QList<AlarmRow> out;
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
        if (!q.next() || q.toInt64(0) == 0)
            return out;
        total = q.toInt64(0);
        begin = q.toDouble(1);
        end = q.toDouble(2);
    }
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
    double lastTime = begin;
    qint64 lastRow = -1;
    const QByteArray chunkSql = QByteArray("SELECT s.") + column + ", s.time, s.rowid FROM " + table +
                                " s WHERE s.gps_id = ? AND s.time <= ? AND (s.time > ? OR (s.time = ? AND s.rowid > ?))"
                                " ORDER BY s.time, s.rowid LIMIT ?";
    bool more = true;
    while (more && out.size() < keep) {
        Guard g(m_lock);
        SqlStatement q(m_db, chunkSql.constData());
        q.bind(1, gpsId).bind(2, end).bind(3, lastTime).bind(4, lastTime).bind(5, lastRow).bind(6, kChunk);
        int rows = 0;
        while (q.next()) {
            ++rows;
            lastTime = q.toDouble(1);
            lastRow = q.toInt64(2);
            if (out.size() < keep && index == wanted(out.size()))
                out.append({q.toInt(0), lastTime});
            ++index;
        }
        more = rows == kChunk;
    }
    return out;
}

std::pair<qint64, qint64> StationStore::amounts(const QString &stationId, double begin, double end)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT COALESCE(SUM(CASE WHEN c.amount > 0 THEN c.amount END), 0),"
                         " COALESCE(SUM(CASE WHEN c.amount <= 0 THEN c.amount END), 0)"
                         " FROM weight_changes c JOIN tanks t ON t.gps_id = c.gps_id"
                         " WHERE t.station_id = ? AND c.time >= ? AND c.time < ?");
    q.bind(1, stationId).bind(2, begin).bind(3, end);
    if (!q.next())
        return {0, 0};
    return {q.toInt64(0), q.toInt64(1)};
}

QList<std::pair<qint64, qint64>> StationStore::hourlyAmounts(const QString &stationId, double dayStart)
{
    Guard g(m_lock);
    QList<std::pair<qint64, qint64>> out(25, {0, 0});
    SqlStatement q(m_db, "SELECT CAST((c.time - ?) * 24 AS INTEGER) AS slot,"
                         " COALESCE(SUM(CASE WHEN c.amount > 0 THEN c.amount END), 0),"
                         " COALESCE(SUM(CASE WHEN c.amount <= 0 THEN c.amount END), 0)"
                         " FROM weight_changes c JOIN tanks t ON t.gps_id = c.gps_id"
                         " WHERE t.station_id = ? AND c.time >= ? AND c.time < ? GROUP BY slot");
    q.bind(1, dayStart).bind(2, stationId).bind(3, dayStart).bind(4, dayStart + 1.0);
    while (q.next()) {
        const int slot = q.toInt(0);
        if (slot >= 0 && slot < 25)
            out[slot] = {q.toInt64(1), q.toInt64(2)};
    }
    return out;
}

int StationStore::remaining(const QString &stationId)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT COALESCE(SUM(MAX(CAST(u.weight AS INTEGER), 0)), 0) FROM tanks t"
                         " JOIN gps_units u ON u.gps_id = t.gps_id WHERE t.station_id = ?");
    q.bind(1, stationId);
    return q.next() ? int(q.toInt64(0)) : 0;
}

QList<SiteAmountRow> StationStore::siteAmounts(const QString &stationId, double begin, double end)
{
    Guard g(m_lock);
    QList<SiteAmountRow> out;
    SqlStatement q(m_db, "SELECT s.name,"
                         " (SELECT COALESCE(SUM(c.amount), 0) FROM weight_changes c JOIN tanks t ON t.gps_id = c.gps_id"
                         "   WHERE t.site_id = s.site_id AND c.amount > 0 AND c.time >= ?2 AND c.time < ?3),"
                         " (SELECT COALESCE(SUM(c.amount), 0) FROM weight_changes c JOIN tanks t ON t.gps_id = c.gps_id"
                         "   WHERE t.site_id = s.site_id AND c.amount <= 0 AND c.time >= ?2 AND c.time < ?3),"
                         " (SELECT COALESCE(SUM(MAX(CAST(u.weight AS INTEGER), 0)), 0) FROM tanks t"
                         "   JOIN gps_units u ON u.gps_id = t.gps_id WHERE t.site_id = s.site_id)"
                         " FROM sites s WHERE s.station_id = ?1 ORDER BY s.data_id");
    q.bind(1, stationId).bind(2, begin).bind(3, end);
    while (q.next())
        out.append({q.toText(0), int(q.toInt64(1)), int(q.toInt64(2)), int(q.toInt64(3))});
    return out;
}

QList<TankAmountRow> StationStore::tankAmounts(const QString &stationId, double begin, double end)
{
    Guard g(m_lock);
    QList<TankAmountRow> out;
    const QList<SiteRow> allSites = sites(stationId);
    SqlStatement q(m_db,
                   "SELECT t.name, t.gps_id,"
                   " (SELECT COALESCE(SUM(c.amount), 0) FROM weight_changes c"
                   "   WHERE c.gps_id = t.gps_id AND c.amount > 0 AND c.time >= ?2 AND c.time < ?3),"
                   " (SELECT COALESCE(SUM(c.amount), 0) FROM weight_changes c"
                   "   WHERE c.gps_id = t.gps_id AND c.amount <= 0 AND c.time >= ?2 AND c.time < ?3),"
                   " COALESCE((SELECT MAX(CAST(u.weight AS INTEGER), 0) FROM gps_units u WHERE u.gps_id = t.gps_id), 0)"
                   " FROM tanks t WHERE t.site_id = ?1 ORDER BY t.gps_id");
    for (const SiteRow &site : allSites) {
        QList<TankAmountRow> rows;
        q.reset();
        q.bind(1, site.siteId).bind(2, begin).bind(3, end);
        while (q.next()) {
            TankAmountRow r;
            r.tankName = q.toText(0);
            r.gpsId = q.toText(1);
            r.fill = int(q.toInt64(2));
            r.discharge = int(q.toInt64(3));
            r.remaining = int(q.toInt64(4));
            rows.append(r);
        }
        TankAmountRow head;
        head.siteName = site.name;
        head.tankCount = int(rows.size());
        out.append(head);
        out.append(rows);
    }
    return out;
}

// ---- sessions ----

bool StationStore::addSession(int loginNo, const QString &stationId, const QString &userName, const QString &peer,
                              qint64 now)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO sessions(login_no, station_id, user_name, peer, last_seen) VALUES(?,?,?,?,?)");
    q.bind(1, loginNo).bind(2, stationId).bind(3, userName).bind(4, peer).bind(5, now);
    return q.exec();
}

std::optional<int> StationStore::liveSession(const QString &stationId, const QString &userName, qint64 notBefore)
{
    Guard g(m_lock);
    SqlStatement d(m_db, "DELETE FROM sessions WHERE last_seen < ?");
    d.bind(1, notBefore);
    d.exec();
    SqlStatement q(m_db, "SELECT login_no FROM sessions WHERE station_id = ? AND user_name = ?");
    q.bind(1, stationId).bind(2, userName);
    if (!q.next())
        return std::nullopt;
    return q.toInt(0);
}

bool StationStore::touchSession(int loginNo, qint64 now)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "UPDATE sessions SET last_seen = ? WHERE login_no = ?");
    q.bind(1, now).bind(2, loginNo);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::endSession(int loginNo)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "DELETE FROM sessions WHERE login_no = ?");
    q.bind(1, loginNo);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::peerHasStation(const QString &peer, const QString &stationId, qint64 notBefore)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "SELECT 1 FROM sessions WHERE peer = ? AND station_id = ? AND last_seen >= ?");
    q.bind(1, peer).bind(2, stationId).bind(3, notBefore);
    return q.next();
}

QList<LiveLogin> StationStore::liveLogins(const QString &peer, const QString &stationId, qint64 notBefore)
{
    Guard g(m_lock);
    QList<LiveLogin> out;
    SqlStatement q(m_db, "SELECT s.user_name, u.role_no, COALESCE(r.permissions, '') FROM sessions s"
                         " JOIN users u ON u.station_id = s.station_id AND u.user_name = s.user_name"
                         " LEFT JOIN roles r ON r.station_id = u.station_id AND r.role_no = u.role_no"
                         " WHERE s.peer = ? AND s.station_id = ? AND s.last_seen >= ?");
    q.bind(1, peer).bind(2, stationId).bind(3, notBefore);
    while (q.next())
        out.append({q.toText(0), q.toInt(1), q.toText(2)});
    return out;
}

// ---- instrument port ----

bool StationStore::addPacket(const QString &peer, const QByteArray &bytes, double time)
{
    Guard g(m_lock);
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
    InstrumentState s;
    s.gpsId = gpsId;
    SqlStatement q(m_db, "SELECT locked, last_code, full_range, empty_weight, sensitivity, total_range, zero_range"
                         " FROM instruments WHERE gps_id = ?");
    q.bind(1, gpsId);
    if (q.next()) {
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
    SqlStatement q(m_db, "SELECT gps_id FROM gps_units WHERE substr(station_id, 1, ?) = ?");
    q.bind(1, int(stationPrefix.size())).bind(2, stationPrefix);
    while (q.next())
        out.append(q.toText(0));
    return out;
}

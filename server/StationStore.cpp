/*
 * Opens and closes the station server's SQLite file and runs raw SQL scripts for the schema and
 * for batch boundaries. open() makes the file owner-only before SQLite touches it, creates any
 * missing table, renames an older grade column in place, narrows the WAL side files and clears
 * every session left from the previous run. All of it runs under the store's recursive lock, which
 * beginBatch() holds across calls until commitBatch().
 */
#include "StationStore.h"

#include "SqlStatement.h"
#include "platform/Log.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

// Run as one script by execScript; every table and index uses IF NOT EXISTS, so reopening an
// existing file leaves its data alone.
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
    // The lock is recursive, so close() taking it again here does not deadlock.
    Guard g(m_lock);
    close();
    // Passwords are stored retrievably (the user list returns them), so the file is the owner's alone from
    // its first byte on; a file left by an earlier build is narrowed as well.
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL creates the file with mode 0600 only when it does not exist yet; an existing file
    // (EEXIST) is chmod'ed instead, and any other error fails open() before SQLite is involved.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return false;
    else
        ::chmod(native.constData(), 0600);
    // A failed open may still have set m_db, which close() then releases.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        Log(QStringLiteral("cannot open database %1").arg(path), LogServerIoError);
        close();
        return false;
    }
    // Waits up to 5000 ms on a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    if (!execScript(kSchema)) {
        close();
        return false;
    }
    // Databases written by earlier builds gave the material grade column (the one after material) another
    // name; it is renamed in place, so their grades stay.
    QString gradeColumn;
    {
        // Yields the name of the column right after material, but only while no column named grade
        // exists, so the rename below happens at most once per file.
        SqlStatement q(m_db, "SELECT t.name FROM pragma_table_info('tanks') t JOIN pragma_table_info('tanks') m"
                             " ON m.name = 'material' AND t.cid = m.cid + 1"
                             " WHERE NOT EXISTS (SELECT 1 FROM pragma_table_info('tanks') WHERE name = 'grade')");
        if (q.next())
            gradeColumn = q.toText(0);
    }
    if (!gradeColumn.isEmpty()) {
        QString quoted = gradeColumn;
        // Doubling embedded quotes keeps the old name one quoted identifier inside the ALTER TABLE
        // text.
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        const QByteArray sql = "ALTER TABLE tanks RENAME COLUMN \"" + quoted.toUtf8() + "\" TO grade;";
        if (!execScript(sql.constData())) {
            close();
            return false;
        }
    }
    // SQLite creates these files beside the database; any that exist are narrowed to owner read
    // and write.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side))
            QFile::setPermissions(side, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Sessions do not outlive the server: each open starts with an empty sessions table.
    execScript("DELETE FROM sessions;");
    return true;
}

void StationStore::close()
{
    Guard g(m_lock);
    if (m_db) {
        // close_v2 defers the real close until any statement still alive is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool StationStore::execScript(const char *sql)
{
    char *err = nullptr;
    // sqlite3_exec runs each statement of the text in turn, stops at the first error and allocates
    // its message into err.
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
    // A failed query also yields false, so only a readable table with zero rows counts as empty.
    return q.next() && q.toInt(0) == 0;
}

bool StationStore::beginBatch()
{
    // The lock stays held after this returns, even when BEGIN fails, so each beginBatch() must be
    // followed by commitBatch() on the same thread; other store calls from that thread re-enter
    // the lock. BEGIN IMMEDIATE takes SQLite's write lock at once.
    m_lock.lock();
    return execScript("BEGIN IMMEDIATE;");
}

bool StationStore::commitBatch()
{
    // The lock is released whether or not the commit succeeded.
    const bool ok = execScript("COMMIT;");
    m_lock.unlock();
    return ok;
}

/*
 * Stores each tank's samples in SQLite. A tanks table maps a GPS ID to an integer key, and samples
 * holds (tank, seconds, kg) rows keyed by tank and time. Open checks the schema and integrity; if
 * that fails, the file and its journal are deleted and it is created once more. Load reads the
 * samples inside KeepDays and emits them. Write mirrors STHistoryChange records in one
 * transaction, and WriteOlder adds earlier samples; TankKey caches keys until Close.
 */
#include "forecast/ForecastFile.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <sqlite3.h>

namespace {
constexpr double Epoch = 43831.0; // 2020-01-01 as a day number

// One prepared statement, finalised on every path.
class TStatement
{
public:
    // A failed prepare leaves a null statement, which Ok reports; finalising a null statement does
    // nothing in SQLite.
    TStatement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~TStatement() { sqlite3_finalize(m_stmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;
    bool Ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *operator*() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};
} // namespace

TForecastFile::TForecastFile(QString path) : m_path(std::move(path)) {}

TForecastFile::~TForecastFile()
{
    Close();
}

QString TForecastFile::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/forecast.sqlite");
}

qint64 TForecastFile::ToSeconds(double dayNumber)
{
    // Rounded to the nearest second, so a time read back can differ from the one written by up to
    // half a second.
    return qint64(std::llround((dayNumber - Epoch) * 86400.0));
}

double TForecastFile::FromSeconds(qint64 seconds)
{
    return Epoch + double(seconds) / 86400.0;
}

bool TForecastFile::Exec(const char *sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool TForecastFile::CreateSchema()
{
    // NORMAL syncs less often than FULL, giving up some durability on power loss. WITHOUT ROWID
    // stores samples under their (tank, t) key directly.
    if (!Exec("PRAGMA synchronous=NORMAL") ||
        !Exec("CREATE TABLE IF NOT EXISTS tanks(id INTEGER PRIMARY KEY, gps TEXT NOT NULL UNIQUE)") ||
        !Exec("CREATE TABLE IF NOT EXISTS samples(tank INTEGER NOT NULL, t INTEGER NOT NULL, w INTEGER NOT NULL,"
              " PRIMARY KEY(tank, t)) WITHOUT ROWID"))
        return false;
    // quick_check returns the single row "ok" for a sound file; anything else makes Open treat the
    // file as damaged.
    TStatement check(m_db, "PRAGMA quick_check");
    if (!check.Ok() || sqlite3_step(*check) != SQLITE_ROW)
        return false;
    const char *answer = reinterpret_cast<const char *>(sqlite3_column_text(*check, 0));
    return answer && qstrcmp(answer, "ok") == 0;
}

void TForecastFile::Replace(const QString &why)
{
    Close();
    Log(QStringLiteral("补料预测历史文件损坏,已重建:%1(%2)").arg(m_path, why), LogTankInfo);
    qWarning("forecast history file %s was damaged and has been replaced (%s)", qPrintable(m_path), qPrintable(why));
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral("-journal"));
}

bool TForecastFile::Open()
{
    if (m_db)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A first failure deletes the file and tries a fresh one; a second failure leaves it closed
    // and returns false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QByteArray file = QFile::encodeName(m_path);
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                SQLITE_OK &&
            CreateSchema())
            return true;
        // sqlite3_open_v2 normally sets the handle even when it fails, so its error text is used
        // when there is one.
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("open failed");
        if (attempt == 0)
            Replace(why);
        else
            Close();
    }
    return false;
}

void TForecastFile::Close()
{
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    // Keys belong to this file, and a replaced file numbers its tanks anew, so the cache goes with
    // the handle.
    m_keys.clear();
}

qint64 TForecastFile::TankKey(const QString &gpsId)
{
    const auto it = m_keys.find(gpsId);
    if (it != m_keys.end())
        return it->second;
    // INSERT OR IGNORE leaves an existing row alone. The SELECT then reads the key whether the row
    // is new or old, and any failure gives -1.
    const QByteArray gps = gpsId.toUtf8();
    {
        TStatement insert(m_db, "INSERT OR IGNORE INTO tanks(gps) VALUES(?)");
        if (!insert.Ok())
            return -1;
        sqlite3_bind_text(*insert, 1, gps.constData(), int(gps.size()), SQLITE_TRANSIENT);
        sqlite3_step(*insert);
    }
    TStatement find(m_db, "SELECT id FROM tanks WHERE gps = ?");
    if (!find.Ok())
        return -1;
    sqlite3_bind_text(*find, 1, gps.constData(), int(gps.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(*find) != SQLITE_ROW)
        return -1;
    const qint64 key = sqlite3_column_int64(*find, 0);
    m_keys[gpsId] = key;
    return key;
}

bool TForecastFile::Insert(qint64 tank, const STWeightPoint &p)
{
    // With OR REPLACE, a second sample for the same tank and second overwrites the first instead
    // of failing on the key.
    TStatement q(m_db, "INSERT OR REPLACE INTO samples(tank, t, w) VALUES(?,?,?)");
    if (!q.Ok())
        return false;
    sqlite3_bind_int64(*q, 1, tank);
    sqlite3_bind_int64(*q, 2, ToSeconds(p.Time));
    sqlite3_bind_int(*q, 3, p.Weight);
    return sqlite3_step(*q) == SQLITE_DONE;
}

THistoryMap TForecastFile::Load(double now)
{
    THistoryMap out;
    if (!Open())
        return out;
    TStatement q(m_db, "SELECT k.gps, s.t, s.w FROM samples s JOIN tanks k ON k.id = s.tank WHERE s.t >= ?"
                       " ORDER BY s.tank, s.t");
    // If the query cannot be prepared, the file is replaced and reopened empty. An empty map is
    // still emitted, so listeners get a Loaded.
    if (!q.Ok()) {
        Replace(QString::fromUtf8(sqlite3_errmsg(m_db)));
        Open();
        emit Loaded(out);
        return out;
    }
    sqlite3_bind_int64(*q, 1, ToSeconds(now - TConsumptionHistory::KeepDays));
    int rc = SQLITE_ROW;
    // Rows arrive grouped by tank and in time order, so each vector comes out ordered. A read
    // error midway discards everything rather than loading only some tanks.
    while ((rc = sqlite3_step(*q)) == SQLITE_ROW) {
        const QString gps = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(*q, 0)));
        out[gps].push_back({FromSeconds(sqlite3_column_int64(*q, 1)), sqlite3_column_int(*q, 2)});
    }
    if (rc != SQLITE_DONE) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
        out.clear();
        Replace(why);
        Open();
    }
    emit Loaded(out);
    return out;
}

bool TForecastFile::Write(const std::vector<STHistoryChange> &changes, double now)
{
    if (!Open())
        return false;
    bool ok = Exec("BEGIN");
    for (const STHistoryChange &c : changes) {
        const qint64 tank = TankKey(c.GpsId);
        if (tank < 0) {
            ok = false;
            continue;
        }
        // The memory copy overwrote its newest sample, so the row at ReplacedTime is deleted
        // before the new one goes in.
        if (c.ReplacesNewest) {
            TStatement del(m_db, "DELETE FROM samples WHERE tank = ? AND t = ?");
            if (del.Ok()) {
                sqlite3_bind_int64(*del, 1, tank);
                sqlite3_bind_int64(*del, 2, ToSeconds(c.ReplacedTime));
                sqlite3_step(*del);
            }
        }
        // A missing key or a failed insert marks the whole write failed, but the remaining changes
        // are still written.
        ok = Insert(tank, c.Point) && ok;
    }
    // Old samples go once an hour; the spacing of the samples bounds the rest.
    if (now - m_lastPrune > 1.0 / 24) {
        TStatement prune(m_db, "DELETE FROM samples WHERE t < ?");
        if (prune.Ok()) {
            sqlite3_bind_int64(*prune, 1, ToSeconds(now - TConsumptionHistory::KeepDays));
            sqlite3_step(*prune);
        }
        m_lastPrune = now;
    }
    ok = Exec("COMMIT") && ok;
    if (!ok)
        Log(QStringLiteral("补料预测历史写入失败:") + QString::fromUtf8(sqlite3_errmsg(m_db)), LogTankInfo);
    return ok;
}

bool TForecastFile::WriteOlder(const QString &gpsId, const std::vector<STWeightPoint> &points)
{
    if (!Open())
        return false;
    const qint64 tank = TankKey(gpsId);
    if (tank < 0)
        return false;
    bool ok = Exec("BEGIN");
    for (const STWeightPoint &p : points)
        ok = Insert(tank, p) && ok;
    return Exec("COMMIT") && ok;
}

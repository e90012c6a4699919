// Live logins.
#include "StationStore.h"

#include "SqlStatement.h"

#include <sqlite3.h>

// ---- sessions ----

bool StationStore::addSession(int loginNo, const QString &stationId, const QString &userName, const QString &peer,
                              qint64 now)
{
    // Each login number gets one row, and last_seen starts at the given time; touchSession later
    // moves it forward, and the notBefore cutoffs below compare against it.
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT INTO sessions(login_no, station_id, user_name, peer, last_seen) VALUES(?,?,?,?,?)");
    q.bind(1, loginNo).bind(2, stationId).bind(3, userName).bind(4, peer).bind(5, now);
    return q.exec();
}

std::optional<int> StationStore::liveSession(const QString &stationId, const QString &userName, qint64 notBefore)
{
    Guard g(m_lock);
    // Stale rows are deleted before the lookup, so an expired login cannot be found again. With
    // notBefore 100, a row seen at 99 is deleted and a row seen at 100 stays.
    SqlStatement d(m_db, "DELETE FROM sessions WHERE last_seen < ?");
    d.bind(1, notBefore);
    d.exec();
    SqlStatement q(m_db, "SELECT login_no FROM sessions WHERE station_id = ? AND user_name = ?");
    q.bind(1, stationId).bind(2, userName);
    // If several logins match, the query sets no order, so which login number comes back is not
    // fixed.
    if (!q.next())
        return std::nullopt;
    return q.toInt(0);
}

bool StationStore::touchSession(int loginNo, qint64 now)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "UPDATE sessions SET last_seen = ? WHERE login_no = ?");
    q.bind(1, now).bind(2, loginNo);
    // sqlite3_changes counts the rows the last statement on this connection changed, so an unknown
    // login number yields false even though the update ran.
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
    // A session whose user row no longer matches by station and name drops out through the inner
    // join. A user whose role is missing is kept by the left join and gets an empty permission
    // list.
    SqlStatement q(m_db, "SELECT s.user_name, u.role_no, COALESCE(r.permissions, '') FROM sessions s"
                         " JOIN users u ON u.station_id = s.station_id AND u.user_name = s.user_name"
                         " LEFT JOIN roles r ON r.station_id = u.station_id AND r.role_no = u.role_no"
                         " WHERE s.peer = ? AND s.station_id = ? AND s.last_seen >= ?");
    q.bind(1, peer).bind(2, stationId).bind(3, notBefore);
    while (q.next())
        out.append({q.toText(0), q.toInt(1), q.toText(2)});
    return out;
}

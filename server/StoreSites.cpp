// Construction sites.
#include "StationStore.h"

#include "SqlStatement.h"

#include <sqlite3.h>

SiteRecord ToRecord(const SiteRow &s)
{
    // Value-initialising zeroes every field of the record before SetText fills the text fields.
    SiteRecord r{};
    r.dataId = s.dataId;
    SetText(r.stationId, s.stationId);
    r.siteId = s.siteId;
    SetText(r.siteName, s.name);
    SetText(r.manager, s.manager);
    SetText(r.phone, s.phone);
    SetText(r.remark, s.remark);
    r.createDate = s.created;
    return r;
}

SiteRow SiteFromRecord(const SiteRecord &r)
{
    SiteRow s;
    // The remark goes through GetText instead of GetTrimmed, unlike the other texts.
    s.stationId = GetTrimmed(r.stationId);
    s.name = GetTrimmed(r.siteName);
    s.manager = GetTrimmed(r.manager);
    s.phone = GetTrimmed(r.phone);
    s.remark = GetText(r.remark);
    s.created = r.createDate;
    return s;
}

// ---- sites ----

static SiteRow readSite(const SqlStatement &q)
{
    SiteRow r;
    // These indexes follow the order of SITE_COLUMNS, so the two must change together.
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
    // The new key is read right after the insert, while the held lock keeps other statements on
    // this connection from changing it. A record with data ID 7 gets site ID 1007, and 1007 is
    // what the caller receives.
    const qint64 dataId = sqlite3_last_insert_rowid(m_db);
    // Site IDs are a separate number space from the record keys, so a client mixing them up is caught.
    SqlStatement u(m_db, "UPDATE sites SET site_id = data_id + 1000 WHERE data_id = ?");
    u.bind(1, dataId);
    return u.exec() ? int(dataId + 1000) : -1;
}

bool StationStore::updateSite(const SiteRow &r)
{
    Guard g(m_lock);
    // The station ID in the WHERE clause keeps a row of another station from being changed;
    // site_id and station_id themselves are never rewritten here.
    SqlStatement q(m_db, "UPDATE sites SET name = ?, manager = ?, phone = ?, remark = ?, created = ?"
                         " WHERE data_id = ? AND station_id = ?");
    q.bind(1, r.name).bind(2, r.manager).bind(3, r.phone).bind(4, r.remark).bind(5, r.created).bind(6, r.dataId);
    q.bind(7, r.stationId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::deleteSite(int dataId)
{
    Guard g(m_lock);
    // m_lock is already held when siteByDataId takes it again, so the lock must let the same
    // thread re-enter.
    const auto site = siteByDataId(dataId);
    if (!site)
        return false;
    // The savepoint makes unlinking the tanks and removing the site one step, and it also works
    // inside a transaction that is already open.
    if (!execScript("SAVEPOINT del_site;"))
        return false;
    // Tanks on the site are moved to site 0 first, so none keeps the site ID of a site that no
    // longer exists.
    SqlStatement t(m_db, "UPDATE tanks SET site_id = 0 WHERE site_id = ?");
    t.bind(1, site->siteId);
    SqlStatement d(m_db, "DELETE FROM sites WHERE data_id = ?");
    d.bind(1, dataId);
    if (!t.exec() || !d.exec()) {
        // ROLLBACK TO undoes both statements but leaves the savepoint open, so RELEASE must follow
        // to drop it.
        execScript("ROLLBACK TO del_site; RELEASE del_site;");
        return false;
    }
    return execScript("RELEASE del_site;");
}

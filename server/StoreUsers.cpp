// Stations, their roles and users.
#include "StationStore.h"

#include "SqlStatement.h"

#include <sqlite3.h>

STStationInfo ToRecord(const StationRow &s)
{
    // Value-initialising zeroes the record, hidden field included, before each value is copied in.
    // The operator fields are sent even though StationFromRecord never reads them back.
    STStationInfo r{};
    r.recordId = s.recordNo;
    SetText(r.stationId, s.stationId);
    SetText(r.stationName, s.name);
    SetText(r.manager, s.manager);
    SetBytes(r.hiddenField, s.hidden);
    SetText(r.phone, s.phone);
    SetText(r.city, s.city);
    SetText(r.operatorId, s.operatorId);
    SetText(r.operatorName, s.operatorName);
    SetText(r.operatorPhone, s.operatorPhone);
    SetText(r.remark, s.remark);
    return r;
}

STRoleManage ToRecord(const RoleRow &role)
{
    STRoleManage r{};
    // recordId carries the roles table's own record number, while roleNumber is the number a role
    // is looked up by within its station.
    r.recordId = role.recordNo;
    SetText(r.roleName, role.name);
    r.roleNumber = role.roleNo;
    SetText(r.permissions, role.permissions);
    SetText(r.stationId, role.stationId);
    SetText(r.remark, role.remark);
    return r;
}

STLoginUser ToRecord(const UserRow &u)
{
    STLoginUser r{};
    r.dataId = u.dataId;
    SetText(r.userId, u.userId);
    SetText(r.userName, u.userName);
    SetText(r.password, u.password);
    r.roleNumber = u.roleNo;
    SetText(r.phone, u.phone);
    SetText(r.stationId, u.stationId);
    SetText(r.remark, u.remark);
    return r;
}

StationRow StationFromRecord(const QString &stationId, const STStationInfo &r)
{
    StationRow row;
    // recordNo and the operator fields stay at their defaults here; updateStation does not write
    // them, but putStation would.
    row.stationId = stationId;
    row.name = GetText(r.stationName);
    row.manager = GetText(r.manager);
    // The hidden field is copied at its full array size, not up to a terminating zero, so every
    // byte is kept, zeros included.
    row.hidden = QByteArray(r.hiddenField, sizeof(r.hiddenField));
    row.phone = GetText(r.phone);
    row.city = GetText(r.city);
    row.remark = GetText(r.remark);
    return row;
}

RoleRow RoleFromRecord(const STRoleManage &r)
{
    RoleRow role;
    // recordNo stays 0, and putRole does not write it.
    role.stationId = GetTrimmed(r.stationId);
    role.roleNo = r.roleNumber;
    role.name = GetTrimmed(r.roleName);
    role.permissions = GetText(r.permissions);
    role.remark = GetText(r.remark);
    return role;
}

UserRow UserFromRecord(const STLoginUser &r)
{
    UserRow u;
    // Unlike the site and role conversions, this one takes the data ID from the record, so
    // updateUser can find the row; addUser ignores it.
    u.dataId = r.dataId;
    u.userId = GetTrimmed(r.userId);
    u.userName = GetTrimmed(r.userName);
    // The password and remark go through GetText, and the other texts through GetTrimmed.
    u.password = GetText(r.password);
    u.roleNo = r.roleNumber;
    u.phone = GetTrimmed(r.phone);
    u.stationId = GetTrimmed(r.stationId);
    u.remark = GetText(r.remark);
    return u;
}

// ---- stations and roles ----

bool StationStore::putStation(const StationRow &r)
{
    Guard g(m_lock);
    SqlStatement q(m_db, "INSERT OR REPLACE INTO stations(station_id, record_no, name, manager, hidden, phone, city,"
                         " operator_id, operator_name, operator_phone, remark) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    // INSERT OR REPLACE writes every column, operator fields and record number included, unlike
    // updateStation.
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
    // The hidden field is read as a blob, so its bytes are not treated as text.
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
    // The upsert is keyed on station and role number and changes only name, permissions and
    // remark, so an existing role keeps its record number. INSERT OR REPLACE would instead delete
    // the row and insert a new one.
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
    // These indexes follow USER_COLUMNS, so the two must change together.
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
    // A login is looked up by station and user name only; if several users share both, the query
    // sets no order among them.
    SqlStatement q(m_db, "SELECT " USER_COLUMNS " FROM users WHERE station_id = ? AND user_name = ?");
    q.bind(1, stationId).bind(2, userName);
    return q.row(readUser);
}

int StationStore::addUser(const UserRow &r)
{
    Guard g(m_lock);
    // data_id is left to the database and r.dataId is ignored. The new key is returned, or -1 on
    // failure.
    SqlStatement q(m_db, "INSERT INTO users(station_id, user_id, user_name, password, role_no, phone, remark)"
                         " VALUES(?,?,?,?,?,?,?)");
    q.bind(1, r.stationId).bind(2, r.userId).bind(3, r.userName).bind(4, r.password).bind(5, r.roleNo);
    q.bind(6, r.phone).bind(7, r.remark);
    return q.exec() ? int(sqlite3_last_insert_rowid(m_db)) : -1;
}

bool StationStore::updateUser(const UserRow &r)
{
    Guard g(m_lock);
    // Matching on station as well keeps a user of another station from being changed. A renamed
    // user drops out of liveLogins, whose join matches sessions on station and user name.
    SqlStatement q(m_db, "UPDATE users SET user_id = ?, user_name = ?, password = ?, role_no = ?, phone = ?, remark = ?"
                         " WHERE data_id = ? AND station_id = ?");
    q.bind(1, r.userId).bind(2, r.userName).bind(3, r.password).bind(4, r.roleNo).bind(5, r.phone).bind(6, r.remark);
    q.bind(7, r.dataId).bind(8, r.stationId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

bool StationStore::deleteUser(int dataId)
{
    Guard g(m_lock);
    // The deleted user's session rows are not removed here, but liveLogins no longer returns them
    // because its join needs the user row.
    SqlStatement q(m_db, "DELETE FROM users WHERE data_id = ?");
    q.bind(1, dataId);
    return q.exec() && sqlite3_changes(m_db) > 0;
}

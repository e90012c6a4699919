/*
 * Holds the server's handler for each command, plus the table that pairs each command code with a
 * station resolver, a permission code, a refusal kind, a drop reason and the handler itself. A
 * resolver fills the Call's station id and, for some commands, the user, site, tank or GPS row the
 * request names. The handler then works on those and the store and answers through the session: a
 * fixed-size record, a list, an int32, or an ok/no marker. Handlers whose resolver loads a row use
 * that row directly, so they expect to run only after their resolver returned true. A compile-time
 * check keeps the table in step with the command table, which lets FindHandler index it by
 * position.
 */
#include "CommandHandlers.h"

#include "LoginGuard.h"
#include "net/CommandRecords.h"
#include "net/DayNumber.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QtEndian>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>
#include <type_traits>

namespace {

// The operation-log query returns at most this many entries.
constexpr int kMaxOperationItems = 100;
// A year-statistics request covers fewer than this many years, and each year costs one store
// query.
constexpr int kMaxYears = 200;

// Returns the day number of local midnight at the start of the given date. The defaults give the
// first day of the year, and the result is used to mark month and year boundaries.
double DayStart(int year, int month = 1, int day = 1)
{
    return DateTimeToDayNumber(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

// One reply record of Code; its type (and so its size) is the one the command table gives.
template <qint16 Code, typename R> QByteArray ReplyBytes(const R &record)
{
    // The build fails here if a handler tries to reply with a record type other than the one the
    // command table gives for Code.
    static_assert(std::is_same_v<R, ReplyRecordOf<Code>>, "not the reply record of this command");
    return RecordBytes(record);
}

// Each row goes through ToRecord and then ReplyBytes, so every list reply is checked against its
// command's reply record type.
template <qint16 Code, typename Rows> QList<QByteArray> ReplyRecords(const Rows &rows)
{
    QList<QByteArray> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.append(ReplyBytes<Code>(ToRecord(row)));
    return out;
}

bool SendMarker(Call &c, bool ok)
{
    return c.session.sendMarker(ok ? "ok" : "no");
}

// ---- where a request's station comes from ----

template <int Field> bool StationField(Call &c)
{
    // Takes the station from text field Field of the request. It always returns true, because
    // there is no row to look up.
    c.stationId = c.f.text(Field);
    return true;
}

// The station field of the request's record.
template <typename R> bool RecordStation(Call &c)
{
    // Decodes the whole of field 0 as record R and uses only its trimmed station id.
    c.stationId = GetTrimmed(RecordFromBytes<R>(c.f.bytes(0)).stationId);
    return true;
}

// Keeps the row the command names and takes its station; false when there is no such row.
template <typename Row> bool Found(Call &c, std::optional<Row> &slot, std::optional<Row> row)
{
    // The station id changes only when the row exists. On a miss it keeps whatever it held before.
    slot = std::move(row);
    if (slot)
        c.stationId = slot->stationId;
    return slot.has_value();
}

bool UserStation(Call &c)
{
    return Found(c, c.user, c.store.user(c.f.int32(0)));
}

bool SiteStation(Call &c)
{
    return Found(c, c.site, c.store.siteByDataId(c.f.int32(0)));
}

bool EditedSiteStation(Call &c)
{
    return Found(c, c.site, c.store.siteByDataId(RecordFromBytes<SiteRecord>(c.f.bytes(0)).dataId));
}

bool TankStation(Call &c)
{
    return Found(c, c.tank, c.store.tank(c.f.int32(0)));
}

bool EditedTankStation(Call &c)
{
    return Found(c, c.tank, c.store.tank(RecordFromBytes<STTankInfoUpdate>(c.f.bytes(0)).dataId));
}

// The new instrument's tank (field 0) and the old one (field 1), whose station counts.
bool ReplacedTankStation(Call &c)
{
    // Both lookups always run. The station comes from the old tank even when the new tank is
    // missing, but the request goes on only when both exist.
    c.tank = c.store.tank(c.f.int32(0));
    c.oldTank = c.store.tank(c.f.int32(1));
    if (c.oldTank)
        c.stationId = c.oldTank->stationId;
    return c.tank && c.oldTank;
}

bool GpsStation(Call &c)
{
    return Found(c, c.gps, c.store.gpsUnit(c.f.text(0)));
}

// ---- open commands ----

bool Login(Call &c)
{
    ProtocolSession &s = c.session;
    const auto req = RecordFromBytes<STLoginRequest>(c.f.bytes(0));
    const QString stationId = GetTrimmed(req.stationId);
    const QString userName = GetTrimmed(req.userName);
    const QString password = GetText(req.password);
    // The guard key joins station and user, so station 01 with user op becomes "01/op". Failures
    // are counted per peer and per key.
    const QString guardName = stationId + QLatin1Char('/') + userName;
    const auto refuse = [&s](qint64 waitMs) {
        // The wait is this connection's alone; a stop cuts it short.
        if (waitMs > 0 && !s.pause(int(waitMs)))
            return false;
        // Zero-initialised, so the bytes after "!ok" in the field are zero.
        STLoginReply refused{};
        SetText(refused.userName, QStringLiteral("!ok"));
        // Only the refusal field: the client reads nothing more after "!ok".
        return s.send(QByteArray(refused.userName, sizeof(refused.userName)));
    };
    // The time left on any lock for this peer and key, in milliseconds. A locked login is refused
    // before the store is consulted.
    const qint64 locked = s.loginGuard().lockedFor(s.peer(), guardName, QDateTime::currentMSecsSinceEpoch());
    if (locked > 0) {
        Log(QStringLiteral("login refused: station %1 user %2 from %3 locked for %4 ms after failed logins")
                .arg(stationId, userName, s.peer())
                .arg(locked),
            LogServerIo);
        return refuse(locked);
    }
    const auto user = c.store.findLogin(stationId, userName);
    // An empty password is refused even if the stored password is also empty.
    if (!user || user->password != password || password.isEmpty()) {
        // failed records the failure and returns how long this refusal must wait before it
        // answers.
        const qint64 wait = s.loginGuard().failed(s.peer(), guardName, QDateTime::currentMSecsSinceEpoch());
        Log(QStringLiteral("login refused: station %1 user %2 from %3").arg(stationId, userName, s.peer()),
            LogServerIo);
        return refuse(wait);
    }
    s.loginGuard().succeeded(s.peer(), guardName);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    STLoginReply reply{};
    SetText(reply.userName, user->userName);
    SetText(reply.userId, user->userId);
    reply.roleNumber = user->roleNo;
    // The cutoff is the current time minus the session timeout; with a 300 s timeout at 1000 s it
    // is 700. A live login gets a normal reply carrying LoginAlreadyActive, with no new session
    // and no trust.
    if (c.store.liveSession(stationId, userName, now - s.options().sessionTimeoutS)) {
        reply.loginNumber = LoginAlreadyActive;
        Log(QStringLiteral("login of %1/%2 refused: already logged in").arg(stationId, userName), LogServerIo);
    } else {
        // A clash of random numbers is rare; a store that keeps failing cannot log anyone in.
        int number = 0;
        bool stored = false;
        for (int attempt = 0; attempt < 5 && !stored; ++attempt) {
            // bounded(1, 0x7fffffff) yields 1..0x7ffffffe, so a login number is never zero or
            // negative.
            number = int(QRandomGenerator::system()->bounded(1, 0x7fffffff));
            // Adding the session can fail, for example on a number already in use, so up to five
            // numbers are tried.
            stored = c.store.addSession(number, stationId, userName, s.peer(), now);
        }
        if (!stored) {
            Log(QStringLiteral("login of %1/%2 failed: the session could not be stored").arg(stationId, userName),
                LogServerIoError);
            return refuse(0);
        }
        reply.loginNumber = number;
        // The connection is trusted only once its session is stored.
        s.trust();
        Log(QStringLiteral("login: station %1 user %2 from %3").arg(stationId, userName, s.peer()), LogServerIo);
    }
    return s.send(ReplyBytes<CmdLogin>(reply));
}

bool StationName(Call &c)
{
    const auto station = c.store.station(c.f.text(0));
    // The reply is always replySize bytes. An unknown station yields all zeros, and a known one
    // has its name written into the buffer.
    QByteArray reply(c.info.replySize, 0);
    if (station)
        SetText(reply.data(), size_t(reply.size()), station->name);
    return c.session.send(reply);
}

bool ServerTime(Call &c)
{
    QByteArray reply(c.info.replySize, 0);
    // The server's local time as text, written into the fixed-size buffer.
    SetText(reply.data(), size_t(reply.size()),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return c.session.send(reply);
}

// "ok" keeps a live login alive; "no" says the login number is unknown (ended, timed out or never given),
// so the client can tell that its login is gone.
bool Heartbeat(Call &c)
{
    // The login number is field 0. Only a number the store knows marks the connection as trusted.
    const bool known = c.store.touchSession(c.f.int32(0), QDateTime::currentSecsSinceEpoch());
    if (known)
        c.session.trust();
    return SendMarker(c, known);
}

bool Logout(Call &c)
{
    return SendMarker(c, c.store.endSession(c.f.int32(0)));
}

// ---- station and users ----

bool QueryStationInfo(Call &c)
{
    const auto s = c.store.station(c.stationId);
    // An unknown station gets the command's default reply.
    if (!s)
        return c.session.sendDefault(c.info);
    return c.session.send(ReplyBytes<CmdQueryStationInfo>(ToRecord(*s)));
}

bool UpdateStationInfo(Call &c)
{
    // The record is field 1. The station id comes from field 0 through the table's
    // StationField<0>, not from the record itself.
    const auto r = RecordFromBytes<STStationInfo>(c.f.bytes(1));
    return SendMarker(c, c.store.updateStation(StationFromRecord(c.stationId, r)));
}

bool UserCount(Call &c)
{
    return c.session.sendInt(qint32(c.store.users(c.stationId).size()));
}

bool ListUsers(Call &c)
{
    QByteArray all;
    // Each row is a copy, so clearing a password affects only the reply.
    for (UserRow u : c.store.users(c.stationId)) {
        // Passwords go only to the station manager.
        if (!c.granted.manager)
            u.password.clear();
        all += ReplyBytes<CmdListUsers>(ToRecord(u));
    }
    // Records are sent back to back with no count, unlike the sendList replies.
    return c.session.send(all);
}

// Add (9817) and update (9819) share their checks.
bool SaveUser(Call &c)
{
    // Missing id, name or password gets the default reply rather than a "no" marker.
    const UserRow u = UserFromRecord(RecordFromBytes<STLoginUser>(c.f.bytes(0)));
    if (u.userId.isEmpty() || u.userName.isEmpty() || u.password.isEmpty())
        return c.session.sendDefault(c.info);
    const QList<UserRow> existing = c.store.users(u.stationId);
    const bool adding = c.info.code == CmdAddUser;
    std::optional<UserRow> old;
    int managers = 0;
    for (const UserRow &e : existing) {
        // When updating, the row with the same dataId is the account being edited. It is left out
        // of both the uniqueness check and the manager count.
        if (!adding && e.dataId == u.dataId) {
            old = e;
            continue;
        }
        // User ID and user name are each unique within the station.
        if (e.userId == u.userId || e.userName == u.userName)
            return SendMarker(c, false);
        // managers counts the other accounts holding role 0.
        if (e.roleNo == 0)
            ++managers;
    }
    // Updating an account the station does not have fails.
    if (!adding && !old)
        return SendMarker(c, false);
    // Only the station manager changes the station manager's account.
    if (old && old->roleNo == 0 && !c.granted.manager) {
        Log(QStringLiteral("refused command %1 of station %2 to %3 (users %4): the manager's account")
                .arg(c.info.code)
                .arg(u.stationId, c.session.peer(), c.granted.users),
            LogServerIoError);
        return SendMarker(c, false);
    }
    // The role number must exist among this station's roles.
    if (!c.store.role(u.stationId, u.roleNo))
        return SendMarker(c, false);
    // A station has exactly one station manager.
    if ((u.roleNo == 0 && managers > 0) || (old && old->roleNo == 0 && u.roleNo != 0))
        return SendMarker(c, false);
    // An add succeeds only when addUser returns an id above zero.
    return SendMarker(c, adding ? c.store.addUser(u) > 0 : c.store.updateUser(u));
}

bool DeleteUser(Call &c)
{
    // The station manager's account, role 0, is never deleted. c.user is the row UserStation
    // loaded.
    if (c.user->roleNo == 0)
        return SendMarker(c, false);
    return SendMarker(c, c.store.deleteUser(c.user->dataId));
}

// ---- roles ----

bool QueryRoles(Call &c)
{
    return c.session.sendList(c.info, ReplyRecords<CmdQueryRoles>(c.store.roles(c.stationId)));
}

bool SaveRole(Call &c)
{
    // Only role numbers 1 to 4 with a name are stored; anything else is silently skipped.
    const RoleRow role = RoleFromRecord(RecordFromBytes<STRoleManage>(c.f.bytes(0)));
    // Role 0 is reserved; only the five role numbers exist.
    if (role.roleNo >= 1 && role.roleNo <= 4 && !role.name.isEmpty() && !c.store.putRole(role))
        Log(QStringLiteral("role %1 of station %2 not stored").arg(role.roleNo).arg(role.stationId), LogServerIoError);
    // No reply is sent in any case; a failed store is only logged.
    return true;
}

bool RoleUsable(Call &c)
{
    const auto role = c.store.role(c.stationId, c.f.int32(1));
    // A role is usable when its permissions still have text after control characters and commas
    // are removed, so ",," counts as unusable. These markers are uppercase, unlike SendMarker's.
    const bool usable = role && !TrimControl(role->permissions).remove(QLatin1Char(',')).isEmpty();
    return c.session.sendMarker(usable ? "OK" : "NO");
}

// ---- sites ----

bool DownloadSites(Call &c)
{
    return c.session.sendList(c.info, ReplyRecords<CmdDownloadSites>(c.store.sites(c.stationId)));
}

bool CreateSite(Call &c)
{
    SiteRow s = SiteFromRecord(RecordFromBytes<SiteRecord>(c.f.bytes(0)));
    // A non-finite creation time, NaN or infinity, is replaced with the server's time for this
    // call.
    if (!std::isfinite(s.created))
        s.created = c.now;
    // An empty name or a name already used in the station answers -1. Otherwise the answer is
    // addSite's result.
    if (s.name.isEmpty())
        return c.session.sendInt(-1);
    for (const SiteRow &e : c.store.sites(s.stationId)) {
        if (e.name == s.name)
            return c.session.sendInt(-1);
    }
    return c.session.sendInt(c.store.addSite(s));
}

bool UpdateSite(Call &c)
{
    const SiteRow edit = SiteFromRecord(RecordFromBytes<SiteRecord>(c.f.bytes(0)));
    // Edits go into the row c.site holds, so dataId and stationId keep the stored values, not the
    // request's.
    SiteRow &s = *c.site;
    s.name = edit.name;
    s.manager = edit.manager;
    s.phone = edit.phone;
    s.remark = edit.remark;
    // An invalid creation time in the edit keeps the stored one.
    if (std::isfinite(edit.created))
        s.created = edit.created;
    if (s.name.isEmpty())
        return c.session.sendInt(0);
    // Site names are unique within a station, as creation keeps them.
    for (const SiteRow &e : c.store.sites(s.stationId)) {
        if (e.dataId != s.dataId && e.name == s.name)
            return c.session.sendInt(0);
    }
    // Answers 1 when the store accepted the update and 0 otherwise.
    return c.session.sendInt(c.store.updateSite(s) ? 1 : 0);
}

bool DeleteSite(Call &c)
{
    return c.session.sendInt(c.store.deleteSite(c.site->dataId) ? 1 : 0);
}

// ---- GPS units and tanks ----

bool StationSize(Call &c)
{
    return c.session.sendInt(c.store.gpsCount(c.stationId));
}

bool DownloadGps(Call &c)
{
    return c.session.sendList(c.info, ReplyRecords<CmdDownloadGps>(c.store.gpsUnits(c.stationId)));
}

bool QueryGps(Call &c)
{
    return c.session.send(ReplyBytes<CmdQueryGps>(ToRecord(*c.gps)));
}

bool DownloadTanks(Call &c)
{
    return c.session.sendList(c.info, ReplyRecords<CmdDownloadTanks>(c.store.tanks(c.stationId)));
}

bool UpdateTank(Call &c)
{
    // WithEdits merges the request's edits into the stored tank row, so the row's identity stays
    // the stored one.
    const TankRow row = WithEdits(*c.tank, RecordFromBytes<STTankInfoUpdate>(c.f.bytes(0)));
    return c.session.sendInt(c.store.updateTankInfo(row) ? 1 : 0);
}

bool MoveTank(Call &c)
{
    const qint32 siteId = c.f.int32(1);
    // A site id below 1 moves the tank to site 0, with no site lookup.
    if (siteId < 1) // the unassigned node
        return c.session.sendInt(c.store.moveTank(c.tank->dataId, 0, c.now) ? 1 : 0);
    const auto s = c.store.siteBySiteId(siteId);
    // A site in another station, or a missing one, answers 0 without moving the tank.
    if (!s || s->stationId != c.tank->stationId)
        return c.session.sendInt(0);
    return c.session.sendInt(c.store.moveTank(c.tank->dataId, siteId, c.now) ? 1 : 0);
}

bool ReplaceInstrument(Call &c)
{
    return c.session.sendInt(c.store.replaceInstrument(c.tank->dataId, c.oldTank->dataId, c.now) ? 1 : 0);
}

bool LogTankMove(Call &c)
{
    TankMoveRow m = TankMoveFromRecord(RecordFromBytes<STTankMoveLog>(c.f.bytes(0)));
    // The server's time replaces whatever time the record carries.
    m.time = c.now;
    // A record without a GPS id is dropped. Either way nothing is sent back.
    if (!m.gpsId.isEmpty() && !c.store.addTankMove(m))
        Log(QStringLiteral("tank move of %1 not stored").arg(m.gpsId), LogServerIoError);
    return true;
}

bool QueryTankMoves(Call &c)
{
    const auto q = RecordFromBytes<STTankMoveQuery>(c.f.bytes(0));
    const auto format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // Both ends must match the format exactly. If either fails to parse, an empty list is sent
    // without asking the store.
    const QDateTime from = QDateTime::fromString(GetTrimmed(q.startTime), format);
    const QDateTime to = QDateTime::fromString(GetTrimmed(q.endTime), format);
    QList<QByteArray> records;
    if (from.isValid() && to.isValid())
        records = ReplyRecords<CmdQueryTankMoves>(
            c.store.tankMoves(c.stationId, GetTrimmed(q.gpsId), DateTimeToDayNumber(from), DateTimeToDayNumber(to)));
    return c.session.sendList(c.info, records);
}

// ---- alarms and the operation log ----

bool ReportWarning(Call &c)
{
    const AlarmRow a = AlarmFromRecord(RecordFromBytes<STWarnMessageServer>(c.f.bytes(0)));
    // An alarm with no GPS id or a non-finite time gets "no" without being stored.
    if (a.gpsId.isEmpty() || !std::isfinite(a.time))
        return SendMarker(c, false);
    return SendMarker(c, c.store.addAlarm(a) > 0);
}

bool QueryWarnings(Call &c)
{
    // Fields 1 and 2 are the day-number range passed to the store.
    return c.session.sendList(
        c.info, ReplyRecords<CmdQueryWarnings>(c.store.alarms(c.stationId, c.f.float64(1), c.f.float64(2))));
}

// Deletes the history in the range and answers how many went.
bool CountWarnings(Call &c)
{
    // The answer is the count deleteAlarms returns.
    return c.session.sendInt(c.store.deleteAlarms(c.stationId, c.f.float64(1), c.f.float64(2)));
}

bool LogOperation(Call &c)
{
    OperationRow o = OperationFromRecord(RecordFromBytes<STOperationLog>(c.f.bytes(0)));
    // As with tank moves, the server's time overrides the record, and nothing is sent back.
    o.time = c.now;
    if (!c.store.addOperation(o))
        Log(QStringLiteral("operation record of station %1 not stored").arg(o.stationId), LogServerIoError);
    return true;
}

bool QueryOperations(Call &c)
{
    return c.session.sendList(c.info,
                              ReplyRecords<CmdQueryOperations>(c.store.operations(c.stationId, kMaxOperationItems)));
}

// ---- weights and statistics ----

// Weight changes (9836) and readings (9838): count, then the samples in one block.
bool WeightSamples(Call &c)
{
    // The requested capacity is clamped to 1..WeightSampleCapacity, so 0 or a negative value asks
    // for one sample.
    const int capacity = qBound(1, c.f.int32(0), WeightSampleCapacity);
    const QString gps = c.f.text(4);
    const double begin = c.f.float64(1);
    const double end = c.f.float64(2);
    const QList<SampleRow> samples = c.info.code == CmdWeightChanges
                                         ? c.store.changes(c.stationId, gps, begin, end, capacity)
                                         : c.store.readings(c.stationId, gps, begin, end, capacity);
    // The first 4 bytes are the sample count in little-endian order, written before any records.
    QByteArray reply(4, 0);
    qToLittleEndian(qint32(samples.size()), reply.data());
    // Both commands encode their samples with CmdWeightChanges's reply record.
    for (const QByteArray &r : ReplyRecords<CmdWeightChanges>(samples))
        reply += r;
    return c.session.send(reply);
}

bool DayProduction(Call &c)
{
    STStatisticsOfDay r{};
    // The day is floored, so 12.75 asks for the range from 12 to 13.
    const double day = std::floor(c.f.float64(0));
    const auto hours = c.store.slotAmounts(c.stationId, day, day + 1, 24, 25);
    // The loop copies 25 entries of the store's result into the fill and discharge arrays.
    for (int i = 0; i < 25; ++i) {
        r.fill[i] = qint32(hours[i].first);
        r.discharge[i] = qint32(hours[i].second);
    }
    r.remaining = c.store.remaining(c.stationId);
    return c.session.send(ReplyBytes<CmdDayProduction>(r));
}

// A year's months, each the sum of its days: the month view and the year view add the same days.
std::array<std::pair<qint64, qint64>, 12> MonthAmounts(StationStore &store, const QString &stationId, int year)
{
    const double first = DayStart(year);
    // Day slots run from this year's start to the next year's, up to 366 of them.
    const auto days = store.slotAmounts(stationId, first, DayStart(year + 1), 1, 366);
    std::array<std::pair<qint64, qint64>, 12> months{};
    for (int m = 1; m <= 12; ++m) {
        // Month bounds are day offsets from the first day of the year. In a 365-day year March
        // runs from 59 up to 90, and qRound turns each difference into a whole index.
        const int from = qRound(DayStart(year, m) - first);
        const int to = qRound((m == 12 ? DayStart(year + 1) : DayStart(year, m + 1)) - first);
        // The d < days.size() test stops the sum if the store returned fewer days than the month
        // spans.
        for (int d = from; d < to && d < days.size(); ++d) {
            months[m - 1].first += days[d].first;
            months[m - 1].second += days[d].second;
        }
    }
    return months;
}

bool MonthProduction(Call &c)
{
    STStatisticsOfMonth r{};
    // A day number that does not decode leaves the whole record zero, including remaining.
    const QDateTime when = DayNumberToDateTime(c.f.float64(0));
    if (when.isValid()) {
        const auto months = MonthAmounts(c.store, c.stationId, when.date().year());
        for (int m = 0; m < 12; ++m) {
            r.fill[m] = qint32(months[m].first);
            r.discharge[m] = qint32(months[m].second);
        }
        r.remaining = c.store.remaining(c.stationId);
    }
    return c.session.send(ReplyBytes<CmdMonthProduction>(r));
}

bool SiteStatistics(Call &c)
{
    return c.session.sendList(
        c.info, ReplyRecords<CmdSiteStatistics>(c.store.siteAmounts(c.stationId, c.f.float64(1), c.f.float64(2))));
}

bool YearStatistics(Call &c)
{
    const int first = c.f.int32(1);
    const int last = c.f.int32(2);
    QList<QByteArray> records;
    // Years must lie in 1900..9998, in order, and span fewer than 200. So 1950..2149 is served
    // while 1950..2150 gets an empty list.
    if (first >= 1900 && last <= 9998 && first <= last && last - first < kMaxYears) {
        for (int y = first; y <= last; ++y) {
            qint64 fill = 0, discharge = 0;
            // A year's totals are the sums of its months, so the year view agrees with the month
            // view.
            for (const auto &[f, d] : MonthAmounts(c.store, c.stationId, y)) {
                fill += f;
                discharge += d;
            }
            STStatisticsOfYear r{};
            SetText(r.year, QString::number(y));
            r.fill = qint32(fill);
            r.discharge = qint32(discharge);
            records.append(ReplyBytes<CmdYearStatistics>(r));
        }
    }
    return c.session.sendList(c.info, records);
}

bool TankStatistics(Call &c)
{
    return c.session.sendList(
        c.info, ReplyRecords<CmdTankStatistics>(c.store.tankAmounts(c.stationId, c.f.float64(1), c.f.float64(2))));
}

using R = Refusal;

// Same order as the command table. Every command but the open ones needs a live login of the station it
// concerns, from the peer's address, holding the permission code given here.
constexpr CommandHandler kHandlers[] = {
    {CmdLogin, nullptr, 0, R::Empty, "", Login},
    {CmdQueryStationInfo, StationField<0>, 0, R::Empty, "", QueryStationInfo},
    {CmdUpdateStationInfo, StationField<0>, 1, R::Empty, "", UpdateStationInfo},
    {CmdUserCount, StationField<0>, 2, R::Empty, "", UserCount},
    {CmdListUsers, StationField<0>, 2, R::Drop, "user list refused", ListUsers},
    {CmdAddUser, RecordStation<STLoginUser>, 2, R::Empty, "", SaveUser},
    {CmdDeleteUser, UserStation, 2, R::Empty, "", DeleteUser},
    {CmdUpdateUser, RecordStation<STLoginUser>, 2, R::Empty, "", SaveUser},
    {CmdDeleteSite, SiteStation, 108, R::Empty, "", DeleteSite},
    {CmdStationSize, StationField<0>, 0, R::Empty, "", StationSize},
    {CmdDownloadGps, StationField<0>, 0, R::Empty, "", DownloadGps},
    {CmdUpdateTank, EditedTankStation, 101, R::Empty, "", UpdateTank},
    {CmdMoveTank, TankStation, 109, R::Empty, "", MoveTank},
    {CmdDayProduction, StationField<1>, 0, R::Empty, "", DayProduction},
    {CmdMonthProduction, StationField<1>, 0, R::Empty, "", MonthProduction},
    {CmdReportWarning, RecordStation<STWarnMessageServer>, 0, R::Empty, "", ReportWarning},
    {CmdQueryWarnings, StationField<0>, 0, R::Empty, "", QueryWarnings},
    {CmdCountWarnings, StationField<0>, 4, R::Empty, "", CountWarnings}, // deletes alarm history
    {CmdLogOperation, RecordStation<STOperationLog>, 0, R::Drop, "operation record refused", LogOperation},
    {CmdQueryOperations, StationField<0>, 0, R::Empty, "", QueryOperations},
    {CmdWeightChanges, StationField<3>, 0, R::Empty, "", WeightSamples},
    {CmdReplaceInstrument, ReplacedTankStation, 110, R::Empty, "", ReplaceInstrument},
    {CmdWeightRealtime, StationField<3>, 0, R::Empty, "", WeightSamples},
    {CmdDownloadSites, StationField<0>, 0, R::Empty, "", DownloadSites},
    {CmdCreateSite, RecordStation<SiteRecord>, 107, R::MinusOne, "", CreateSite},
    {CmdUpdateSite, EditedSiteStation, 100, R::Empty, "", UpdateSite},
    {CmdDownloadTanks, StationField<0>, 0, R::Empty, "", DownloadTanks},
    {CmdSiteStatistics, StationField<0>, 0, R::Empty, "", SiteStatistics},
    {CmdYearStatistics, StationField<0>, 0, R::Empty, "", YearStatistics},
    {CmdTankStatistics, StationField<0>, 0, R::Empty, "", TankStatistics},
    {CmdHeartbeat, nullptr, 0, R::Empty, "", Heartbeat},
    {CmdLogout, nullptr, 0, R::Empty, "", Logout},
    {CmdStationName, nullptr, 0, R::Empty, "", StationName},
    {CmdQueryRoles, StationField<0>, 0, R::Empty, "", QueryRoles},
    {CmdSaveRole, RecordStation<STRoleManage>, 2, R::Drop, "role save refused", SaveRole},
    {CmdRoleUsable, StationField<0>, 0, R::Empty, "", RoleUsable},
    {CmdServerTime, nullptr, 0, R::Empty, "", ServerTime},
    {CmdLogTankMove, RecordStation<STTankMoveLog>, 109, R::Drop, "tank move record refused", LogTankMove},
    {CmdQueryTankMoves, RecordStation<STTankMoveQuery>, 0, R::Empty, "", QueryTankMoves},
    {CmdQueryGps, GpsStation, 0, R::Empty, "", QueryGps},
};

// Evaluated by the compiler. It checks that there is one handler per command, in the command
// table's order, and that a drop reason is given exactly when the refusal is Drop.
constexpr bool CoversCommandTable()
{
    if (std::size(kHandlers) != CommandTable.size())
        return false;
    for (size_t i = 0; i < CommandTable.size(); ++i) {
        const CommandHandler &h = kHandlers[i];
        if (h.code != CommandTable[i].code)
            return false;
        // A drop, and only a drop, has its reason to log.
        if ((h.refusal == Refusal::Drop) != (h.dropReason[0] != '\0'))
            return false;
    }
    return true;
}
static_assert(CoversCommandTable(), "one handler for every command, in the order of the command table");

} // namespace

const CommandHandler *FindHandler(qint16 code)
{
    const CommandInfo *info = FindCommand(code);
    // Because the tables line up, the command entry's offset from the start of the command table
    // is also its handler's index.
    return info ? &kHandlers[info - CommandTable.data()] : nullptr;
}

int PermissionFor(qint16 command)
{
    const CommandHandler *h = FindHandler(command);
    // An unknown command gets permission 0.
    return h ? h->permission : 0;
}

#include "ProtocolSession.h"

#include "LoginGuard.h"
#include "StationStore.h"
#include "net/DayNumber.h"
#include "net/Records.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QtEndian>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr int kMaxOperationItems = 100;
constexpr int kMaxYears = 200;

QByteArray Int32Bytes(qint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

double DayStart(int year, int month = 1, int day = 1)
{
    return DateTimeToDayNumber(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

QByteArray SiteBytes(const SiteRow &s)
{
    SiteRecord r{};
    r.dataId = s.dataId;
    SetText(r.stationId, s.stationId);
    r.siteId = s.siteId;
    SetText(r.siteName, s.name);
    SetText(r.manager, s.manager);
    SetText(r.phone, s.phone);
    SetText(r.remark, s.remark);
    r.createDate = s.created;
    return RecordBytes(r);
}

QByteArray GpsBytes(const GpsRow &g)
{
    STGpsRealtimeData r{};
    SetText(r.gpsId, g.gpsId);
    SetText(r.weight, g.weight);
    r.voltage = g.voltage;
    SetText(r.longitude, g.lng);
    SetText(r.latitude, g.lat);
    r.dataTime = g.dataTime;
    r.status = g.status;
    return RecordBytes(r);
}

QByteArray TankBytes(const TankRow &t)
{
    STTankInfo r{};
    r.dataId = t.dataId;
    SetText(r.gpsId, t.gpsId);
    SetText(r.tankName, t.name);
    r.reserved36 = t.carried36;
    r.stateCode = t.serviceState;
    r.firstPowerOn = t.firstPower;
    r.expiry = t.expiry;
    SetText(r.iconNumber, t.icon);
    r.siteId = t.siteId;
    SetText(r.reserved84, t.carried84);
    SetText(r.materialName, t.material);
    SetText(r.materialSpec, t.grade);
    SetText(r.simNumber, t.sim);
    SetText(r.remark, t.remark);
    r.alarmThreshold = t.alarmThreshold;
    r.moveInDate = t.movedIn;
    return RecordBytes(r);
}

QByteArray RoleBytes(const RoleRow &role)
{
    STRoleManage r{};
    r.recordId = role.recordNo;
    SetText(r.roleName, role.name);
    r.roleNumber = role.roleNo;
    SetText(r.permissions, role.permissions);
    SetText(r.stationId, role.stationId);
    SetText(r.remark, role.remark);
    return RecordBytes(r);
}

QByteArray UserBytes(const UserRow &u)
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
    return RecordBytes(r);
}

UserRow UserFromRecord(const STLoginUser &r)
{
    UserRow u;
    u.dataId = r.dataId;
    u.userId = GetTrimmed(r.userId);
    u.userName = GetTrimmed(r.userName);
    u.password = GetText(r.password);
    u.roleNo = r.roleNumber;
    u.phone = GetTrimmed(r.phone);
    u.stationId = GetTrimmed(r.stationId);
    u.remark = GetText(r.remark);
    return u;
}

} // namespace

int PermissionFor(qint16 command)
{
    switch (command) {
    case CmdUpdateStationInfo:
        return 1;
    case CmdUserCount:
    case CmdListUsers:
    case CmdAddUser:
    case CmdDeleteUser:
    case CmdUpdateUser:
    case CmdSaveRole:
        return 2;
    case CmdCountWarnings: // deletes alarm history
        return 4;
    case CmdUpdateSite:
        return 100;
    case CmdUpdateTank:
        return 101;
    case CmdCreateSite:
        return 107;
    case CmdDeleteSite:
        return 108;
    case CmdMoveTank:
    case CmdLogTankMove:
        return 109;
    case CmdReplaceInstrument:
        return 110;
    default:
        return 0;
    }
}

int InstrumentPermissionFor(const QByteArray &packet)
{
    if (packet.size() < 9)
        return -1;
    if (packet[1] == '@') // lock every keyboard of the station
        return 105;
    switch (packet[8]) {
    case 'A': // zero
    case 'H': // zero range
        return 102;
    case 'D': // restore
        return 103;
    case 'C': // calibration
    case 'F':
    case 'G':
        return 104;
    case 'I': // keyboard lock, unlock, state
        return 105;
    case 'B': // full range
    case 'E': // empty-tank weight
        return 106;
    default:
        return -1; // nothing the instrument knows
    }
}

QSet<int> PermissionCodes(const QString &list)
{
    QSet<int> codes;
    for (const QString &piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The leading integer of the piece: blanks, an optional sign, digits.
        const QString t = piece.trimmed();
        qsizetype end = 0;
        if (end < t.size() && (t[end] == QLatin1Char('+') || t[end] == QLatin1Char('-')))
            ++end;
        while (end < t.size() && end < 10 && t[end].isDigit() && t[end].unicode() < 128)
            ++end;
        bool ok = false;
        const int code = t.left(end).toInt(&ok);
        if (ok && code != 0)
            codes.insert(code);
    }
    return codes;
}

ProtocolSession::ProtocolSession(Connection &connection, StationStore &store, const ServerOptions &options,
                                 LoginGuard &guard, const std::atomic_bool &stopping)
    : m_connection(connection), m_io(connection.fd, stopping), m_store(store), m_options(options), m_guard(guard),
      m_peer(connection.peer), m_peerPort(connection.peerPort)
{}

void ProtocolSession::drop(const QString &why)
{
    if (m_dropReason.isEmpty())
        m_dropReason = why;
}

void ProtocolSession::run()
{
    for (;;) {
        // A connection that has not yet shown a valid login or an authorised request gets a short idle time.
        const int idleMs = m_connection.trusted.load() ? m_options.idleTimeoutMs
                                                       : qMin(m_options.idleTimeoutMs, m_options.authTimeoutMs);
        Request request;
        const RequestStatus status = ReadRequest(m_io, idleMs, m_options.readTimeoutMs, request);
        if (status == RequestStatus::Idle) {
            const char *why = m_io.lastError();
            if (m_connection.shed.load())
                drop(QStringLiteral("shed to make room"));
            else if (qstrcmp(why, "closed") != 0 && qstrcmp(why, "stopping") != 0)
                drop(QStringLiteral("idle %1").arg(QLatin1String(why)));
            break;
        }
        if (status == RequestStatus::TruncatedCode) {
            drop(QStringLiteral("truncated command code (%1)").arg(QLatin1String(m_io.lastError())));
            break;
        }
        if (status == RequestStatus::UnknownCommand) {
            drop(QStringLiteral("unknown command %1").arg(request.code));
            break;
        }
        if (status == RequestStatus::TruncatedField) {
            drop(QStringLiteral("truncated request %1 (%2)").arg(request.code).arg(QLatin1String(m_io.lastError())));
            break;
        }
        if (!handle(*request.info, request.fields)) {
            drop(QStringLiteral("command %1 not completed").arg(request.code));
            break;
        }
    }
    if (!m_dropReason.isEmpty())
        Log(QStringLiteral("closed connection %1:%2: %3").arg(m_peer).arg(m_peerPort).arg(m_dropReason),
            LogServerIoError);
}

bool ProtocolSession::send(const QByteArray &bytes)
{
    return m_io.writeAll(bytes, m_options.readTimeoutMs);
}

bool ProtocolSession::sendInt(qint32 value)
{
    return send(Int32Bytes(value));
}

bool ProtocolSession::sendMarker(const char *two)
{
    return send(QByteArray(two, 2));
}

bool ProtocolSession::sendList(const CommandInfo &info, const QList<QByteArray> &records)
{
    qsizetype count = records.size();
    if (info.limited)
        count = qMin<qsizetype>(count, info.maxCount);
    if (!sendInt(qint32(count)))
        return false;
    const char *ack = info.ack == AckKind::LowerOk ? "ok" : "OK";
    for (qsizetype i = 0; i < count; ++i) {
        if (!send(records[i]))
            return false;
        if (info.ack == AckKind::None)
            continue;
        char got[2];
        if (!m_io.readExact(got, 2, m_options.readTimeoutMs)) {
            drop(QStringLiteral("no acknowledgement for record %1 of %2 (%3)")
                     .arg(i + 1)
                     .arg(count)
                     .arg(QLatin1String(m_io.lastError())));
            return false;
        }
        if (std::memcmp(got, ack, 2) != 0) {
            drop(QStringLiteral("wrong acknowledgement for record %1 of %2").arg(i + 1).arg(count));
            return false;
        }
    }
    return true;
}

bool ProtocolSession::sendDefault(const CommandInfo &info)
{
    switch (info.reply) {
    case ReplyShape::None:
        return true;
    case ReplyShape::Int32:
        return sendInt(0);
    case ReplyShape::Marker:
        return sendMarker("no");
    case ReplyShape::Text:
    case ReplyShape::Record:
        return send(QByteArray(info.replySize, 0));
    case ReplyShape::CountedList:
    case ReplyShape::SampleBlock:
        return sendInt(0);
    case ReplyShape::PresetList:
        return true;
    case ReplyShape::LoginReply: {
        STLoginReply refused{};
        SetText(refused.userName, QStringLiteral("!ok"));
        return send(QByteArray(refused.userName, sizeof(refused.userName)));
    }
    }
    return true;
}

PeerAccess ProtocolSession::access(const QString &stationId)
{
    PeerAccess a;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList names;
    for (const LiveLogin &l : m_store.liveLogins(m_peer, stationId, now - m_options.sessionTimeoutS)) {
        a.loggedIn = true;
        a.manager = a.manager || l.roleNo == 0;
        a.codes.unite(PermissionCodes(l.permissions));
        names.append(l.userName);
    }
    a.users = names.join(QLatin1Char(','));
    return a;
}

bool ProtocolSession::allowed(const QString &stationId, qint16 command)
{
    PeerAccess unused;
    return allowed(stationId, command, unused);
}

bool ProtocolSession::allowed(const QString &stationId, qint16 command, PeerAccess &granted)
{
    if (!m_options.loginCheck) {
        granted.loggedIn = granted.manager = true;
        return true;
    }
    granted = access(stationId);
    if (!granted.loggedIn) {
        Log(QStringLiteral("refused station %1 data to %2: no login of that station").arg(stationId, m_peer),
            LogServerIoError);
        return false;
    }
    m_connection.trusted = true;
    const int code = PermissionFor(command);
    if (code == 0 || granted.codes.contains(code))
        return true;
    Log(QStringLiteral("refused command %1 of station %2 to %3 (users %4): needs permission %5")
            .arg(command)
            .arg(stationId, m_peer, granted.users)
            .arg(code),
        LogServerIoError);
    return false;
}

bool ProtocolSession::handle(const CommandInfo &info, const RequestFields &f)
{
    switch (info.code) {
    case CmdLogin:
        return login(f);
    case CmdStationName: {
        const auto station = m_store.station(f.text(0));
        QByteArray reply(30, 0);
        if (station)
            SetText(reply.data(), 30, station->name);
        return send(reply);
    }
    case CmdServerTime: {
        QByteArray reply(25, 0);
        SetText(reply.data(), 25, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        return send(reply);
    }
    case CmdHeartbeat: {
        // "ok" keeps a live login alive; "no" says the login number is unknown (ended, timed out or never
        // given), so the client can tell that its login is gone.
        const bool known = m_store.touchSession(f.int32(0), QDateTime::currentSecsSinceEpoch());
        if (known)
            m_connection.trusted = true;
        return sendMarker(known ? "ok" : "no");
    }
    case CmdLogout: {
        const bool known = m_store.endSession(f.int32(0));
        return sendMarker(known ? "ok" : "no");
    }
    default:
        return stationData(info, f);
    }
}

bool ProtocolSession::login(const RequestFields &f)
{
    const auto req = RecordFromBytes<STLoginRequest>(f.bytes(0));
    const QString stationId = GetTrimmed(req.stationId);
    const QString userName = GetTrimmed(req.userName);
    const QString password = GetText(req.password);
    const QString guardName = stationId + QLatin1Char('/') + userName;
    const auto refuse = [this](qint64 waitMs) {
        // The wait is this connection's alone; a stop cuts it short.
        if (waitMs > 0 && !m_io.pause(int(waitMs)))
            return false;
        STLoginReply refused{};
        SetText(refused.userName, QStringLiteral("!ok"));
        // Only the refusal field: the client reads nothing more after "!ok".
        return send(QByteArray(refused.userName, sizeof(refused.userName)));
    };
    const qint64 locked = m_guard.lockedFor(m_peer, guardName, QDateTime::currentMSecsSinceEpoch());
    if (locked > 0) {
        Log(QStringLiteral("login refused: station %1 user %2 from %3 locked for %4 ms after failed logins")
                .arg(stationId, userName, m_peer)
                .arg(locked),
            LogServerIo);
        return refuse(locked);
    }
    const auto user = m_store.findLogin(stationId, userName);
    if (!user || user->password != password || password.isEmpty()) {
        const qint64 wait = m_guard.failed(m_peer, guardName, QDateTime::currentMSecsSinceEpoch());
        Log(QStringLiteral("login refused: station %1 user %2 from %3").arg(stationId, userName, m_peer), LogServerIo);
        return refuse(wait);
    }
    m_guard.succeeded(m_peer, guardName);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    STLoginReply reply{};
    SetText(reply.userName, user->userName);
    SetText(reply.userId, user->userId);
    reply.roleNumber = user->roleNo;
    if (m_store.liveSession(stationId, userName, now - m_options.sessionTimeoutS)) {
        reply.loginNumber = LoginAlreadyActive;
        Log(QStringLiteral("login of %1/%2 refused: already logged in").arg(stationId, userName), LogServerIo);
    } else {
        // A clash of random numbers is rare; a store that keeps failing cannot log anyone in.
        int number = 0;
        bool stored = false;
        for (int attempt = 0; attempt < 5 && !stored; ++attempt) {
            number = int(QRandomGenerator::system()->bounded(1, 0x7fffffff));
            stored = m_store.addSession(number, stationId, userName, m_peer, now);
        }
        if (!stored) {
            Log(QStringLiteral("login of %1/%2 failed: the session could not be stored").arg(stationId, userName),
                LogServerIoError);
            return refuse(0);
        }
        reply.loginNumber = number;
        m_connection.trusted = true;
        Log(QStringLiteral("login: station %1 user %2 from %3").arg(stationId, userName, m_peer), LogServerIo);
    }
    return send(RecordBytes(reply));
}

bool ProtocolSession::stationData(const CommandInfo &info, const RequestFields &f)
{
    const double now = NowDayNumber();
    switch (info.code) {
    case CmdQueryStationInfo: {
        const QString id = f.text(0);
        const auto s = allowed(id, info.code) ? m_store.station(id) : std::nullopt;
        if (!s)
            return sendDefault(info);
        STStationInfo r{};
        r.recordId = s->recordNo;
        SetText(r.stationId, s->stationId);
        SetText(r.stationName, s->name);
        SetText(r.manager, s->manager);
        SetBytes(r.hiddenField, s->hidden);
        SetText(r.phone, s->phone);
        SetText(r.city, s->city);
        SetText(r.operatorId, s->operatorId);
        SetText(r.operatorName, s->operatorName);
        SetText(r.operatorPhone, s->operatorPhone);
        SetText(r.remark, s->remark);
        return send(RecordBytes(r));
    }
    case CmdUpdateStationInfo: {
        const QString id = f.text(0);
        const auto r = RecordFromBytes<STStationInfo>(f.bytes(1));
        if (!allowed(id, info.code))
            return sendDefault(info);
        StationRow row;
        row.stationId = id;
        row.name = GetText(r.stationName);
        row.manager = GetText(r.manager);
        row.hidden = QByteArray(r.hiddenField, sizeof(r.hiddenField));
        row.phone = GetText(r.phone);
        row.city = GetText(r.city);
        row.remark = GetText(r.remark);
        return sendMarker(m_store.updateStation(row) ? "ok" : "no");
    }
    case CmdUserCount: {
        const QString id = f.text(0);
        return sendInt(allowed(id, info.code) ? qint32(m_store.users(id).size()) : 0);
    }
    case CmdListUsers: {
        const QString id = f.text(0);
        PeerAccess granted;
        if (!allowed(id, info.code, granted)) {
            // No reply shape says "refused" here: the connection ends instead of leaving the reader waiting.
            drop(QStringLiteral("user list refused"));
            return false;
        }
        QByteArray all;
        for (UserRow u : m_store.users(id)) {
            // Passwords go only to the station manager.
            if (!granted.manager)
                u.password.clear();
            all += UserBytes(u);
        }
        return send(all);
    }
    case CmdAddUser:
    case CmdUpdateUser: {
        UserRow u = UserFromRecord(RecordFromBytes<STLoginUser>(f.bytes(0)));
        PeerAccess granted;
        if (!allowed(u.stationId, info.code, granted) || u.userId.isEmpty() || u.userName.isEmpty() ||
            u.password.isEmpty())
            return sendDefault(info);
        const QList<UserRow> existing = m_store.users(u.stationId);
        const bool adding = info.code == CmdAddUser;
        std::optional<UserRow> old;
        int managers = 0;
        for (const UserRow &e : existing) {
            if (!adding && e.dataId == u.dataId) {
                old = e;
                continue;
            }
            // User ID and user name are each unique within the station.
            if (e.userId == u.userId || e.userName == u.userName)
                return sendMarker("no");
            if (e.roleNo == 0)
                ++managers;
        }
        if (!adding && !old)
            return sendMarker("no");
        // Only the station manager changes the station manager's account.
        if (old && old->roleNo == 0 && !granted.manager) {
            Log(QStringLiteral("refused command %1 of station %2 to %3 (users %4): the manager's account")
                    .arg(info.code)
                    .arg(u.stationId, m_peer, granted.users),
                LogServerIoError);
            return sendMarker("no");
        }
        if (!m_store.role(u.stationId, u.roleNo))
            return sendMarker("no");
        // A station has exactly one station manager.
        if ((u.roleNo == 0 && managers > 0) || (old && old->roleNo == 0 && u.roleNo != 0))
            return sendMarker("no");
        const bool ok = adding ? m_store.addUser(u) > 0 : m_store.updateUser(u);
        return sendMarker(ok ? "ok" : "no");
    }
    case CmdDeleteUser: {
        const auto u = m_store.user(f.int32(0));
        if (!u || !allowed(u->stationId, info.code) || u->roleNo == 0)
            return sendMarker("no");
        return sendMarker(m_store.deleteUser(u->dataId) ? "ok" : "no");
    }
    case CmdDeleteSite: {
        const auto s = m_store.siteByDataId(f.int32(0));
        if (!s || !allowed(s->stationId, info.code))
            return sendInt(0);
        return sendInt(m_store.deleteSite(s->dataId) ? 1 : 0);
    }
    case CmdStationSize: {
        const QString id = f.text(0);
        return sendInt(allowed(id, info.code) ? m_store.gpsCount(id) : 0);
    }
    case CmdDownloadGps: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const GpsRow &g : m_store.gpsUnits(id))
                records.append(GpsBytes(g));
        }
        return sendList(info, records);
    }
    case CmdDownloadTanks: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const TankRow &t : m_store.tanks(id))
                records.append(TankBytes(t));
        }
        return sendList(info, records);
    }
    case CmdDownloadSites: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const SiteRow &s : m_store.sites(id))
                records.append(SiteBytes(s));
        }
        return sendList(info, records);
    }
    case CmdUpdateTank: {
        const auto r = RecordFromBytes<STTankInfoUpdate>(f.bytes(0));
        const auto t = m_store.tank(r.dataId);
        if (!t || !allowed(t->stationId, info.code))
            return sendInt(0);
        TankRow row = *t;
        row.name = GetTrimmed(r.tankName);
        row.material = GetTrimmed(r.materialName);
        row.grade = GetTrimmed(r.materialSpec);
        row.alarmThreshold = r.alarmThreshold;
        row.remark = GetText(r.remark);
        row.sim = GetTrimmed(r.simNumber);
        return sendInt(m_store.updateTankInfo(row) ? 1 : 0);
    }
    case CmdMoveTank: {
        const auto t = m_store.tank(f.int32(0));
        const qint32 siteId = f.int32(1);
        if (!t || !allowed(t->stationId, info.code))
            return sendInt(0);
        if (siteId < 1) // the unassigned node
            return sendInt(m_store.moveTank(t->dataId, 0, now) ? 1 : 0);
        const auto s = m_store.siteBySiteId(siteId);
        if (!s || s->stationId != t->stationId)
            return sendInt(0);
        return sendInt(m_store.moveTank(t->dataId, siteId, now) ? 1 : 0);
    }
    case CmdReplaceInstrument: {
        const auto fresh = m_store.tank(f.int32(0));
        const auto old = m_store.tank(f.int32(1));
        if (!fresh || !old || !allowed(old->stationId, info.code))
            return sendInt(0);
        return sendInt(m_store.replaceInstrument(fresh->dataId, old->dataId, now) ? 1 : 0);
    }
    case CmdDayProduction: {
        const QString id = f.text(1);
        STStatisticsOfDay r{};
        if (allowed(id, info.code)) {
            const auto hours = m_store.hourlyAmounts(id, std::floor(f.float64(0)));
            for (int i = 0; i < 25; ++i) {
                r.fill[i] = qint32(hours[i].first);
                r.discharge[i] = qint32(hours[i].second);
            }
            r.remaining = m_store.remaining(id);
        }
        return send(RecordBytes(r));
    }
    case CmdMonthProduction: {
        const QString id = f.text(1);
        STStatisticsOfMonth r{};
        const QDateTime when = DayNumberToDateTime(f.float64(0));
        if (allowed(id, info.code) && when.isValid()) {
            const int year = when.date().year();
            for (int m = 1; m <= 12; ++m) {
                const double end = m == 12 ? DayStart(year + 1) : DayStart(year, m + 1);
                const auto [fill, discharge] = m_store.amounts(id, DayStart(year, m), end);
                r.fill[m - 1] = qint32(fill);
                r.discharge[m - 1] = qint32(discharge);
            }
            r.remaining = m_store.remaining(id);
        }
        return send(RecordBytes(r));
    }
    case CmdReportWarning: {
        const auto r = RecordFromBytes<STWarnMessageServer>(f.bytes(0));
        AlarmRow a;
        a.stationId = GetTrimmed(r.stationId);
        a.gpsId = GetTrimmed(r.gpsId);
        a.tankName = GetText(r.tankName);
        a.kind = r.kind;
        a.kindText = GetText(r.kindText);
        a.time = r.raisedAt;
        a.state = r.state;
        if (!allowed(a.stationId, info.code) || a.gpsId.isEmpty() || !std::isfinite(a.time))
            return sendMarker("no");
        return sendMarker(m_store.addAlarm(a) > 0 ? "ok" : "no");
    }
    case CmdQueryWarnings: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const AlarmRow &a : m_store.alarms(id, f.float64(1), f.float64(2))) {
                STWarnMessageServer r{};
                r.recordId = a.recordNo;
                SetText(r.gpsId, a.gpsId);
                SetText(r.tankName, a.tankName);
                r.kind = a.kind;
                SetText(r.kindText, a.kindText);
                r.raisedAt = a.time;
                r.state = a.state;
                SetText(r.stationId, a.stationId);
                records.append(RecordBytes(r));
            }
        }
        return sendList(info, records);
    }
    case CmdCountWarnings: { // deletes the history in the range and answers how many went
        const QString id = f.text(0);
        return sendInt(allowed(id, info.code) ? m_store.deleteAlarms(id, f.float64(1), f.float64(2)) : 0);
    }
    case CmdLogOperation: {
        const auto r = RecordFromBytes<STOperationLog>(f.bytes(0));
        OperationRow o;
        o.type = r.operationType;
        o.stationId = GetTrimmed(r.stationId);
        o.userName = GetTrimmed(r.userName);
        o.userId = GetTrimmed(r.userId);
        o.text = GetText(r.operationText);
        o.gpsId = GetTrimmed(r.gpsId);
        o.time = now;
        if (!allowed(o.stationId, info.code)) {
            drop(QStringLiteral("operation record refused"));
            return false; // no reply to refuse with
        }
        if (!m_store.addOperation(o))
            Log(QStringLiteral("operation record of station %1 not stored").arg(o.stationId), LogServerIoError);
        return true;
    }
    case CmdQueryOperations: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const OperationRow &o : m_store.operations(id, kMaxOperationItems)) {
                STOperationLogItem r{};
                SetText(r.userName, o.userName);
                SetText(r.userId, o.userId);
                SetText(r.operationText, o.text);
                r.time = o.time;
                records.append(RecordBytes(r));
            }
        }
        return sendList(info, records);
    }
    case CmdWeightChanges:
    case CmdWeightRealtime: {
        const int capacity = qBound(1, f.int32(0), WeightSampleCapacity);
        const QString id = f.text(3);
        const QString gps = f.text(4);
        if (!allowed(id, info.code))
            return sendInt(0);
        const QList<SampleRow> samples = info.code == CmdWeightChanges
                                             ? m_store.changes(id, gps, f.float64(1), f.float64(2), capacity)
                                             : m_store.readings(id, gps, f.float64(1), f.float64(2), capacity);
        QByteArray reply = Int32Bytes(qint32(samples.size()));
        for (const SampleRow &s : samples)
            reply += RecordBytes(STWeightSample{s.value, s.time});
        return send(reply);
    }
    case CmdCreateSite: {
        const auto r = RecordFromBytes<SiteRecord>(f.bytes(0));
        SiteRow s;
        s.stationId = GetTrimmed(r.stationId);
        s.name = GetTrimmed(r.siteName);
        s.manager = GetTrimmed(r.manager);
        s.phone = GetTrimmed(r.phone);
        s.remark = GetText(r.remark);
        s.created = std::isfinite(r.createDate) ? r.createDate : now;
        if (!allowed(s.stationId, info.code) || s.name.isEmpty())
            return sendInt(-1);
        for (const SiteRow &e : m_store.sites(s.stationId)) {
            if (e.name == s.name)
                return sendInt(-1);
        }
        return sendInt(m_store.addSite(s));
    }
    case CmdUpdateSite: {
        const auto r = RecordFromBytes<SiteRecord>(f.bytes(0));
        auto s = m_store.siteByDataId(r.dataId);
        if (!s || !allowed(s->stationId, info.code))
            return sendInt(0);
        s->name = GetTrimmed(r.siteName);
        s->manager = GetTrimmed(r.manager);
        s->phone = GetTrimmed(r.phone);
        s->remark = GetText(r.remark);
        if (std::isfinite(r.createDate))
            s->created = r.createDate;
        if (s->name.isEmpty())
            return sendInt(0);
        return sendInt(m_store.updateSite(*s) ? 1 : 0);
    }
    case CmdSiteStatistics: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const SiteAmountRow &a : m_store.siteAmounts(id, f.float64(1), f.float64(2))) {
                STStatisticsOfConstruction r{};
                SetText(r.siteName, a.siteName);
                r.fill = a.fill;
                r.discharge = a.discharge;
                r.remaining = a.remaining;
                records.append(RecordBytes(r));
            }
        }
        return sendList(info, records);
    }
    case CmdYearStatistics: {
        const QString id = f.text(0);
        const int first = f.int32(1);
        const int last = f.int32(2);
        QList<QByteArray> records;
        if (allowed(id, info.code) && first >= 1900 && last <= 9998 && first <= last && last - first < kMaxYears) {
            for (int y = first; y <= last; ++y) {
                const auto [fill, discharge] = m_store.amounts(id, DayStart(y), DayStart(y + 1));
                STStatisticsOfYear r{};
                SetText(r.year, QString::number(y));
                r.fill = qint32(fill);
                r.discharge = qint32(discharge);
                records.append(RecordBytes(r));
            }
        }
        return sendList(info, records);
    }
    case CmdTankStatistics: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const TankAmountRow &a : m_store.tankAmounts(id, f.float64(1), f.float64(2))) {
                STStatisticsOfTank r{};
                SetText(r.siteName, a.siteName);
                r.tankCount = a.tankCount;
                SetText(r.tankNumber, a.tankName);
                SetText(r.gpsNumber, a.gpsId);
                r.fill = a.fill;
                r.discharge = a.discharge;
                r.remaining = a.remaining;
                records.append(RecordBytes(r));
            }
        }
        return sendList(info, records);
    }
    case CmdQueryRoles: {
        const QString id = f.text(0);
        QList<QByteArray> records;
        if (allowed(id, info.code)) {
            for (const RoleRow &r : m_store.roles(id))
                records.append(RoleBytes(r));
        }
        return sendList(info, records);
    }
    case CmdSaveRole: {
        const auto r = RecordFromBytes<STRoleManage>(f.bytes(0));
        RoleRow role;
        role.stationId = GetTrimmed(r.stationId);
        role.roleNo = r.roleNumber;
        role.name = GetTrimmed(r.roleName);
        role.permissions = GetText(r.permissions);
        role.remark = GetText(r.remark);
        if (!allowed(role.stationId, info.code)) {
            drop(QStringLiteral("role save refused"));
            return false; // no reply to refuse with
        }
        // Role 0 is reserved; only the five role numbers exist.
        if (role.roleNo >= 1 && role.roleNo <= 4 && !role.name.isEmpty() && !m_store.putRole(role))
            Log(QStringLiteral("role %1 of station %2 not stored").arg(role.roleNo).arg(role.stationId),
                LogServerIoError);
        return true;
    }
    case CmdRoleUsable: {
        const QString id = f.text(0);
        const auto role = allowed(id, info.code) ? m_store.role(id, f.int32(1)) : std::nullopt;
        const bool usable = role && !TrimControl(role->permissions).remove(QLatin1Char(',')).isEmpty();
        return sendMarker(usable ? "OK" : "NO");
    }
    case CmdLogTankMove: {
        const auto r = RecordFromBytes<STTankMoveLog>(f.bytes(0));
        TankMoveRow m;
        m.tankName = GetTrimmed(r.tankName);
        m.gpsId = GetTrimmed(r.gpsId);
        m.siteName = GetTrimmed(r.siteName);
        m.stationId = GetTrimmed(r.stationId);
        m.time = now;
        if (!allowed(m.stationId, info.code)) {
            drop(QStringLiteral("tank move record refused"));
            return false; // no reply to refuse with
        }
        if (!m.gpsId.isEmpty() && !m_store.addTankMove(m))
            Log(QStringLiteral("tank move of %1 not stored").arg(m.gpsId), LogServerIoError);
        return true;
    }
    case CmdQueryTankMoves: {
        const auto q = RecordFromBytes<STTankMoveQuery>(f.bytes(0));
        const QString id = GetTrimmed(q.stationId);
        const auto format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        const QDateTime from = QDateTime::fromString(GetTrimmed(q.startTime), format);
        const QDateTime to = QDateTime::fromString(GetTrimmed(q.endTime), format);
        QList<QByteArray> records;
        if (allowed(id, info.code) && from.isValid() && to.isValid()) {
            for (const TankMoveRow &m :
                 m_store.tankMoves(id, GetTrimmed(q.gpsId), DateTimeToDayNumber(from), DateTimeToDayNumber(to))) {
                STGetTankMoveData r{};
                SetText(r.tankNumber, m.tankName);
                SetText(r.gpsId, m.gpsId);
                SetText(r.siteName, m.siteName);
                SetText(r.moveInDate, FormatDayNumber(m.time));
                records.append(RecordBytes(r));
            }
        }
        return sendList(info, records);
    }
    case CmdQueryGps: {
        const auto g = m_store.gpsUnit(f.text(0));
        if (!g || !allowed(g->stationId, info.code))
            return sendDefault(info);
        return send(GpsBytes(*g));
    }
    default:
        return sendDefault(info);
    }
}

/*
 * Drives one command-port connection. run reads requests with ReadRequest and handle answers each
 * one. For a station command, handle first checks through allowed and access that a live login at
 * the peer's address for that station holds the needed permission; commands without a handler get
 * their reply shape's empty answer. Any failure stores a reason with drop and ends the loop, and
 * the first reason is logged once at the end.
 */
#include "ProtocolSession.h"

#include "CommandHandlers.h"
#include "LoginGuard.h"
#include "StationStore.h"
#include "net/DayNumber.h"
#include "net/Records.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QtEndian>
#include <cstring>

// Byte 8 is the code letter, after '?', the 6-character GPS id and '$'. Example: "?123456$A000000"
// needs 102.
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

// Example: "101, 102x,+103,abc,0" gives {101, 102, 103}. "abc" has no leading integer, and 0 is
// skipped; a piece out of int range fails toInt and is skipped.
QSet<int> PermissionCodes(const QString &list)
{
    QSet<int> codes;
    for (const QString &piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The leading integer of the piece: blanks, an optional sign, digits.
        const QString t = piece.trimmed();
        qsizetype end = 0;
        if (end < t.size() && (t[end] == QLatin1Char('+') || t[end] == QLatin1Char('-')))
            ++end;
        // At most 10 characters (sign included), and ASCII digits only.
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
            // A shed connection is always logged; a peer that closed, or a server stopping, ends
            // quietly.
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
    // Only ends with a reason are logged.
    if (!m_dropReason.isEmpty())
        Log(QStringLiteral("closed connection %1:%2: %3").arg(m_peer).arg(m_peerPort).arg(m_dropReason),
            LogServerIoError);
}

bool ProtocolSession::pause(int ms)
{
    return m_io.pause(ms);
}

void ProtocolSession::trust()
{
    m_connection.trusted = true;
}

bool ProtocolSession::send(const QByteArray &bytes)
{
    return m_io.writeAll(bytes, m_options.readTimeoutMs);
}

bool ProtocolSession::sendInt(qint32 value)
{
    QByteArray b(4, 0);
    // Four bytes, least significant first.
    qToLittleEndian(value, b.data());
    return send(b);
}

bool ProtocolSession::sendMarker(const char *two)
{
    return send(QByteArray(two, 2));
}

bool ProtocolSession::sendList(const CommandInfo &info, const QList<QByteArray> &records)
{
    // The count sent is the capped one, so the client expects exactly the records that follow.
    qsizetype count = records.size();
    if (info.limited)
        count = qMin<qsizetype>(count, info.maxCount);
    if (!sendInt(qint32(count)))
        return false;
    const char *ack = info.ack == AckKind::LowerOk ? "ok" : "OK";
    for (qsizetype i = 0; i < count; ++i) {
        if (!send(records[i]))
            return false;
        // After each record the client must answer "ok" or "OK" within the read time-out, unless
        // the command asks for no acknowledgement; a missing or wrong answer ends the connection.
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
        return sendMarker(info.marker == AckKind::UpperOk ? "NO" : "no");
    case ReplyShape::Text:
    case ReplyShape::Record:
        return send(QByteArray(info.replySize, 0));
    case ReplyShape::CountedList:
    case ReplyShape::SampleBlock:
        return sendInt(0);
    case ReplyShape::PresetList:
        return true;
    case ReplyShape::LoginReply: {
        // A refused login sends only the userName field of an otherwise zero-filled reply, holding
        // "!ok".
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
    // Pools every login at this address for the station whose heartbeat is within sessionTimeoutS;
    // any login of role 0 makes the peer a manager.
    for (const LiveLogin &l : m_store.liveLogins(m_peer, stationId, now - m_options.sessionTimeoutS)) {
        a.loggedIn = true;
        a.manager = a.manager || l.roleNo == 0;
        a.codes.unite(PermissionCodes(l.permissions));
        names.append(l.userName);
    }
    a.users = names.join(QLatin1Char(','));
    return a;
}

bool ProtocolSession::allowed(const QString &stationId, qint16 command, int permission, PeerAccess &granted)
{
    // With login checking off, every request is allowed and marked as from a logged-in manager,
    // though the permission codes stay empty.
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
    // Any live login of the station trusts the connection, even if the permission check below
    // refuses.
    m_connection.trusted = true;
    // Permission 0 needs only a live login.
    if (permission == 0 || granted.codes.contains(permission))
        return true;
    Log(QStringLiteral("refused command %1 of station %2 to %3 (users %4): needs permission %5")
            .arg(command)
            .arg(stationId, m_peer, granted.users)
            .arg(permission),
        LogServerIoError);
    return false;
}

bool ProtocolSession::handle(const CommandInfo &info, const RequestFields &f)
{
    const CommandHandler *handler = FindHandler(info.code);
    if (!handler)
        return sendDefault(info);
    Call call(*this, m_store, info, f, NowDayNumber());
    // A station callback that cannot name a station counts as a refusal, and the handler's refusal
    // mode picks the answer.
    if (handler->station &&
        (!handler->station(call) || !allowed(call.stationId, info.code, handler->permission, call.granted))) {
        switch (handler->refusal) {
        case Refusal::Empty:
            return sendDefault(info);
        case Refusal::MinusOne:
            return sendInt(-1);
        case Refusal::Drop:
            drop(QString::fromLatin1(handler->dropReason));
            return false;
        }
    }
    return handler->run(call);
}

/*
 * Serves the instrument port, where each connection carries fixed 15-byte packets. For each
 * packet, serve waits for the first byte with the idle time and for the rest with the read
 * time-out. When login checking is on, it then requires a live login at the peer's address for the
 * packet's station that holds the packet's permission. An accepted packet is recorded in the store
 * and passed to Apply, which changes the stored instrument and GPS rows while holding the store's
 * unit-change mutex. Apply is static and takes any StationStore, so other code can drive the same
 * changes; only the keyboard-state query produces a reply.
 */
#include "InstrumentServer.h"

#include "ProtocolSession.h"
#include "SocketIo.h"
#include "StationStore.h"
#include "net/DayNumber.h"
#include "platform/Log.h"

#include <QDateTime>
#include <algorithm>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A packet is '?' then either '@' and a 5-character station id, or a 6-character GPS id and an
// 8-character code ('$', a letter, six parameter characters): 1+6+8 = 15.
constexpr int kPacketSize = 15;

// The six parameter characters hold the text reversed and padded with '0' behind it.
QString DecodeParameter(const QByteArray &six)
{
    // Example: "051000" reverses to "000150" and loses its three leading zeros, giving "150";
    // "5.0000" reverses to "0000.5" and keeps the zero before the point, giving "0.5".
    QByteArray reversed(six);
    std::reverse(reversed.begin(), reversed.end());
    qsizetype start = 0;
    // Stops one short of the end, so "000000" still yields "0".
    while (start < reversed.size() - 1 && reversed[start] == '0' && reversed[start + 1] != '.')
        ++start;
    return QString::fromLatin1(reversed.mid(start));
}

double WithLock(double status, bool locked)
{
    // Truncates to int, then sets or clears the bit of value 32: status 3 locked gives 35, and 35
    // unlocked gives 3. Any fractional part is lost.
    const int word = int(status);
    return double(locked ? (word | 32) : (word & ~32));
}

} // namespace

InstrumentServer::InstrumentServer(StationStore &store, const ServerOptions &options, QObject *parent)
    : ThreadedServer(options, QStringLiteral("instrument port"), parent), m_store(store)
{}

// serve runs on connection threads and uses m_store and m_refusals, so the connections are stopped
// here, while those members still exist.
InstrumentServer::~InstrumentServer()
{
    stopAll();
}

QByteArray InstrumentServer::Apply(StationStore &store, const QByteArray &packet)
{
    // Packets of the wrong size or without the leading '?' are ignored and store nothing.
    if (packet.size() != kPacketSize || packet[0] != '?')
        return {};
    // A packet reads a unit's rows, changes them and writes them back; packets come on connections of
    // their own, so two applied at once would lose one's change (a zeroing undone by a parameter write).
    const std::lock_guard<std::mutex> lock(store.unitChanges());
    // Station-wide lock: each GPS of the station gets locked, "$I100000" as its last code and the
    // lock bit in its status. There is no reply.
    if (packet[1] == '@') {
        // Lock every keyboard of the station.
        const QString station = QString::fromLatin1(packet.mid(2, 5));
        for (const QString &gps : store.stationGpsIds(station)) {
            InstrumentState s = store.instrument(gps);
            s.locked = true;
            s.lastCode = QStringLiteral("$I100000");
            store.putInstrument(s);
            if (auto unit = store.gpsUnit(gps)) {
                unit->status = WithLock(unit->status, true);
                store.putGps(*unit);
            }
        }
        return {};
    }
    const QString gpsId = QString::fromLatin1(packet.mid(1, 6));
    const QByteArray code = packet.mid(7, 8);
    auto unit = store.gpsUnit(gpsId);
    // An unknown GPS id, or a code not starting with '$', changes nothing.
    if (!unit || code[0] != '$')
        return {};
    InstrumentState s = store.instrument(gpsId);
    // Decoded for every letter, though only some letters use it.
    const QString param = DecodeParameter(code.mid(2, 6));
    const char letter = code[1];
    switch (letter) {
    case 'A':
        unit->weight = QStringLiteral("0");
        break;
    case 'B':
        s.fullRange = param;
        break;
    // Calibration sets the weight to the parameter when it reads as an integer; a parameter such
    // as "0.5" leaves the weight as it was.
    case 'C': {
        bool ok = false;
        const int kg = param.toInt(&ok);
        if (ok)
            unit->weight = QString::number(kg);
        break;
    }
    case 'D':
        // Restore returns every instrument setting to its default, unlocking too, and keeps only
        // the GPS id.
        s = InstrumentState{};
        s.gpsId = gpsId;
        break;
    case 'E':
        s.emptyWeight = param;
        break;
    case 'F':
        s.sensitivity = param;
        break;
    case 'G':
        s.totalRange = param;
        break;
    case 'H':
        s.zeroRange = param;
        break;
    case 'I':
        // Third code character '1' locks and '2' unlocks; '3' is the state query and changes
        // nothing.
        if (code[2] == '1')
            s.locked = true;
        else if (code[2] == '2')
            s.locked = false;
        break;
    default:
        // An unknown letter stores nothing.
        return {};
    }
    // The state query is the only accepted code that does not replace the last code.
    if (!(letter == 'I' && code[2] == '3'))
        s.lastCode = QString::fromLatin1(code);
    // The status lock bit is made to match s.locked on every accepted code, so a restore also
    // clears it.
    unit->status = WithLock(unit->status, s.locked);
    store.putInstrument(s);
    store.putGps(*unit);
    if (letter == 'I' && code[2] == '3')
        return QByteArray("$I") + (s.locked ? '1' : '2') + QByteArray("00000");
    return {};
}

void InstrumentServer::serve(Connection &connection)
{
    SocketIo io(connection.fd, stopping());
    const QString &peer = connection.peer;
    for (;;) {
        QByteArray packet(kPacketSize, 0);
        // Waiting for a packet uses the idle time; a failure here ends the connection without a
        // log line.
        if (!io.readExact(packet.data(), 1, idleTimeoutMs(connection)))
            break;
        if (!io.readExact(packet.data() + 1, kPacketSize - 1, m_options.readTimeoutMs)) {
            Log(QStringLiteral("instrument port: truncated packet from %1 (%2)")
                    .arg(peer, QLatin1String(io.lastError())),
                LogServerIoError);
            break;
        }
        // Checked before anything is stored: a peer without the right login leaves no trace but a log line.
        QString why;
        if (m_options.loginCheck) {
            // For a GPS packet the station comes from the unit's row; an unknown GPS gives an
            // empty station and is refused as having no login.
            const QString station =
                packet[1] == '@' ? QString::fromLatin1(packet.mid(2, 5))
                                 : m_store.gpsUnit(QString::fromLatin1(packet.mid(1, 6))).value_or(GpsRow{}).stationId;
            // -1 for a letter the instrument does not know, so such packets are refused even with
            // a login.
            const int code = InstrumentPermissionFor(packet);
            const qint64 since = QDateTime::currentSecsSinceEpoch() - m_options.sessionTimeoutS;
            QSet<int> codes;
            bool loggedIn = false;
            if (!station.isEmpty()) {
                // Only logins from this address whose heartbeat falls within sessionTimeoutS
                // count; their permission codes are pooled.
                for (const LiveLogin &l : m_store.liveLogins(peer, station, since)) {
                    loggedIn = true;
                    codes.unite(PermissionCodes(l.permissions));
                }
            }
            if (!loggedIn)
                why = QStringLiteral("no login of its station");
            else if (code < 0 || !codes.contains(code))
                why = QStringLiteral("needs permission %1").arg(code);
            // Any live login of the station makes the connection trusted, even when the permission
            // is missing.
            if (loggedIn)
                connection.trusted = true;
        }
        if (!why.isEmpty()) {
            // A refusal keeps the connection open, and the throttle bounds the log lines.
            m_refusals.log(QStringLiteral("instrument packet from %1 refused: %2").arg(peer, why), LogServerIoError);
            continue;
        }
        // The packet is recorded before it is applied; a failed record is logged, but the packet
        // is still applied.
        if (!m_store.addPacket(peer, packet, NowDayNumber()))
            Log(QStringLiteral("instrument packet from %1 not recorded").arg(peer), LogServerIoError);
        const QByteArray reply = Apply(m_store, packet);
        // Only a failed write of a reply ends the connection.
        if (!reply.isEmpty() && !io.writeAll(reply, m_options.readTimeoutMs))
            break;
    }
}

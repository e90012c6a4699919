// The station server as an attacker meets it: commands refused by role and allowed by role, the
// manager's account, connection floods and silent peers, a peer that never reads, packet floods on the
// instrument port, password guessing, oversized HTTP requests, the database file's mode and the options.
// Peers use addresses of their own (127.0.0.x), since the server tells logins apart by address.
#include "net/CommandTable.h"
#include "net/DayNumber.h"
#include "net/Records.h"
#include "support/StationServerProcess.h"
#include "support/WireBytes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tuple>

using namespace velktest;

namespace {

// Station id put into every login and request; the demo data's logins are checked against it.
const QString kStation = QStringLiteral("10001");
// initTestCase logs guest, admin, oper and spare in from these four addresses in that order, and
// later tests choose the role a command runs under by choosing the address it is sent from.
const QString kGuestAddress = QStringLiteral("127.0.0.2");
const QString kManagerAddress = QStringLiteral("127.0.0.3");
const QString kOperatorAddress = QStringLiteral("127.0.0.4");
const QString kSpareAddress = QStringLiteral("127.0.0.5");
// The demo's spare role 1 (guest, read-only: open alarms, devices, statistics, renewal list) holds these
// codes, none of which lets a command change anything; spare role 2 (the user "spare" added here) none.
const QList<int> kGuestCodes{3, 5, 6, 7};

// A raw connection from a chosen loopback address.
class Peer
{
public:
    // Binds to the given local address on any port before connecting, so the server sees that
    // source address. A positive receiveBuffer caps both Qt's read buffer and the kernel's
    // SO_RCVBUF, so a peer that never reads fills up after a few kilobytes and the server's writes
    // to it stall; nonReadingPeerAndStop relies on this.
    explicit Peer(const QString &from = QStringLiteral("127.0.0.1"), int receiveBuffer = 0)
    {
        m_socket.bind(QHostAddress(from), 0);
        if (receiveBuffer > 0) {
            m_socket.setReadBufferSize(receiveBuffer); // nor does the socket read on its own behind our back
            const int fd = int(m_socket.socketDescriptor());
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        }
    }
    bool open(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }
    // Waits up to 5 s for the bytes to leave; the write's result is not checked, so a failed send
    // shows up only in the reply the test then reads.
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }
    // Up to n bytes: fewer when the connection ends or nothing comes for timeoutMs.
    QByteArray read(int n, int timeoutMs = 5000)
    {
        // Waits in steps of at most 200 ms. The loop stops early only when no bytes are pending,
        // the wait brings nothing and the socket is no longer connected, so a live but quiet
        // connection is polled until the deadline.
        QDeadlineTimer deadline(timeoutMs);
        while (m_buffer.size() < n && !deadline.hasExpired()) {
            if (m_socket.bytesAvailable() == 0 &&
                !m_socket.waitForReadyRead(int(qMin<qint64>(200, deadline.remainingTime()))) &&
                m_socket.state() != QAbstractSocket::ConnectedState)
                break;
            m_buffer += m_socket.readAll();
        }
        // Bytes past n stay in m_buffer for the next call, so one reply can be read in parts, as
        // LoginOn does with 10 and then 18 bytes.
        const QByteArray out = m_buffer.left(n);
        m_buffer.remove(0, out.size());
        return out;
    }
    // With timeoutMs 0 the deadline has already expired, so the loop never runs and the result is
    // only whether the socket is already disconnected; run uses this for replies that are not
    // Silent.
    bool closedByServer(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            // Incoming bytes are read and thrown away so that the server can finish its pending
            // writes and the close can be seen.
            m_socket.waitForReadyRead(100);
            m_socket.readAll();
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }
    // Gives direct access for writes that must not block, such as the flood and the stuck peers.
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    // Holds bytes already received but not yet returned by read.
    QByteArray m_buffer;
};

// Command code followed by the raw login record; the station defaults to kStation, and every
// caller in this file uses that default.
QByteArray LoginRequest(const QString &user, const QString &password, const QString &station = kStation)
{
    STLoginRequest req{};
    SetText(req.stationId, station);
    SetText(req.userName, user);
    SetText(req.password, password);
    return Code(CmdLogin) + RecordBytes(req);
}

// The login number, 0 for "!ok", -1 for no answer.
qint32 LoginOn(Peer &p, const QString &user, const QString &password, int timeoutMs = 10000)
{
    // Reads the first 10 bytes; a refusal starts with "!ok" and a NUL. Any other answer is read 18
    // bytes further, and the login number is the little-endian int32 at offset 14 of that second
    // part, i.e. bytes 24 to 27 of the 28-byte answer. A short read at either step gives -1.
    p.send(LoginRequest(user, password));
    const QByteArray name = p.read(10, timeoutMs);
    if (name.size() < 10)
        return -1;
    if (name.startsWith(QByteArray("!ok\0", 4)))
        return 0;
    const QByteArray rest = p.read(18, timeoutMs);
    return rest.size() == 18 ? qFromLittleEndian<qint32>(rest.constData() + 14) : -1;
}

// Logs in on a new connection from the address; the default password is the one the demo users are
// logged in with here. The connection is closed when the function returns, and later commands from
// the same address still count as logged in.
qint32 LoginFrom(const QString &address, quint16 port, const QString &user,
                 const QString &password = QStringLiteral("123456"))
{
    Peer p(address);
    if (!p.open(port))
        return -1;
    return LoginOn(p, user, password);
}

// For example, ("100003", "$A000000") gives "?100003$A000000". Only the first six characters of
// gps are used.
QByteArray InstrumentPacket(const QByteArray &gps, const QByteArray &code)
{
    return QByteArray("?") + gps.left(6) + code;
}

// Reads the kB figure from the VmRSS line of the Linux /proc status file; for example "VmRSS:
// 12345 kB" gives 12345. Returns -1 when the file cannot be opened or has no such line.
qint64 ResidentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Tells run how to read the server's answer and decide whether the command was done.
enum class Reply {
    Marker,   // 2 bytes, "ok" when done
    Positive, // int32, > 0 when done
    Count,    // int32 count, 0 when refused
    Silent,   // no reply: a refusal ends the connection
};

// One command checked by role. code is the permission a role must hold to run it. An empty request
// is built in the test loop, and an empty effect skips the database check.
struct GuardedCommand
{
    QString name; // with the permission code the client checks
    int code;
    QByteArray request;
    Reply reply;
    QString effect; // a query whose value changes when the command takes effect
};

} // namespace

class tst_StationServerGuards : public QObject
{
    Q_OBJECT
private:
    // Shared server with the demo data, started in initTestCase and stopped in cleanupTestCase.
    // Tests that need fresh data or special options start their own local StationServerProcess
    // instead.
    StationServerProcess m_server;
    // Returns the single value of a query run on the shared server's database.
    QVariant db(const QString &sql) { return m_server.dbValue(sql); }
    int dbInt(const QString &sql) { return db(sql).toInt(); }

    // The rows run in this order and depend on it: the user is added before it is changed and
    // deleted, and the site and tank ids are read here, before any row runs. So lastSite is the
    // highest site id before "create site" adds one, and otherSite is chosen so that it is neither
    // the tank's current site nor the site that "delete site" removes.
    QList<GuardedCommand> guardedCommands()
    {
        QList<GuardedCommand> rows;
        STStationInfo info{};
        // The effect query reads the station name, which must stay the same after a refusal and
        // change after the manager's run.
        SetText(info.stationName, QStringLiteral("改名砂浆站"));
        rows.append({QStringLiteral("station information, 1"), 1,
                     Code(CmdUpdateStationInfo) + Id10(kStation) + RecordBytes(info), Reply::Marker,
                     QStringLiteral("SELECT name FROM stations")});
        // No effect query, so only the Count answer is checked: a positive count means served and
        // 0 means refused.
        rows.append({QStringLiteral("user count, 2"), 2, Code(CmdUserCount) + Id10(kStation), Reply::Count, QString()});
        STLoginUser add{};
        // dataId -1, the same value initTestCase uses to add the spare user.
        add.dataId = -1;
        SetText(add.userId, QStringLiteral("301"));
        SetText(add.userName, QStringLiteral("新人"));
        SetText(add.password, QStringLiteral("pw301"));
        add.roleNumber = 1;
        SetText(add.stationId, kStation);
        rows.append({QStringLiteral("add user, 2"), 2, Code(CmdAddUser) + RecordBytes(add), Reply::Marker,
                     QStringLiteral("SELECT COUNT(*) FROM users WHERE user_id = '301'")});
        STLoginUser change{};
        // Rewrites oper's own record with a phone number; the phone column is the effect that must
        // stay unchanged after a refusal.
        change.dataId = dbInt(QStringLiteral("SELECT data_id FROM users WHERE user_name = 'oper'"));
        SetText(change.userId, QStringLiteral("102"));
        SetText(change.userName, QStringLiteral("oper"));
        SetText(change.password, QStringLiteral("123456"));
        change.roleNumber = 1;
        SetText(change.phone, QStringLiteral("13900000000"));
        SetText(change.stationId, kStation);
        rows.append({QStringLiteral("update user, 2"), 2, Code(CmdUpdateUser) + RecordBytes(change), Reply::Marker,
                     QStringLiteral("SELECT phone FROM users WHERE user_name = 'oper'")});
        // The user added by the manager above.
        rows.append({QStringLiteral("delete user, 2"), 2, QByteArray(), Reply::Marker,
                     QStringLiteral("SELECT COUNT(*) FROM users WHERE user_id = '301'")});
        // Role 4 with permission text "1,". This command is Silent, so a refusal has to end the
        // connection, which commandsFollowTheRole checks.
        STRoleManage role{};
        SetText(role.roleName, QStringLiteral("质检员"));
        role.roleNumber = 4;
        SetText(role.permissions, QStringLiteral("1,"));
        SetText(role.stationId, kStation);
        rows.append({QStringLiteral("save role, 2"), 2, Code(CmdSaveRole) + RecordBytes(role), Reply::Silent,
                     QStringLiteral("SELECT name FROM roles WHERE role_no = 4")});
        // The request carries a time range from day number 0 to one day past now; a positive int32
        // answer means served, and the alarm count is the effect.
        rows.append({QStringLiteral("delete alarm history, 4"), 4,
                     Code(CmdCountWarnings) + Id10(kStation) + Float64(0) + Float64(NowDayNumber() + 1),
                     Reply::Positive, QStringLiteral("SELECT COUNT(*) FROM alarms")});
        SiteRecord site{};
        SetText(site.stationId, kStation);
        SetText(site.siteName, QStringLiteral("新建工地"));
        rows.append({QStringLiteral("create site, 107"), 107, Code(CmdCreateSite) + RecordBytes(site), Reply::Positive,
                     QStringLiteral("SELECT COUNT(*) FROM sites WHERE name = '新建工地'")});
        // The lowest site id is renamed, so the effect is that site's name.
        const int firstSite = dbInt(QStringLiteral("SELECT MIN(data_id) FROM sites"));
        SiteRecord rename{};
        rename.dataId = firstSite;
        SetText(rename.stationId, kStation);
        SetText(rename.siteName, QStringLiteral("改名工地"));
        rows.append({QStringLiteral("update site, 100"), 100, Code(CmdUpdateSite) + RecordBytes(rename),
                     Reply::Positive, QStringLiteral("SELECT name FROM sites WHERE data_id = %1").arg(firstSite)});
        // Read before the "create site" row runs, so the site deleted is one that existed before
        // that row, not the one it creates.
        const int lastSite = dbInt(QStringLiteral("SELECT MAX(data_id) FROM sites"));
        rows.append({QStringLiteral("delete site, 108"), 108, Code(CmdDeleteSite) + Int32(lastSite), Reply::Positive,
                     QStringLiteral("SELECT COUNT(*) FROM sites WHERE data_id = %1").arg(lastSite)});
        // The lowest tank id; the update, move and replace rows all use this tank.
        const int tank = dbInt(QStringLiteral("SELECT MIN(data_id) FROM tanks"));
        STTankInfoUpdate tankChange{};
        tankChange.dataId = tank;
        SetText(tankChange.tankName, QStringLiteral("改名罐"));
        rows.append({QStringLiteral("update tank, 101"), 101, Code(CmdUpdateTank) + RecordBytes(tankChange),
                     Reply::Positive, QStringLiteral("SELECT name FROM tanks WHERE data_id = %1").arg(tank)});
        // A site_id that differs from the tank's current one and does not belong to the site
        // deleted earlier in the list, so the move has a valid target.
        const int otherSite = dbInt(
            QStringLiteral("SELECT site_id FROM sites WHERE site_id <> (SELECT site_id FROM tanks WHERE data_id = %1)"
                           " AND data_id <> %2 LIMIT 1")
                .arg(tank)
                .arg(lastSite));
        rows.append({QStringLiteral("move tank, 109"), 109, Code(CmdMoveTank) + Int32(tank) + Int32(otherSite),
                     Reply::Positive, QStringLiteral("SELECT site_id FROM tanks WHERE data_id = %1").arg(tank)});
        // Silent command; the tank_moves count is the effect.
        STTankMoveLog move{};
        SetText(move.tankName, QStringLiteral("1号罐"));
        SetText(move.gpsId, QStringLiteral("100002"));
        SetText(move.siteName, QStringLiteral("改名工地"));
        SetText(move.stationId, kStation);
        rows.append({QStringLiteral("record tank move, 109"), 109, Code(CmdLogTankMove) + RecordBytes(move),
                     Reply::Silent, QStringLiteral("SELECT COUNT(*) FROM tank_moves")});
        // The highest tank id is sent first and the tank from above second; the effect is moved_in
        // of the first.
        const int fresh = dbInt(QStringLiteral("SELECT MAX(data_id) FROM tanks"));
        rows.append({QStringLiteral("replace instrument, 110"), 110,
                     Code(CmdReplaceInstrument) + Int32(fresh) + Int32(tank), Reply::Positive,
                     QStringLiteral("SELECT moved_in FROM tanks WHERE data_id = %1").arg(fresh)});
        return rows;
    }

    // Sends the command on a fresh connection from the address; true when the server says it was done.
    bool run(const QString &from, const GuardedCommand &c, bool *closed = nullptr)
    {
        // A new connection for each run, so a refusal that ends one connection does not affect the
        // next command. false also when connecting fails.
        Peer p(from);
        if (!p.open(m_server.protocolPort()))
            return false;
        p.send(c.request);
        bool done = false;
        switch (c.reply) {
        case Reply::Marker:
            // Only the exact bytes "ok" count; "no", a short read or silence all mean not done.
            done = p.read(2) == "ok";
            break;
        case Reply::Positive:
        case Reply::Count: {
            const QByteArray b = p.read(4);
            // The first four bytes as a little-endian int32 must be positive; 0, -1 or fewer than
            // four bytes mean refused.
            done = b.size() == 4 && qFromLittleEndian<qint32>(b.constData()) > 0;
            break;
        }
        case Reply::Silent:
            // Served when the connection still answers the next request.
            p.send(Code(CmdServerTime));
            done = p.read(25).size() == 25;
            break;
        }
        if (closed)
            *closed = p.closedByServer(c.reply == Reply::Silent ? 3000 : 0);
        return done;
    }

private slots:
    void initTestCase()
    {
        // Demo data; each login must return a positive login number from its own address.
        QVERIFY(m_server.start(QStringLiteral("demo")));
        QVERIFY(LoginFrom(kGuestAddress, m_server.protocolPort(), QStringLiteral("guest")) > 0);
        QVERIFY(LoginFrom(kManagerAddress, m_server.protocolPort(), QStringLiteral("admin")) > 0);
        QVERIFY(LoginFrom(kOperatorAddress, m_server.protocolPort(), QStringLiteral("oper")) > 0);
        STLoginUser spare{};
        spare.dataId = -1;
        SetText(spare.userId, QStringLiteral("104"));
        SetText(spare.userName, QStringLiteral("spare"));
        SetText(spare.password, QStringLiteral("123456"));
        spare.roleNumber = 3;
        SetText(spare.stationId, kStation);
        // The manager adds the user spare under the role number set above. This has to succeed
        // before spare can log in on the next line.
        QVERIFY(run(kManagerAddress, {QString(), 0, Code(CmdAddUser) + RecordBytes(spare), Reply::Marker, QString()}));
        QVERIFY(LoginFrom(kSpareAddress, m_server.protocolPort(), QStringLiteral("spare")) > 0);
    }

    // Each guarded command: from a role without its code it is refused and changes nothing (and a refused
    // command without a reply ends its connection); from a role with the code, the guest's or the
    // manager's, it is done.
    void commandsFollowTheRole()
    {
        // Taken by value so that the empty delete-user request can be filled in.
        for (GuardedCommand c : guardedCommands()) {
            // User 301 exists only after the "add user" row has run earlier in this loop, so its
            // data_id can only be read here.
            if (c.request.isEmpty()) // delete the user the manager added
                c.request = Code(CmdDeleteUser) +
                            Int32(dbInt(QStringLiteral("SELECT data_id FROM users WHERE user_id = '301'")));
            // The first two request bytes as a little-endian int16 are the command number that the
            // log line "refused command N" must name.
            const qint16 command = qFromLittleEndian<qint16>(c.request.constData());
            const QVariant before = c.effect.isEmpty() ? QVariant() : db(c.effect);
            const bool guestHolds = kGuestCodes.contains(c.code);
            // For example, "delete site" has code 108, which is not in kGuestCodes, so it is
            // refused from the spare and the guest addresses and then run from the manager's. None
            // of the codes in guardedCommands is in the list, so every row ends on the manager
            // address.
            const QList<QString> refusedFrom =
                guestHolds ? QList<QString>{kSpareAddress} : QList<QString>{kSpareAddress, kGuestAddress};
            for (const QString &from : refusedFrom) {
                const QString row = c.name + QStringLiteral(" from ") + from;
                bool closed = false;
                QVERIFY2(!run(from, c, &closed), qPrintable(row));
                // A Silent command has no answer to carry the refusal, so the closed connection is
                // the only sign of it.
                if (c.reply == Reply::Silent)
                    QVERIFY2(closed, qPrintable(row));
                if (!c.effect.isEmpty())
                    QVERIFY2(db(c.effect) == before, qPrintable(row));
                // The log may lag behind the answer, so QTRY retries until its timeout.
                QTRY_VERIFY2(m_server.serverLog().contains(QStringLiteral("refused command %1").arg(command)),
                             qPrintable(row));
            }
            // Every refused attempt left the effect unchanged, so a change here can only come from
            // this run.
            QVERIFY2(run(guestHolds ? kGuestAddress : kManagerAddress, c), qPrintable(c.name));
            if (!c.effect.isEmpty())
                QVERIFY2(db(c.effect) != before, qPrintable(c.name));
        }
        QTRY_VERIFY(m_server.serverLog().contains(QStringLiteral("(users spare)")));
        // Once the spare role is given a permission, its users may do that and still nothing else.
        STRoleManage spare{};
        SetText(spare.roleName, QStringLiteral("备用角色1"));
        spare.roleNumber = 2;
        SetText(spare.permissions, QStringLiteral("108,"));
        SetText(spare.stationId, kStation);
        QVERIFY(run(kManagerAddress, {QString(), 0, Code(CmdSaveRole) + RecordBytes(spare), Reply::Silent, QString()}));
        const int site = dbInt(QStringLiteral("SELECT MAX(data_id) FROM sites"));
        // After that save, delete site from the guest address succeeds and the site is gone, while
        // create site (code 107) is still refused from the same address.
        QVERIFY(run(kGuestAddress, {QString(), 0, Code(CmdDeleteSite) + Int32(site), Reply::Positive, QString()}));
        QCOMPARE(dbInt(QStringLiteral("SELECT COUNT(*) FROM sites WHERE data_id = %1").arg(site)), 0);
        SiteRecord s{};
        SetText(s.stationId, kStation);
        SetText(s.siteName, QStringLiteral("仍不可建"));
        QVERIFY(!run(kGuestAddress, {QString(), 0, Code(CmdCreateSite) + RecordBytes(s), Reply::Positive, QString()}));
    }

    // Passwords reach only the station manager; only the manager changes the manager's account, even for
    // a role that may manage users.
    void managerAccount()
    {
        // Reads up to four records of 176 bytes, waiting up to 3 s for each, and collects their
        // password fields; then reports whether the server closed the connection within 3 s.
        const auto listFrom = [this](const QString &from, bool *closed) {
            Peer p(from);
            p.open(m_server.protocolPort());
            p.send(Code(CmdListUsers) + Id10(kStation));
            QStringList passwords;
            for (int i = 0; i < 4; ++i) { // admin, oper, guest, spare
                const QByteArray r = p.read(176, 3000);
                if (r.size() == 176)
                    passwords << GetText(RecordFromBytes<STLoginUser>(r).password);
            }
            *closed = p.closedByServer(3000);
            return passwords;
        };
        bool closed = false;
        // The guest gets no records and a closed connection.
        QVERIFY(listFrom(kGuestAddress, &closed).isEmpty());
        QVERIFY(closed);
        // The operator gets all four records with every password empty, and the connection stays
        // open.
        QCOMPARE(listFrom(kOperatorAddress, &closed), QStringList({QString(), QString(), QString(), QString()}));
        QVERIFY(!closed);
        // Only the manager's list carries a real password.
        QVERIFY(listFrom(kManagerAddress, &closed).contains(QStringLiteral("123456")));

        STLoginUser takeover{};
        // The account with role number 0 is the manager's; the update targets its data_id.
        takeover.dataId = dbInt(QStringLiteral("SELECT data_id FROM users WHERE role_no = 0"));
        SetText(takeover.userId, QStringLiteral("101"));
        SetText(takeover.userName, QStringLiteral("admin"));
        SetText(takeover.password, QStringLiteral("taken"));
        takeover.roleNumber = 0;
        SetText(takeover.stationId, kStation);
        const GuardedCommand c{QString(), 0, Code(CmdUpdateUser) + RecordBytes(takeover), Reply::Marker, QString()};
        const QString password = QStringLiteral("SELECT password FROM users WHERE role_no = 0");
        // Both refusals must leave the stored password at its starting value.
        for (const QString &from : {kGuestAddress, kOperatorAddress}) {
            QVERIFY2(!run(from, c), qPrintable(from));
            QCOMPARE(db(password).toString(), QStringLiteral("123456"));
        }
        // From here on the shared server's manager password is 654321; no later test logs in to
        // m_server as admin.
        SetText(takeover.password, QStringLiteral("654321"));
        QVERIFY(run(kManagerAddress,
                    {QString(), 0, Code(CmdUpdateUser) + RecordBytes(takeover), Reply::Marker, QString()}));
        QCOMPARE(db(password).toString(), QStringLiteral("654321"));
    }

    // Instrument packets follow the same rule: refused ones are neither applied nor stored.
    void instrumentPacketsFollowTheRole()
    {
        // Unit 100003 starts with a weight that is not "0", so the manager's packets below can be
        // seen to change it.
        const QString weight = QStringLiteral("SELECT weight FROM gps_units WHERE gps_id = '100003'");
        const QString stored = QStringLiteral("SELECT COUNT(*) FROM instrument_packets");
        QVERIFY(db(weight).toString() != QStringLiteral("0"));
        const int before = dbInt(stored);
        Peer guest(kGuestAddress);
        QVERIFY(guest.open(m_server.instrumentPort()));
        // The guest address sends two packets, neither of which may change the weight or add a
        // stored packet.
        guest.send(InstrumentPacket("100003", "$A000000"));
        guest.send(InstrumentPacket("100003", "$I300000"));
        QCOMPARE(guest.read(8, 2000).size(), 0); // not even the state query is answered
        QVERIFY(db(weight).toString() != QStringLiteral("0"));
        QCOMPARE(dbInt(stored), before);
        QTRY_VERIFY(m_server.serverLog().contains(QStringLiteral("needs permission 102")));
        Peer manager(kManagerAddress);
        QVERIFY(manager.open(m_server.instrumentPort()));
        manager.send(InstrumentPacket("100003", "$A000000"));
        manager.send(InstrumentPacket("100003", "$I300000"));
        // The manager's two packets get 8 bytes of answer, set the weight to "0" and are both
        // stored.
        QCOMPARE(manager.read(8).size(), 8);
        QCOMPARE(db(weight).toString(), QStringLiteral("0"));
        QCOMPARE(dbInt(stored), before + 2);
    }

    // The heartbeat of a login number the server does not know is answered "no".
    // Without a login of the station at its address a peer gets each command's empty answer, byte for
    // byte what the client takes as "nothing" or "refused", or a closed connection where no answer can say
    // so; nothing is changed.
    void refusedWithoutALogin()
    {
        // An address that no test logs in from.
        const QString stranger = QStringLiteral("127.0.0.8");
        // An empty expected answer means the connection must end instead.
        const QByteArray closed; // the connection ends instead
        const int user = dbInt(QStringLiteral("SELECT data_id FROM users WHERE user_name = 'oper'"));
        const int site = dbInt(QStringLiteral("SELECT MIN(data_id) FROM sites"));
        const int sites = dbInt(QStringLiteral("SELECT COUNT(*) FROM sites"));
        const int alarms = dbInt(QStringLiteral("SELECT COUNT(*) FROM alarms"));
        const int operations = dbInt(QStringLiteral("SELECT COUNT(*) FROM operation_log"));
        STLoginUser add{};
        SetText(add.userId, QStringLiteral("401"));
        SetText(add.userName, QStringLiteral("外人"));
        SetText(add.password, QStringLiteral("x"));
        SetText(add.stationId, kStation);
        SiteRecord newSite{};
        SetText(newSite.stationId, kStation);
        SetText(newSite.siteName, QStringLiteral("外人工地"));
        STWarnMessageServer alarm{};
        SetText(alarm.gpsId, QStringLiteral("100002"));
        SetText(alarm.stationId, kStation);
        alarm.kind = 3;
        STOperationLog operation{};
        SetText(operation.stationId, kStation);
        STTankMoveQuery moves{};
        SetText(moves.startTime, QStringLiteral("2000-01-01 00:00:00"));
        SetText(moves.endTime, QStringLiteral("2100-01-01 00:00:00"));
        SetText(moves.stationId, kStation);
        // The station id as its raw five Latin-1 bytes, for the requests built with station5
        // rather than Id10.
        const QByteArray station5 = kStation.toLatin1();
        const double now = NowDayNumber();
        const QList<std::tuple<const char *, QByteArray, QByteArray>> rows{
            {"station information", Code(CmdQueryStationInfo) + Id10(kStation), QByteArray(256, 0)},
            {"station update", Code(CmdUpdateStationInfo) + Id10(kStation) + RecordBytes(STStationInfo{}), "no"},
            {"user count", Code(CmdUserCount) + Id10(kStation), Int32(0)},
            {"user list", Code(CmdListUsers) + Id10(kStation), closed},
            {"add user", Code(CmdAddUser) + RecordBytes(add), "no"},
            {"delete user", Code(CmdDeleteUser) + Int32(user), "no"},
            {"create site", Code(CmdCreateSite) + RecordBytes(newSite), Int32(-1)},
            {"delete site", Code(CmdDeleteSite) + Int32(site), Int32(0)},
            {"sites", Code(CmdDownloadSites) + Id10(kStation), Int32(0)},
            {"day production", Code(CmdDayProduction) + Float64(now) + Id10(kStation), QByteArray(204, 0)},
            {"month production", Code(CmdMonthProduction) + Float64(now) + station5, QByteArray(100, 0)},
            {"weight changes",
             Code(CmdWeightChanges) + Int32(100) + Float64(0) + Float64(now + 1) + station5 + "100002", Int32(0)},
            {"role usable", Code(CmdRoleUsable) + Id10(kStation) + Int32(1), "NO"},
            {"GPS unit", Code(CmdQueryGps) + Id10(QStringLiteral("100002")), QByteArray(64, 0)},
            {"report alarm", Code(CmdReportWarning) + RecordBytes(alarm), "no"},
            {"operation record", Code(CmdLogOperation) + RecordBytes(operation), closed},
            {"tank moves", Code(CmdQueryTankMoves) + RecordBytes(moves), Int32(0)},
        };
        // Each row gets its own connection. The answer must match byte for byte, and nothing may
        // follow it within 300 ms.
        for (const auto &[name, request, expected] : rows) {
            Peer p(stranger);
            QVERIFY(p.open(m_server.protocolPort()));
            p.send(request);
            if (expected.isEmpty()) {
                QVERIFY2(p.closedByServer(5000), name);
                continue;
            }
            QVERIFY2(p.read(int(expected.size())) == expected, name);
            QVERIFY2(p.read(1, 300).isEmpty(), name); // nothing after the answer
        }
        // After every row has been sent, oper still exists and the site, alarm and operation
        // counts are what they were before.
        QCOMPARE(dbInt(QStringLiteral("SELECT COUNT(*) FROM users WHERE data_id = %1").arg(user)), 1);
        QCOMPARE(dbInt(QStringLiteral("SELECT COUNT(*) FROM sites")), sites);
        QCOMPARE(dbInt(QStringLiteral("SELECT COUNT(*) FROM alarms")), alarms);
        QCOMPARE(dbInt(QStringLiteral("SELECT COUNT(*) FROM operation_log")), operations);
    }

    void heartbeatOfAnUnknownLogin()
    {
        Peer p(kManagerAddress);
        QVERIFY(p.open(m_server.protocolPort()));
        // The manager's address holds a login, yet this number is still answered with exactly
        // "no".
        p.send(Code(CmdHeartbeat) + Int32(12345));
        QCOMPARE(p.read(2), QByteArray("no"));
    }

    // 300 connections that never send a byte fill no slot a real client needs.
    void silentConnectionsThenALogin()
    {
        // Its own server with the empty data, so the 300 connections do not disturb the shared
        // one.
        StationServerProcess s;
        QVERIFY(s.start(QStringLiteral("empty")));
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        // The sockets connect and never send a byte; each is kept open until the test ends.
        for (int i = 0; i < 300; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(s.host(), s.protocolPort());
        }
        for (auto &c : silent)
            c->waitForConnected(5000);
        // The timer covers connecting and logging in, which must take under 1 s in total even with
        // 300 silent peers.
        QElapsedTimer timer;
        timer.start();
        Peer p;
        QVERIFY(p.open(s.protocolPort()));
        QVERIFY(LoginOn(p, QStringLiteral("admin"), QStringLiteral("123456"), 5000) > 0);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // The log shows that the server dropped silent connections to make room.
        QTRY_VERIFY(s.serverLog().contains(QStringLiteral("shed to make room")));
    }

    // Before a login a connection has a short idle time; after one it keeps the long one.
    void idleTimeBeforeALogin()
    {
        StationServerProcess s;
        // With --auth-timeout 500, a connection that has not logged in is closed within 10 s.
        QVERIFY(s.start(QStringLiteral("empty"), {QStringLiteral("--auth-timeout"), QStringLiteral("500")}));
        Peer silent;
        QVERIFY(silent.open(s.protocolPort()));
        Peer client;
        QVERIFY(client.open(s.protocolPort()));
        QVERIFY(LoginOn(client, QStringLiteral("admin"), QStringLiteral("123456")) > 0);
        QVERIFY(silent.closedByServer(10000));
        // One second, twice the auth timeout, passes before the logged-in client asks; it must
        // still be answered, with a user count of 1.
        QTest::qWait(1000);
        client.send(Code(CmdUserCount) + Id10(kStation));
        QCOMPARE(client.read(4), Int32(1));
    }

    // A peer that asks for much and reads nothing holds only its own connection: others are served, the
    // write gives up at its deadline, and SIGTERM ends the server at once.
    void nonReadingPeerAndStop()
    {
        StationServerProcess s;
        // --read-timeout 3000; the manager's address is logged in before the stuck peers connect.
        QVERIFY(s.start(QStringLiteral("empty"), {QStringLiteral("--read-timeout"), QStringLiteral("3000")}));
        QVERIFY(LoginFrom(kManagerAddress, s.protocolPort(), QStringLiteral("admin")) > 0);
        QByteArray requests;
        // 40000 station-information queries are sent in one write, asking for far more answer
        // bytes than the 4096-byte receive buffers can hold.
        for (int i = 0; i < 40000; ++i)
            requests += Code(CmdQueryStationInfo) + Id10(kStation);
        const auto stuckPeer = [&] {
            auto p = std::make_unique<Peer>(kManagerAddress, 4096);
            p->open(s.protocolPort());
            p->socket().write(requests); // queued; the server's replies are never read
            p->socket().flush();
            return p;
        };
        // The unique_ptr keeps the stuck connection open until the function ends.
        auto first = stuckPeer();
        QTest::qWait(500);
        Peer other(kManagerAddress);
        QVERIFY(other.open(s.protocolPort()));
        other.send(Code(CmdUserCount) + Id10(kStation));
        // A second connection from the same address is still served while the first is stuck.
        QCOMPARE(other.read(4), Int32(1));
        // Waits up to 20 s for the log line that shows the stalled write gave up.
        QTRY_VERIFY_WITH_TIMEOUT(s.serverLog().contains(QStringLiteral("command 9813 not completed")), 20000);

        auto second = stuckPeer();
        QTest::qWait(500);
        QElapsedTimer timer;
        timer.start();
        // A second stuck peer is open while the server stops; the stop must still take under 3 s
        // and log that the server stopped.
        s.stop();
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(s.serverLog().contains(QStringLiteral("station-server stopped")));
    }

    // Packets from a peer without a login are dropped unstored, with few log lines, while a client logs in.
    void packetFloodFromAStranger()
    {
        StationServerProcess s;
        QVERIFY(s.start(QStringLiteral("demo")));
        // Instrument count before the flood; it must not change.
        const int instruments = s.dbValue(QStringLiteral("SELECT COUNT(*) FROM instruments")).toInt();
        Peer flood(QStringLiteral("127.0.0.9"));
        QVERIFY(flood.open(s.instrumentPort()));
        QByteArray packets;
        // 20000 packets for unit 100002, alternating between two codes.
        for (int i = 0; i < 20000; ++i)
            packets += InstrumentPacket("100002", i % 2 ? "$A000000" : "$B000540");
        // Written without waiting, so the login on the next line competes with the flood and must
        // still succeed.
        flood.socket().write(packets);
        QVERIFY(LoginFrom(QStringLiteral("127.0.0.1"), s.protocolPort(), QStringLiteral("admin")) > 0);
        // Waits up to 20 s for the whole flood to leave before disconnecting.
        flood.socket().waitForBytesWritten(20000);
        flood.socket().disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(s.serverLog().count(QStringLiteral("refused: no login of its station")) > 0, 10000);
        // The extra 500 ms lets the server finish the rest of the flood before the counts are
        // read.
        QTest::qWait(500);
        QCOMPARE(s.dbValue(QStringLiteral("SELECT COUNT(*) FROM instrument_packets")).toInt(), 0);
        QCOMPARE(s.dbValue(QStringLiteral("SELECT COUNT(*) FROM instruments")).toInt(), instruments);
        // Fewer than 100 log lines for 20000 packets.
        QVERIFY(s.serverLog().count(QStringLiteral("instrument packet from")) < 100);
    }

    // Five wrong passwords are answered at once; then each failure waits longer, and while a pair is
    // locked even the right password is refused. Other addresses and a later success are not held up.
    void passwordBackOff()
    {
        // The delay is long enough that the checks made while a pair is locked fall inside the lock on a
        // loaded machine too.
        constexpr int Delay = 1500;
        StationServerProcess s;
        // --login-delay 1500.
        QVERIFY(s.start(QStringLiteral("demo"), {QStringLiteral("--login-delay"), QString::number(Delay)}));
        const QString guesser = QStringLiteral("127.0.0.6");
        Peer p(guesser);
        QVERIFY(p.open(s.protocolPort()));
        // The five wrong passwords on one connection are each answered at once with a refusal (0).
        for (int i = 0; i < 5; ++i)
            QCOMPARE(LoginOn(p, QStringLiteral("oper"), QStringLiteral("wrong%1").arg(i)), 0);
        QElapsedTimer timer;
        timer.start();
        // The sixth failure is answered only after about one delay.
        QCOMPARE(LoginOn(p, QStringLiteral("oper"), QStringLiteral("wrong5")), 0);
        QVERIFY(timer.elapsed() >= Delay - 50);
        // The seventh failure locks the pair for twice as long; meanwhile the right password is refused
        // too, but another address logs in. The server has counted the failure once it logged it.
        const QString refusal = QStringLiteral("login refused: station 10001 user oper from 127.0.0.6");
        const qsizetype refusedBefore = s.serverLog().count(refusal);
        // The seventh wrong password is sent without reading its answer, which then arrives late
        // on this same connection.
        p.send(LoginRequest(QStringLiteral("oper"), QStringLiteral("wrong6")));
        // The refusal log line is the sign that the failure has been counted, so the checks below
        // fall inside the lock.
        QTRY_VERIFY_WITH_TIMEOUT(s.serverLog().count(refusal) > refusedBefore, 10000);
        // The right password from the locked address is refused, while another address logs in as
        // guest.
        QCOMPARE(LoginFrom(guesser, s.protocolPort(), QStringLiteral("oper")), 0);
        QVERIFY(LoginFrom(QStringLiteral("127.0.0.7"), s.protocolPort(), QStringLiteral("guest")) > 0);
        // The seventh answer, a refusal, arrives within four delays.
        QCOMPARE(p.read(10, 4 * Delay).left(3), QByteArray("!ok"));
        // Once the lock is over, the right password from the same address succeeds.
        QVERIFY(LoginFrom(guesser, s.protocolPort(), QStringLiteral("oper")) > 0);
        // The success cleared the count: a wrong password is answered without a wait again.
        timer.restart();
        QCOMPARE(LoginFrom(guesser, s.protocolPort(), QStringLiteral("oper"), QStringLiteral("wrong7")), 0);
        QVERIFY(timer.elapsed() < 2 * Delay); // an uncleared count would hold it four delays
    }

    // A 50 MB upload is refused from its headers, before the body is read, and costs the server no memory.
    void hugePostRefusedEarly()
    {
        // The shared server's process, whose resident memory is measured before and after the
        // upload.
        const qint64 pid = m_server.processId();
        const qint64 before = ResidentKb(pid);
        QVERIFY(before > 0);
        Peer p;
        QVERIFY(p.open(m_server.mapPort()));
        // Content-Length 52428800 is 50 × 1024 × 1024 bytes; the 413 status must come back from
        // the headers alone.
        p.send("POST /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 52428800\r\n\r\n");
        QVERIFY(p.read(12, 5000).startsWith("HTTP/1.1 413"));
        const QByteArray chunk(1024 * 1024, 'x');
        qint64 accepted = 0;
        // Pushes up to fifty 1 MiB chunks while the connection lasts, stopping when a chunk cannot
        // be written within 2 s.
        for (int i = 0; i < 50 && p.socket().state() == QAbstractSocket::ConnectedState; ++i) {
            p.socket().write(chunk);
            if (!p.socket().waitForBytesWritten(2000))
                break;
            accepted += chunk.size();
        }
        QVERIFY2(accepted < 40 * 1024 * 1024, qPrintable(QString::number(accepted)));
        // Resident memory may grow by less than 16 × 1024 kB, i.e. 16 MiB.
        QVERIFY(ResidentKb(pid) - before < 16 * 1024);
        // A request whose headers never end is cut off at the deadline.
        StationServerProcess s;
        // --http-deadline 1; the headers below are never ended with the blank line, so the server
        // has to cut the connection off on its own.
        QVERIFY(s.start(QStringLiteral("empty"), {QStringLiteral("--http-deadline"), QStringLiteral("1")}));
        Peer slow;
        QVERIFY(slow.open(s.mapPort()));
        slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QVERIFY(slow.closedByServer(10000));
    }

    // The database file is the owner's alone from its creation, whatever the umask.
    void databaseModeAtCreation()
    {
        // The server process inherits the umask, so with 0 the file's mode comes only from the
        // server itself; the old umask is restored right after the start.
        const mode_t old = ::umask(0);
        StationServerProcess s;
        const bool started = s.start(QStringLiteral("empty"));
        ::umask(old);
        QVERIFY(started);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(s.databasePath()).constData(), &st), 0);
        // Only the permission bits are compared: read and write for the owner, nothing for anyone
        // else.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        // The -wal and -shm files are checked only if they exist; they must grant nothing to group
        // or others.
        for (const char *side : {"-wal", "-shm"}) {
            if (::stat(QFile::encodeName(s.databasePath() + QLatin1String(side)).constData(), &st) == 0)
                QCOMPARE(st.st_mode & 0077, mode_t(0));
        }
    }

    // Control characters from the wire are escaped in the log, so no peer can forge a log line.
    void logLinesEscapeControlCharacters()
    {
        Peer p;
        QVERIFY(p.open(m_server.protocolPort()));
        // A user name with an embedded newline; the login is refused (0), and the name must appear
        // in the log escaped as \x0a.
        QCOMPARE(LoginOn(p, QStringLiteral("x\nlogin:y"), QStringLiteral("1")), 0);
        QTRY_VERIFY(m_server.serverLog().contains(QStringLiteral("user x\\x0alogin:y from")));
        QVERIFY(!m_server.serverLog().contains(QStringLiteral("\nlogin:y")));
    }

    // Settings from a file, the command line winning; --help names every option; --version answers.
    void optionsAndConfigurationFile()
    {
        // The settings file mixes a comment line, spaces around "=" and a quoted value; all ports
        // are set to 0 and auth-timeout to 700.
        QTemporaryDir dir;
        QFile conf(dir.filePath(QStringLiteral("server.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("# test settings\nport=0\ninstrument-port = 0\nmap-port=0\nversion-port=0\ngeo-port=0\n"
                   "auth-timeout=700\nsimulate=false\ngeo-ak=\"fromfile\"\n");
        conf.close();
        StationServerProcess s;
        QVERIFY(s.start(QStringLiteral("empty"), {QStringLiteral("--config"), conf.fileName(),
                                                  QStringLiteral("--geo-ak"), QStringLiteral("fromline")}));
        Peer silent;
        QVERIFY(silent.open(s.protocolPort()));
        // The silent peer is closed within 10 s, so auth-timeout was taken from the file.
        QVERIFY(silent.closedByServer(10000));
        Peer geo;
        QVERIFY(geo.open(s.geoPort()));
        // The request uses the command-line key and must get "status":0 back.
        geo.send("GET /geoconv/v1/?coords=121.5,29.8&ak=fromline HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(geo.read(4096).contains("\"status\":0"));

        QFile bad(dir.filePath(QStringLiteral("bad.conf")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // An unknown key ("porrt") must stop the start with a nonzero exit code and be named on
        // stderr.
        bad.write("porrt=1\n");
        bad.close();
        QProcess p;
        p.start(QStringLiteral(VELK_STATION_SERVER), {QStringLiteral("--config"), bad.fileName()});
        QVERIFY(p.waitForFinished(20000));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(p.readAllStandardError().contains("porrt"));

        // --help output must contain every option listed below.
        p.start(QStringLiteral(VELK_STATION_SERVER), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(20000));
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *option : {"--config",
                                   "--db",
                                   "--port",
                                   "--instrument-port",
                                   "--map-port",
                                   "--version-port",
                                   "--geo-port",
                                   "--bind",
                                   "--web-root",
                                   "--geo-ak",
                                   "--auth-timeout",
                                   "--idle-timeout",
                                   "--max-connections",
                                   "--max-per-address",
                                   "--http-deadline",
                                   "--login-delay",
                                   "--tile-url",
                                   "--tile-subdomains",
                                   "--tile-attribution",
                                   "--tile-max-zoom",
                                   "--tile-datum",
                                   "--map-datum",
                                   "--version",
                                   "--help"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        p.start(QStringLiteral(VELK_STATION_SERVER), {QStringLiteral("--version")});
        QVERIFY(p.waitForFinished(20000));
        // --version prints output starting with "station-server ".
        QVERIFY(p.readAllStandardOutput().startsWith("station-server "));
    }

    // The map page's base layer: settings from the file reach the page as they were written (a URL's own
    // "=" and "&" included); settings the page could not use stop the start with a message.
    void tileSettingsReachThePageOrStopTheStart_data()
    {
        // Each row gives either command-line arguments that must stop the start, with the expected
        // message, or no arguments and a settings file that must start.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message"); // empty: starts
        QTest::newRow("not http") << QStringList{QStringLiteral("--tile-url=ftp://h/{z}/{x}/{y}")}
                                  << QStringLiteral("--tile-url must be an http(s) URL with {z}, {x} and {y}");
        QTest::newRow("no {y}") << QStringList{QStringLiteral("--tile-url=http://h/{z}/{x}.png")}
                                << QStringLiteral("--tile-url must be an http(s) URL with {z}, {x} and {y}");
        QTest::newRow("{s} without subdomains") << QStringList{QStringLiteral("--tile-url=http://{s}.h/{z}/{x}/{y}")}
                                                << QStringLiteral("--tile-url uses {s}: give --tile-subdomains");
        QTest::newRow("unknown datum") << QStringList{QStringLiteral("--tile-datum=utm")}
                                       << QStringLiteral("--tile-datum must be wgs84, gcj02 or bd09");
        QTest::newRow("zoom out of range")
            << QStringList{QStringLiteral("--tile-max-zoom=30")} << QStringLiteral("invalid --tile-max-zoom");
        QTest::newRow("from the file") << QStringList{} << QString();
    }
    void tileSettingsReachThePageOrStopTheStart()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Error rows run the executable directly with a --db in the temporary directory; each must
        // exit with code 2 and print the message on stderr.
        if (!message.isEmpty()) {
            QProcess p;
            p.start(QStringLiteral(VELK_STATION_SERVER),
                    QStringList{QStringLiteral("--db"), dir.filePath(QStringLiteral("s.db"))} + args);
            QVERIFY(p.waitForFinished(20000));
            QCOMPARE(p.exitCode(), 2);
            QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(message), qPrintable(message));
            return;
        }
        QFile conf(dir.filePath(QStringLiteral("server.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The URL holds its own "=" and "&", which must survive as written; the datum is given as
        // "GCJ02" and must reach the page as "gcj02".
        conf.write("tile-url=https://t{s}.example.cn/tile?x={x}&y={y}&z={z}&tk=ab=c\ntile-subdomains=123\n"
                   "tile-attribution=© 地图\ntile-max-zoom=17\ntile-datum=GCJ02\n");
        conf.close();
        StationServerProcess s;
        QVERIFY(s.start(QStringLiteral("empty"), {QStringLiteral("--config"), conf.fileName()}));
        Peer web;
        QVERIFY(web.open(s.mapPort()));
        web.send("GET /map-settings.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray reply = web.read(4096);
        // The JSON starts two bytes after "= {"'s "=" and ends two bytes before the end of the
        // reply.
        const qsizetype json = reply.indexOf("= {");
        QVERIFY2(json > 0 && reply.contains("window.VELK_MAP_SETTINGS"), reply.constData());
        const QJsonObject o = QJsonDocument::fromJson(reply.mid(json + 2).chopped(2)).object();
        QCOMPARE(o.value(QStringLiteral("tileUrl")).toString(),
                 QStringLiteral("https://t{s}.example.cn/tile?x={x}&y={y}&z={z}&tk=ab=c"));
        QCOMPARE(o.value(QStringLiteral("subdomains")).toString(), QStringLiteral("123"));
        QCOMPARE(o.value(QStringLiteral("attribution")).toString(), QStringLiteral("© 地图"));
        QCOMPARE(o.value(QStringLiteral("maxZoom")).toInt(), 17);
        QCOMPARE(o.value(QStringLiteral("tileDatum")).toString(), QStringLiteral("gcj02"));
        // The file sets no map datum, and the page must show bd09.
        QCOMPARE(o.value(QStringLiteral("mapDatum")).toString(), QStringLiteral("bd09"));
    }

    // Stops the shared server started in initTestCase.
    void cleanupTestCase() { m_server.stop(); }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_StationServerGuards)
#include "tst_StationServerGuards.moc"

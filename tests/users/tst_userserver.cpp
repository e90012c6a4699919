/*
 * Checks the user and role client TLoginUserServer and the paced role saver TRoleSaver, first
 * against a ScriptedPeer that plays the server's side byte for byte, then against a real station
 * server process. Each case points the client at the peer's port, runs one call, and compares the
 * call's result with the exact bytes the peer received: a 2-byte command code followed by a
 * fixed-size record. The saver cases also time the run. They show that the pauses between roles
 * leave the event loop running, that a failed send ends the run, and that destroying the saver
 * mid-run still sends every role without waiting out the pause.
 */
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "platform/ServerTask.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "users/TLoginUserServer.h"
#include "users/TRoleManage.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>

using namespace velktest;

namespace {
const QString Station = QStringLiteral("10001");

// Fills every text field through SetText so the record's bytes are fixed. The tests compare those
// bytes on the wire, so the record that is built must match the one that is sent.
STLoginUser MakeUser(qint32 dataId, const QString &userId, const QString &name, const QString &password, qint32 role)
{
    STLoginUser u{};
    u.dataId = dataId;
    SetText(u.userId, userId);
    SetText(u.userName, name);
    SetText(u.password, password);
    u.roleNumber = role;
    SetText(u.phone, QStringLiteral("13800000000"));
    SetText(u.stationId, Station);
    SetText(u.remark, QStringLiteral("备注"));
    return u;
}

// Copies the station's default roles out of a fresh TRoleManage, in its order. The saver tests
// expect the roles on the wire in this same order, and the offset check near the end relies on how
// many there are.
std::vector<STRoleManage> DefaultRoles()
{
    TRoleManage roles;
    roles.AddDefaultRoles(Station);
    std::vector<STRoleManage> all;
    for (int i = 0; i < roles.Count(); ++i)
        all.push_back(roles.Role(i));
    return all;
}

// Sends protocol traffic to the given local port and gives the second address a port with nothing
// listening, so only the scripted peer can answer.
void PointAt(quint16 port)
{
    SetServerAddress(QStringLiteral("127.0.0.1"), port, ScriptedPeer::UnusedPort());
}
} // namespace

class TestUserServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listUsesAnnouncedCount_data();
    void listUsesAnnouncedCount();
    void userChanges_data();
    void userChanges();
    void roleUsable_data();
    void roleUsable();
    void saveRolesPacedWhileEventsRun();
    void saveRolesStopsAtFailedSend();
    void closingMidSaveStillSendsEveryRole();
    void roundTripAgainstServer();
};

void TestUserServer::initTestCase()
{
    velktest::IsolateSettings();
}

void TestUserServer::listUsesAnnouncedCount_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("sent"); // records the peer sends before closing
    QTest::addColumn<int>("listed");
    QTest::newRow("all announced arrive") << 3 << 3 << 3;
    QTest::newRow("fewer than announced") << 3 << 2 << 2;
    // The announced count caps the list: of three records sent after announcing one, only the
    // first is kept.
    QTest::newRow("more than announced") << 1 << 3 << 1;
    QTest::newRow("none announced") << 0 << 0 << 0;
    // A negative announcement lists nothing, even though one record is sent.
    QTest::newRow("negative count") << -5 << 1 << 0;
}

void TestUserServer::listUsesAnnouncedCount()
{
    QFETCH(int, announced);
    QFETCH(int, sent);
    QFETCH(int, listed);
    QByteArray records;
    for (int i = 0; i < sent; ++i)
        records +=
            Bytes(MakeUser(10 + i, QString::number(101 + i), QStringLiteral("用户%1").arg(i), QStringLiteral("pw"), 1));
    // The count comes back alone, as a 4-byte integer, after the first request. The records follow
    // the second request back to back, and the close ends the exchange whether or not all
    // announced records were sent.
    ScriptedPeer peer({ScriptedPeer::Expect(Code(9815) + Id10(Station)), ScriptedPeer::Send(Bytes(qint32(announced))),
                       ScriptedPeer::Expect(Code(9816) + Id10(Station)), ScriptedPeer::Send(records),
                       ScriptedPeer::Close()});
    PointAt(peer.Port());
    TLoginUserServer server;
    // LoadUsers returns the number listed, and the stored list must match it.
    QCOMPARE(server.LoadUsers(Station), listed);
    QCOMPARE(int(server.Users().size()), listed);
    for (int i = 0; i < listed; ++i) {
        QCOMPARE(server.Users()[size_t(i)].dataId, 10 + i);
        QCOMPARE(GetText(server.Users()[size_t(i)].userName), QStringLiteral("用户%1").arg(i));
    }
    QVERIFY(peer.WaitFinished(1, 5000));
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

void TestUserServer::userChanges_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("reply"); // empty: the peer closes without a word
    QTest::addColumn<bool>("result");
    for (int command : {9817, 9818, 9819}) {
        const QByteArray name = QByteArray::number(command);
        QTest::newRow(name + " ok") << command << QByteArray("ok") << true;
        // The change reply is case sensitive: only lower-case "ok" counts as success, unlike the
        // role check below.
        QTest::newRow(name + " upper OK") << command << QByteArray("OK") << false;
        QTest::newRow(name + " no") << command << QByteArray("no") << false;
        QTest::newRow(name + " no reply") << command << QByteArray() << false;
    }
}

void TestUserServer::userChanges()
{
    QFETCH(int, command);
    QFETCH(QByteArray, reply);
    QFETCH(bool, result);
    const STLoginUser user = MakeUser(42, QStringLiteral("102"), QStringLiteral("张三"), QStringLiteral("pw"), 1);
    // The delete request carries only the 4-byte data ID, while the others carry a whole 176-byte
    // user record. With the 2-byte code, the peer reads 6 or 178 bytes.
    const int requestSize = command == 9818 ? 4 : 176;
    QList<ScriptedPeer::Step> script{ScriptedPeer::Read(2 + requestSize)};
    // An empty reply leaves out the send step, so the peer closes without answering and the call
    // must report failure.
    if (!reply.isEmpty())
        script << ScriptedPeer::Send(reply);
    script << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TLoginUserServer server;
    bool ok = false;
    if (command == 9817)
        ok = server.AddUser(user);
    else if (command == 9818)
        ok = server.DeleteUser(user.dataId);
    else
        ok = server.UpdateUser(user);
    QCOMPARE(ok, result);
    QVERIFY(peer.WaitFinished(1, 5000));
    const QByteArray got = peer.Received();
    QCOMPARE(got.left(2), Code(qint16(command)));
    if (command == 9818) {
        QCOMPARE(got.mid(2), Bytes(qint32(42)));
        return;
    }
    STLoginUser sent{};
    QCOMPARE(got.size(), 2 + 176);
    std::memcpy(&sent, got.constData() + 2, sizeof sent);
    // An added user has no data ID yet, whatever the form held.
    QCOMPARE(sent.dataId, command == 9817 ? -1 : 42);
    // The remaining 172 bytes, after the 2-byte code and the 4-byte data ID, must equal the user
    // record from its second field on. So nothing but the data ID differs in what is sent.
    QCOMPARE(QByteArray(got.constData() + 2 + 4, 172), Bytes(user).mid(4));
}

void TestUserServer::roleUsable_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QByteArray>("reply"); // null: the server must not be asked
    QTest::addColumn<bool>("usable");
    // Roles 0 and 1 are answered as usable without any exchange. Only other role numbers are asked
    // for, and for them only an exact upper-case "OK" counts.
    QTest::newRow("role 0 without asking") << 0 << QByteArray() << true;
    QTest::newRow("role 1 without asking") << 1 << QByteArray() << true;
    QTest::newRow("spare role, OK") << 2 << QByteArray("OK") << true;
    QTest::newRow("spare role, lower-case ok") << 3 << QByteArray("ok") << false;
    QTest::newRow("spare role, NO") << 4 << QByteArray("NO") << false;
    // QByteArray("") is empty but not null, so the request is still expected while no reply is
    // sent. The null arrays above instead leave the script with only a close.
    QTest::newRow("spare role, no reply") << 2 << QByteArray("") << false;
}

void TestUserServer::roleUsable()
{
    QFETCH(int, role);
    QFETCH(QByteArray, reply);
    QFETCH(bool, usable);
    const QByteArray request = Code(9852) + Id10(Station) + Bytes(qint32(role));
    QList<ScriptedPeer::Step> script;
    if (!reply.isNull()) {
        script << ScriptedPeer::Expect(request);
        if (!reply.isEmpty())
            script << ScriptedPeer::Send(reply);
    }
    script << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TLoginUserServer server;
    QCOMPARE(server.IsRoleUsable(Station, role), usable);
    if (reply.isNull()) {
        // Not even a connection: the first exchange would make it.
        QVERIFY(velktest::WaitWorkersIdle());
        QCOMPARE(peer.Accepted(), 0);
        return;
    }
    QVERIFY(peer.WaitFinished(1, 5000));
    QCOMPARE(peer.Received(), reply.isNull() ? QByteArray() : request);
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

void TestUserServer::saveRolesPacedWhileEventsRun()
{
    const std::vector<STRoleManage> roles = DefaultRoles();
    QByteArray expected;
    for (const STRoleManage &r : roles)
        expected += Code(9851) + Bytes(r);
    // The peer expects each role as a 2-byte code plus its record, all in the order of
    // DefaultRoles, before it closes.
    ScriptedPeer peer({ScriptedPeer::Expect(expected), ScriptedPeer::Close()});
    PointAt(peer.Port());
    TRoleSaver saver(std::make_shared<TLoginUserServer>());
    QSignalSpy finished(&saver, &TRoleSaver::Finished);
    // A timer of the window's event loop keeps firing while the roles go out.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(saver.Start(roles));
    QVERIFY(saver.Running());
    QVERIFY(finished.isEmpty());  // the first pause has begun; the rest follows from the event loop
    QVERIFY(!saver.Start(roles)); // one run at a time
    QVERIFY(finished.wait(10000));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    // The run must take at least five pauses, less 50 ms of slack for timer rounding, so the roles
    // were not sent back to back.
    QVERIFY2(elapsed >= 5 * TRoleSaver::PauseMs - 50, qPrintable(QString::number(elapsed)));
    // At a 20 ms interval, ten ticks show that the event loop kept turning during the pauses
    // instead of being blocked by them.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY(peer.WaitFinished(1, 5000));
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

void TestUserServer::saveRolesStopsAtFailedSend()
{
    // Nothing listens on this port, so the first send fails.
    PointAt(ScriptedPeer::UnusedPort());
    TRoleSaver saver(std::make_shared<TLoginUserServer>());
    QSignalSpy finished(&saver, &TRoleSaver::Finished);
    // A minute's pause between roles: ending within half of it shows no pause followed the failed send.
    constexpr int PauseMs = 60000;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(saver.Start(DefaultRoles(), PauseMs));
    QVERIFY(finished.wait(PauseMs / 2));
    QVERIFY(clock.elapsed() < PauseMs / 2);
    QCOMPARE(finished.size(), 1);
    // Finished carries false as its first argument when the run stops at a failed send.
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!saver.Running());
}

void TestUserServer::closingMidSaveStillSendsEveryRole()
{
    const std::vector<STRoleManage> roles = DefaultRoles();
    // The peer reads every role at 242 bytes each (a 2-byte code plus a 240-byte record), so it
    // finishes only if all roles arrive after the saver is gone.
    ScriptedPeer peer({ScriptedPeer::Read(int(roles.size()) * (2 + 240)), ScriptedPeer::Close()});
    PointAt(peer.Port());
    QElapsedTimer clock;
    {
        TRoleSaver saver(std::make_shared<TLoginUserServer>());
        QVERIFY(saver.Start(roles, 60000));
        // Waits until only the first role has arrived, so the saver is destroyed while it sits in
        // the first 60-second pause.
        QTRY_COMPARE(peer.Received().size(), qsizetype(2 + 240));
        clock.start();
    } // the window closed during the first pause
    QVERIFY(ServerTasks::WaitAll(1000));
    QVERIFY(clock.elapsed() < 1000); // the pause did not hold it
    QVERIFY(peer.WaitFinished(1, 5000));
    QCOMPARE(peer.Received().size(), qsizetype(roles.size()) * (2 + 240));
    // The last record's body starts after four 242-byte roles and its own 2-byte code, at byte
    // 970. Matching it there holds only with five default roles.
    QCOMPARE(peer.Received().mid(4 * 242 + 2), Bytes(roles.back()));
}

void TestUserServer::roundTripAgainstServer()
{
    StationServerProcess s;
    // The "empty" start leaves the station with a single user, 101, of role 0, as the first load
    // shows.
    QVERIFY(s.start(QStringLiteral("empty")));
    SetServerAddress(s.host(), s.protocolPort(), s.instrumentPort());
    QVERIFY(s.login() != 0);
    auto shared = std::make_shared<TLoginUserServer>();
    TLoginUserServer &server = *shared;
    QCOMPARE(server.LoadUsers(Station), 1);
    QCOMPARE(GetTrimmed(server.Users()[0].userId), QStringLiteral("101"));
    QCOMPARE(server.Users()[0].roleNumber, 0);

    QVERIFY(server.AddUser(MakeUser(0, QStringLiteral("102"), QStringLiteral("张三"), QStringLiteral("pw1"), 1)));
    // The same user ID twice is the server's to refuse.
    QVERIFY(!server.AddUser(MakeUser(0, QStringLiteral("102"), QStringLiteral("李四"), QStringLiteral("pw1"), 1)));
    QCOMPARE(server.LoadUsers(Station), 2);
    // The new user is second in the reloaded list and carries the data ID the server gave it,
    // which the update and delete below use.
    STLoginUser added = server.Users()[1];
    QCOMPARE(GetText(added.userName), QStringLiteral("张三"));
    QCOMPARE(GetText(added.password), QStringLiteral("pw1"));

    SetText(added.phone, QStringLiteral("0574-88"));
    QVERIFY(server.UpdateUser(added));
    QCOMPARE(s.dbValue(QStringLiteral("SELECT phone FROM users WHERE data_id = ?"), {added.dataId}).toString(),
             QStringLiteral("0574-88"));

    // Role 3 becomes usable once its permissions are saved.
    QVERIFY(!server.IsRoleUsable(Station, 3));
    std::vector<STRoleManage> roles = DefaultRoles();
    SetText(roles[3].permissions, QStringLiteral("3,4,"));
    // The saver holds the same client instance through the shared pointer, so the role check
    // afterwards goes through the client the saver just used.
    TRoleSaver saver(shared);
    QSignalSpy finished(&saver, &TRoleSaver::Finished);
    // A 10 ms pause keeps the run short against the real server.
    QVERIFY(saver.Start(roles, 10));
    QVERIFY(finished.wait(5000));
    QVERIFY(finished.first().first().toBool());
    QVERIFY(server.IsRoleUsable(Station, 3));
    QCOMPARE(s.dbValue(QStringLiteral("SELECT permissions FROM roles WHERE role_no = 3")).toString(),
             QStringLiteral("3,4,"));

    QVERIFY(server.DeleteUser(added.dataId));
    QVERIFY(!server.DeleteUser(server.Users()[0].dataId)); // the manager stays
    // After the delete, only the first user is left.
    QCOMPARE(server.LoadUsers(Station), 1);
}

QTEST_GUILESS_MAIN(TestUserServer)
#include "tst_userserver.moc"

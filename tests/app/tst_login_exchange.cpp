/*
 * Checks the client side of login, station-name lookup and logout against a scripted peer that
 * expects and sends exact wire bytes. Requests are built from a request code followed by
 * fixed-width GBK text fields; replies are built the same way, with 32-bit integers and raw role
 * records. Each login outcome is then passed to ApplyLoginOutcome, and the test checks what it
 * writes into the login info and the role manager for every status. The logout tests measure time
 * limits, count the connections the peer accepted, and check that a logout still gets through
 * while another thread is stuck waiting on the same channel.
 */
#include "net/Exchange.h"
#include "net/TSocketClientTool.h"
#include "net/WireText.h"
#include "session/LoginExchange.h"
#include "support/ScriptedPeer.h"
#include "support/WireBytes.h"
#include "users/LoginRoles.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cstring>
#include <thread>

using namespace velktest;

namespace {
// Cuts the text to size bytes or pads it with NUL bytes up to size: "admin" in 10 becomes 5
// letters and 5 zeros. A text of exactly size bytes gets no terminator.
QByteArray Field(const QByteArray &gbk, int size)
{
    QByteArray f = gbk.left(size);
    f.append(QByteArray(size - f.size(), '\0'));
    return f;
}

QByteArray Gbk(const QString &text)
{
    return ToGbk(text);
}

QByteArray LoginRequest(const QByteArray &station, const QByteArray &user, const QByteArray &password)
{
    // The 2-byte code plus three 10-byte fields make 32 bytes, which is why the peer elsewhere
    // reads 32. The user field starts at byte 12.
    return Code(9811) + Field(station, 10) + Field(user, 10) + Field(password, 10);
}

QByteArray LoginReply(const QByteArray &user, const QByteArray &userId, qint32 role, qint32 loginNumber)
{
    // The reply is 28 bytes: two 10-byte text fields, then the role and the login number.
    return Field(user, 10) + Field(userId, 10) + Int32(role) + Int32(loginNumber);
}

QByteArray RoleRecord(qint32 recordId, qint32 number, const QString &name, const QByteArray &permissions)
{
    // The zero-initialised record is sent as raw struct bytes, so unused text bytes travel as
    // zeros.
    STRoleManage r{};
    r.recordId = recordId;
    r.roleNumber = number;
    SetText(r.roleName, name);
    SetBytes(r.permissions, permissions);
    SetText(r.stationId, QStringLiteral("10001"));
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

using Script = QList<ScriptedPeer::Step>;
} // namespace

// Lets TLoginStatus be used as a test-data column and fetched with QFETCH.
Q_DECLARE_METATYPE(TLoginStatus)

class TestLoginExchange : public QObject
{
    Q_OBJECT
private slots:
    void loginReplies_data();
    void loginReplies();
    void requestLayout();
    void unreachableServerIsNoReply();
    void refusalLeavesLoginInfoAlone();
    void stationName_data();
    void stationName();
    void logout_data();
    void logout();
    void logoutEndsABusyExchange();
};

void TestLoginExchange::loginReplies_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<TLoginStatus>("status");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<qint32>("loginNumber");
    QTest::addColumn<QStringList>("roleNames"); // role manager's name list after applying
    QTest::addColumn<bool>("sendsRoleRequest");

    using P = ScriptedPeer;
    const QByteArray request = LoginRequest("10001", "admin", "123456");
    // Request code 9850 with the station field; the login only sends it after an accepted reply.
    const QByteArray roleRequest = Code(9850) + Field("10001", 10);
    // The two records arrive with role numbers 1 and then 0, but the name list is expected in
    // role-number order.
    QTest::newRow("accepted with roles") << Script{P::Expect(request),
                                                   P::Send(LoginReply(Gbk(QStringLiteral("张经理")), "101", 1, 77)),
                                                   P::Expect(roleRequest),
                                                   P::Send(Int32(2) + RoleRecord(9, 1, QStringLiteral("调度"), "1,2") +
                                                           RoleRecord(8, 0, QStringLiteral("站长"), "1")),
                                                   P::Close()}
                                         << TLoginStatus::Accepted << QStringLiteral("张经理") << 77
                                         << QStringList{QStringLiteral("0=站长"), QStringLiteral("1=调度")} << true;
    QTest::newRow("no roles: the five defaults")
        << Script{P::Expect(request), P::Send(LoginReply("admin", "101", 2, 78)), P::Expect(roleRequest),
                  P::Send(Int32(0)), P::Close()}
        << TLoginStatus::Accepted << QStringLiteral("admin") << 78
        << QStringList{QStringLiteral("0=站点负责人"), QStringLiteral("1=操作员"), QStringLiteral("2=备用角色1"),
                       QStringLiteral("3=备用角色2"), QStringLiteral("4=备用角色3")}
        << true;
    // Only the lower-case "!ok" reply means refused, so this row is a normal acceptance with user
    // name "!OK".
    QTest::newRow("upper-case !OK is a user name")
        << Script{P::Expect(request), P::Send(LoginReply("!OK", "1", 0, 5)), P::Expect(roleRequest), P::Send(Int32(0)),
                  P::Close()}
        << TLoginStatus::Accepted << QStringLiteral("!OK") << 5 << QStringList{} << true;
    QTest::newRow("refused") << Script{P::Expect(request), P::Send(Field("!ok", 10)), P::Close()}
                             << TLoginStatus::Refused << QString() << 0 << QStringList{} << false;
    // A login number of -100 is read as already logged in, and no role request follows.
    QTest::newRow("already logged in") << Script{P::Expect(request), P::Send(LoginReply("admin", "101", 0, -100)),
                                                 P::Close()}
                                       << TLoginStatus::AlreadyLoggedIn << QStringLiteral("admin") << -100
                                       << QStringList{} << false;
    // The peer never answers, so the limit given to the exchange (400) ends the wait with NoReply.
    QTest::newRow("server never answers")
        << Script{P::Expect(request), P::Stall()} << TLoginStatus::NoReply << QString() << 0 << QStringList{} << false;
    // Only 16 of the 28 reply bytes arrive before the close, which counts as no reply.
    QTest::newRow("reply cut short") << Script{P::Expect(request), P::Send(Field("admin", 10) + Field("101", 6)),
                                               P::Close()}
                                     << TLoginStatus::NoReply << QString() << 0 << QStringList{} << false;
    QTest::newRow("server closes at once")
        << Script{P::Read(32), P::Close()} << TLoginStatus::NoReply << QString() << 0 << QStringList{} << false;
}

void TestLoginExchange::loginReplies()
{
    QFETCH(Script, script);
    QFETCH(TLoginStatus, status);
    QFETCH(QString, userName);
    QFETCH(qint32, loginNumber);
    QFETCH(QStringList, roleNames);
    QFETCH(bool, sendsRoleRequest);

    ScriptedPeer peer(script);
    QVERIFY(peer.Port() != 0);
    TLoginExchange exchange(QStringLiteral("127.0.0.1"), peer.Port(), 400);
    const TLoginOutcome outcome =
        exchange.Login(QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"));
    QCOMPARE(outcome.Status, status);
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
    QCOMPARE(peer.Received().contains(Code(9850) + Field("10001", 10)), sendsRoleRequest);

    TLoginInfo info;
    info.UserName = QStringLiteral("before");
    TRoleManage roles;
    ApplyLoginOutcome(outcome, info, roles);
    // A refusal and a missing reply both leave the info and the roles exactly as they were.
    if (status == TLoginStatus::Refused || status == TLoginStatus::NoReply) {
        QCOMPARE(info.UserName, QStringLiteral("before"));
        QCOMPARE(roles.Count(), 0);
        return;
    }
    QCOMPARE(info.StationId, QStringLiteral("10001"));
    QCOMPARE(info.UserName, userName);
    QCOMPARE(info.Password, QStringLiteral("123456"));
    QCOMPARE(info.LoginNumber, loginNumber);
    // AlreadyLoggedIn fills the login info but loads no roles.
    if (status == TLoginStatus::AlreadyLoggedIn) {
        QCOMPARE(roles.Count(), 0);
        return;
    }
    QCOMPARE(info.UserId, userName == QStringLiteral("!OK") ? QStringLiteral("1") : QStringLiteral("101"));
    QCOMPARE(roles.CurrentUser(), userName);
    QCOMPARE(roles.CurrentRole(), info.RoleNumber);
    if (!roleNames.isEmpty())
        QCOMPARE(roles.RoleNameList(), roleNames);
}

void TestLoginExchange::requestLayout()
{
    // A user name of exactly 10 bytes travels without terminator; the password still starts at byte 20.
    const QString user = QStringLiteral("李四五六七"); // 10 GBK bytes
    ScriptedPeer peer({ScriptedPeer::Read(32), ScriptedPeer::Send(Field("!ok", 10)), ScriptedPeer::Close()});
    TLoginExchange exchange(QStringLiteral("127.0.0.1"), peer.Port(), 400);
    QCOMPARE(exchange.Login(QStringLiteral("10001"), user, QStringLiteral("pw")).Status, TLoginStatus::Refused);
    // The request is compared only after the peer has finished its script.
    QVERIFY(peer.WaitFinished(1, 2000));
    QCOMPARE(peer.Received(), LoginRequest("10001", Gbk(user), "pw"));
    QCOMPARE(peer.Received().mid(12, 10), Gbk(user));
}

void TestLoginExchange::unreachableServerIsNoReply()
{
    // Nothing listens on the port: the login reports NoReply and the station name comes back
    // empty, with no error raised.
    TLoginExchange exchange(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort(), 400);
    QCOMPARE(exchange.Login(QStringLiteral("10001"), QStringLiteral("a"), QStringLiteral("b")).Status,
             TLoginStatus::NoReply);
    QCOMPARE(exchange.QueryStationName(QStringLiteral("10001")), QString());
}

void TestLoginExchange::refusalLeavesLoginInfoAlone()
{
    // A refusal after an earlier success keeps what the success set, roles included.
    TLoginInfo info;
    info.StationId = QStringLiteral("10001");
    info.UserName = QStringLiteral("admin");
    info.LoginNumber = 12;
    TRoleManage roles;
    roles.AddDefaultRoles(QStringLiteral("10001"));
    TLoginOutcome refused;
    refused.Status = TLoginStatus::Refused;
    ApplyLoginOutcome(refused, info, roles);
    QCOMPARE(info.UserName, QStringLiteral("admin"));
    QCOMPARE(info.LoginNumber, 12);
    QCOMPARE(roles.Count(), 5);
}

void TestLoginExchange::stationName_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("name");
    QTest::newRow("name") << Field(Gbk(QStringLiteral("宁波砂浆站")), 30) << QStringLiteral("宁波砂浆站");
    // A name that fills all 30 bytes has no terminator and is still read in full.
    QTest::newRow("full 30 bytes") << QByteArray(30, 'A') << QString(30, QLatin1Char('A'));
    // With no reply bytes the peer just closes, and the name comes back empty.
    QTest::newRow("nothing") << QByteArray() << QString();
}

void TestLoginExchange::stationName()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, name);
    Script script{ScriptedPeer::Expect(Code(9849) + Field("10001", 10))};
    if (!reply.isEmpty())
        script << ScriptedPeer::Send(reply);
    script << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    TLoginExchange exchange(QStringLiteral("127.0.0.1"), peer.Port(), 400);
    QCOMPARE(exchange.QueryStationName(QStringLiteral("10001")), name);
    QVERIFY(peer.Failures().isEmpty());
}

void TestLoginExchange::logout_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<bool>("replied");
    QTest::addColumn<QByteArray>("received");

    using P = ScriptedPeer;
    // Code 9848 followed by the login number, here 77.
    const QByteArray request = Code(9848) + Int32(77);
    QTest::newRow("reply") << Script{P::Expect(request), P::Send("ok"), P::Close()} << true << true << request;
    // The reply's content is not read: any two bytes end the logout.
    QTest::newRow("any two bytes") << Script{P::Expect(request), P::Send("no"), P::Close()} << true << true << request;
    QTest::newRow("silent server") << Script{P::Expect(request), P::Stall()} << true << false << request;
    QTest::newRow("closed before the reply") << Script{P::Expect(request), P::Close()} << true << false << request;
    // A channel that never connected has no login to end: nothing is sent.
    QTest::newRow("never connected") << Script{P::Stall()} << false << false << QByteArray();
}

void TestLoginExchange::logout()
{
    QFETCH(Script, script);
    QFETCH(bool, connect);
    QFETCH(bool, replied);
    QFETCH(QByteArray, received);

    ScriptedPeer peer(script);
    QVERIFY(peer.Port() != 0);
    // Logout has to keep its own 600 limit, because the channel's own wait time-out is far longer
    // than the 5000 the test allows.
    TSocketClientTool channel; // the default per-wait time-out is far beyond the budget
    channel.Setup(QStringLiteral("127.0.0.1"), peer.Port());
    if (connect)
        QVERIFY(channel.Open());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(TLoginExchange::Logout(channel, 77, 600), replied);
    QVERIFY2(clock.elapsed() < 5000, "the logout outlasted its budget");
    // In every row the channel ends up closed after the logout, whether or not a reply came.
    QVERIFY(!channel.IsConnected());
    QTRY_COMPARE_WITH_TIMEOUT(peer.Received(), received, 2000);
    // Without an open connection the logout connects nothing, so the peer accepts no connection.
    QCOMPARE(peer.Accepted(), connect ? 1 : 0);
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

void TestLoginExchange::logoutEndsABusyExchange()
{
    // Exit during a download: the running exchange is cut off and the logout goes over a new connection.
    // The peer serves one connection at a time: the stalled one ends after a while, then the logout's.
    using P = ScriptedPeer;
    // The first connection sleeps 1500 before it closes; the peer only serves the logout's
    // connection after that, and the logout budget of 6000 covers the wait.
    ScriptedPeer peer(P::PerConnection{}, {{P::Expect(Code(9999)), P::Sleep(1500), P::Close()},
                                           {P::Expect(Code(9848) + Int32(77)), P::Send("ok"), P::Close()}});
    TSocketClientTool channel;
    channel.Setup(QStringLiteral("127.0.0.1"), peer.Port());
    QVERIFY(channel.Open());
    std::atomic<bool> inside{false};
    int got = -2;
    std::thread download([&] {
        ChannelExchange exchange(channel);
        SendCode(channel, 9999);
        // Set before Receive() blocks, so the main thread knows the download is holding the
        // channel.
        inside = true;
        char bytes[4];
        got = channel.Receive(bytes, 4);
    });
    QTRY_VERIFY_WITH_TIMEOUT(inside.load(), 2000);
    // Waiting until the peer has seen the download's code puts that request on the wire before the
    // logout starts.
    QTRY_COMPARE_WITH_TIMEOUT(peer.Received(), Code(9999), 2000);
    const bool replied = TLoginExchange::Logout(channel, 77, 6000);
    download.join();
    QVERIFY(replied);
    // The cut-off download gets no data, so Receive() returns 0 or less; the -2 start value would
    // fail this check if Receive() never returned.
    QVERIFY(got <= 0);
    // Two connections: the one cut off during the download and the new one used by the logout.
    QCOMPARE(peer.Accepted(), 2);
    QCOMPARE(peer.Received(), Code(9999) + Code(9848) + Int32(77));
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLoginExchange)
#include "tst_login_exchange.moc"

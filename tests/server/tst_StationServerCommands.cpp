// Every command of the station server, driven through the client's own exchange helpers, with its
// effect checked in the server's database.
#include "net/DayNumber.h"
#include "net/Exchange.h"
#include "net/Records.h"
#include "net/TSocketClientTool.h"
#include "support/ReadingAmounts.h"
#include "support/StationServerProcess.h"

#include <QDateTime>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// Station ID of the demo data; the login test uses 10002 as another station.
const QString kStation = QStringLiteral("10001");

// Opens a connection to the local server with a 5000 ms time-out; Open's result is not looked at
// here, so callers check IsConnected.
std::unique_ptr<TSocketClientTool> Connect(quint16 port)
{
    auto c = std::make_unique<TSocketClientTool>();
    c->TimeoutMs = 5000;
    c->Setup(QStringLiteral("127.0.0.1"), port);
    c->Open();
    return c;
}

// Sends the command code and the 10-character station ID, then reads the reply as a list with the
// options registered for that code; FindCommand's result is dereferenced, so code must be a known
// command.
template <typename T> QList<T> ListOf(TSocketClientTool &c, qint16 code, const QString &station)
{
    QList<T> out;
    SendCode(c, code);
    SendId10(c, station);
    ReceiveList<T>(c, ListOptionsFor(*FindCommand(code)), [&out](const T &r) { out.append(r); });
    return out;
}

} // namespace

class tst_StationServerCommands : public QObject
{
    Q_OBJECT
private:
    StationServerProcess m_server;
    // One connection used by the test functions in turn; a reply left unread by one test would be
    // taken by the next read on it.
    std::unique_ptr<TSocketClientTool> m_c;
    // Login number of the oper account from initTestCase; userCommands relies on this login not
    // being a station manager's.
    qint32 m_login = 0;
    // Runs sql with binds on the server's database and returns the single value it yields.
    QVariant db(const QString &sql, const QVariantList &binds = {}) { return m_server.dbValue(sql, binds); }

private slots:
    void initTestCase()
    {
        // The demo data set supplies the sites, tanks, users, roles and reading history that the
        // tests below count against.
        QVERIFY(m_server.start(QStringLiteral("demo")));
        m_login = m_server.login(QStringLiteral("oper"));
        QVERIFY(m_login > 0);
        m_c = Connect(m_server.protocolPort());
        QVERIFY(m_c->IsConnected());
    }
    void cleanupTestCase()
    {
        // The connection goes before the server process is stopped.
        m_c.reset();
        m_server.stop();
    }

    void login_data()
    {
        // Only admin of station 10001 with its right password is accepted; a wrong or empty
        // password, another station and an unknown user are refused.
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("manager") << kStation << "admin"
                                 << "123456" << true;
        QTest::newRow("wrong password") << kStation << "admin"
                                        << "654321" << false;
        QTest::newRow("empty password") << kStation << "guest"
                                        << "" << false;
        QTest::newRow("other station") << "10002"
                                       << "admin"
                                       << "123456" << false;
        QTest::newRow("unknown user") << kStation << "nobody"
                                      << "123456" << false;
    }
    void login()
    {
        QFETCH(QString, station);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // A connection of its own, so a refused login leaves the shared one untouched.
        auto c = Connect(m_server.protocolPort());
        STLoginRequest req{};
        SetText(req.stationId, station);
        SetText(req.userName, user);
        SetText(req.password, password);
        SendCode(*c, CmdLogin);
        SendRecord(*c, req);
        STLoginReply reply{};
        // The first 10 bytes are the user name field; a refusal is recognised from them alone, and
        // nothing more is read for it.
        QCOMPARE(c->Receive(reply.userName, 10), 10);
        QCOMPARE(IsLoginRefusal(reply.userName), !accepted);
        if (!accepted)
            return;
        QCOMPARE(GetText(reply.userName), user);
        QCOMPARE(c->Receive(reply.userId, 10), 10);
        QCOMPARE(GetText(reply.userId), QStringLiteral("101"));
        // Role and login number follow as 32-bit integers; -1 comes back if they do not arrive,
        // which fails both checks.
        const qint32 role = ReceiveInt32(*c, -1);
        const qint32 number = ReceiveInt32(*c, -1);
        QCOMPARE(role, 0);
        QVERIFY(number > 0);
        // A second login of the same account is refused with -100 until the first logs out.
        QCOMPARE(m_server.login(user, password, station), 0);
        QVERIFY(db(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE login_no = ?"), {number}).toInt() == 1);
        // A heartbeat with the login number is answered ok; a logout answers two bytes and removes
        // the session row, after which the account can log in again.
        SendCode(*c, CmdHeartbeat);
        SendInt32(*c, number);
        QCOMPARE(ReceiveMarkerBytes(*c), QByteArray("ok"));
        SendCode(*c, CmdLogout);
        SendInt32(*c, number);
        QCOMPARE(ReceiveMarkerBytes(*c).size(), 2);
        QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE login_no = ?"), {number}).toInt(), 0);
        const qint32 again = m_server.login(user, password, station);
        QVERIFY(again > 0);
        // The second session is logged out too, so no live admin session is left for later rows or
        // tests.
        SendCode(*c, CmdLogout);
        SendInt32(*c, again);
        ReceiveMarkerBytes(*c);
    }

    void downloadsMatchTheDatabase()
    {
        const auto sites = ListOf<SiteRecord>(*m_c, CmdDownloadSites, kStation);
        const auto gps = ListOf<STGpsRealtimeData>(*m_c, CmdDownloadGps, kStation);
        const auto tanks = ListOf<STTankInfo>(*m_c, CmdDownloadTanks, kStation);
        // Each downloaded list holds exactly one record per row of its table.
        QCOMPARE(sites.size(), db(QStringLiteral("SELECT COUNT(*) FROM sites")).toInt());
        QCOMPARE(gps.size(), db(QStringLiteral("SELECT COUNT(*) FROM gps_units")).toInt());
        QCOMPARE(tanks.size(), db(QStringLiteral("SELECT COUNT(*) FROM tanks")).toInt());
        QVERIFY(gps.size() > tanks.size()); // one unit without a tank
        // The station size is the number of GPS units, not tanks.
        SendCode(*m_c, CmdStationSize);
        SendId10(*m_c, kStation);
        QCOMPARE(ReceiveInt32(*m_c, -1), qint32(gps.size()));
        // Every acknowledged list left the connection in step: a single read still answers.
        SendCode(*m_c, CmdQueryGps);
        SendId10(*m_c, GetTrimmed(gps.first().gpsId));
        STGpsRealtimeData one{};
        QVERIFY(ReceiveValue(*m_c, one));
        QCOMPARE(GetTrimmed(one.weight), GetTrimmed(gps.first().weight));
        // Unassigned tanks and tanks whose site exists.
        int unassigned = 0;
        // A siteId below 1 marks a tank of no site, and the demo must have at least one.
        for (const STTankInfo &t : tanks)
            unassigned += t.siteId < 1 ? 1 : 0;
        QVERIFY(unassigned > 0);
    }

    void siteCommands()
    {
        SiteRecord site{};
        SetText(site.stationId, kStation);
        SetText(site.siteName, QStringLiteral("测试新工地"));
        SetText(site.manager, QStringLiteral("钱七"));
        SetText(site.phone, QStringLiteral("13900000000"));
        site.createDate = NowDayNumber();
        SendCode(*m_c, CmdCreateSite);
        SendRecord(*m_c, site);
        // Creation answers the new site_id; updates and deletes address the row by its data_id,
        // read back from the database here, while tank moves take the site_id.
        const qint32 siteId = ReceiveInt32(*m_c, -1);
        QVERIFY(siteId > 0);
        const int dataId = db(QStringLiteral("SELECT data_id FROM sites WHERE site_id = ?"), {siteId}).toInt();
        QCOMPARE(db(QStringLiteral("SELECT name FROM sites WHERE site_id = ?"), {siteId}).toString(),
                 QStringLiteral("测试新工地"));
        // The same name again is refused.
        SendCode(*m_c, CmdCreateSite);
        SendRecord(*m_c, site);
        // Each ReceiveInt32 fallback differs from the expected answer, here 0 against -1, so a
        // reply that never arrives cannot pass.
        QCOMPARE(ReceiveInt32(*m_c, 0), -1);

        site.dataId = dataId;
        site.siteId = siteId;
        SetText(site.siteName, QStringLiteral("改名工地"));
        SetText(site.remark, QStringLiteral("备注已改"));
        SendCode(*m_c, CmdUpdateSite);
        SendRecord(*m_c, site);
        // An update answers a positive number; renaming to a name another site already holds
        // answers 0 and leaves the name as it was.
        QVERIFY(ReceiveInt32(*m_c, 0) > 0);
        QCOMPARE(db(QStringLiteral("SELECT name || '/' || remark FROM sites WHERE data_id = ?"), {dataId}).toString(),
                 QStringLiteral("改名工地/备注已改"));
        // Another site's name is refused, as in a creation.
        const QString taken =
            db(QStringLiteral("SELECT name FROM sites WHERE data_id <> ? LIMIT 1"), {dataId}).toString();
        QVERIFY(!taken.isEmpty());
        SetText(site.siteName, taken);
        SendCode(*m_c, CmdUpdateSite);
        SendRecord(*m_c, site);
        QCOMPARE(ReceiveInt32(*m_c, -1), 0);
        QCOMPARE(db(QStringLiteral("SELECT name FROM sites WHERE data_id = ?"), {dataId}).toString(),
                 QStringLiteral("改名工地"));

        // A tank on the site goes back to the unassigned ones when the site is deleted.
        const int tankId = db(QStringLiteral("SELECT data_id FROM tanks WHERE site_id > 0 LIMIT 1")).toInt();
        SendCode(*m_c, CmdMoveTank);
        SendInt32(*m_c, tankId);
        SendInt32(*m_c, siteId);
        QVERIFY(ReceiveInt32(*m_c, 0) > 0);
        QCOMPARE(db(QStringLiteral("SELECT site_id FROM tanks WHERE data_id = ?"), {tankId}).toInt(), siteId);
        SendCode(*m_c, CmdDeleteSite);
        SendInt32(*m_c, dataId);
        QVERIFY(ReceiveInt32(*m_c, 0) > 0);
        QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sites WHERE data_id = ?"), {dataId}).toInt(), 0);
        QCOMPARE(db(QStringLiteral("SELECT site_id FROM tanks WHERE data_id = ?"), {tankId}).toInt(), 0);
        // Deleting the same data_id again answers 0, because the row is gone.
        SendCode(*m_c, CmdDeleteSite);
        SendInt32(*m_c, dataId);
        QCOMPARE(ReceiveInt32(*m_c, -1), 0);
    }

    void tankCommands()
    {
        // a is the first tank on a site and b the first unassigned one; siteA is kept so that a
        // can be moved back after the unassign check.
        const int a =
            db(QStringLiteral("SELECT data_id FROM tanks WHERE site_id > 0 ORDER BY data_id LIMIT 1")).toInt();
        const int b =
            db(QStringLiteral("SELECT data_id FROM tanks WHERE site_id = 0 ORDER BY data_id LIMIT 1")).toInt();
        const int siteA = db(QStringLiteral("SELECT site_id FROM tanks WHERE data_id = ?"), {a}).toInt();

        STTankInfoUpdate u{};
        u.dataId = a;
        SetText(u.tankName, QStringLiteral("一号新罐"));
        SetText(u.materialName, QStringLiteral("防水砂浆"));
        SetText(u.materialGrade, QStringLiteral("M15"));
        u.alarmThreshold = 4500;
        SetText(u.remark, QStringLiteral("已检修"));
        SetText(u.simNumber, QStringLiteral("1440999"));
        SendCode(*m_c, CmdUpdateTank);
        SendRecord(*m_c, u);
        // A tank update answers 1; the six written fields are read back concatenated, threshold
        // 4500 included, and an unknown data_id 999999 answers 0.
        QCOMPARE(ReceiveInt32(*m_c, 0), 1);
        QCOMPARE(
            db(QStringLiteral("SELECT name||material||grade||alarm_threshold||remark||sim FROM tanks WHERE data_id=?"),
               {a})
                .toString(),
            QStringLiteral("一号新罐防水砂浆M154500已检修1440999"));
        u.dataId = 999999;
        SendCode(*m_c, CmdUpdateTank);
        SendRecord(*m_c, u);
        QCOMPARE(ReceiveInt32(*m_c, -1), 0);

        // Moves: to a site of another station or an unknown site fail; -1 unassigns.
        SendCode(*m_c, CmdMoveTank);
        SendInt32(*m_c, a);
        // 987654 is a site ID that the demo data does not hold.
        SendInt32(*m_c, 987654);
        QCOMPARE(ReceiveInt32(*m_c, -1), 0);
        SendCode(*m_c, CmdMoveTank);
        SendInt32(*m_c, a);
        // -1 unassigns the tank, which is stored as site_id 0.
        SendInt32(*m_c, -1);
        QVERIFY(ReceiveInt32(*m_c, 0) > 0);
        QCOMPARE(db(QStringLiteral("SELECT site_id FROM tanks WHERE data_id = ?"), {a}).toInt(), 0);
        SendCode(*m_c, CmdMoveTank);
        SendInt32(*m_c, a);
        // a goes back to siteA so that the replacement below has a placed tank to take over.
        SendInt32(*m_c, siteA);
        QVERIFY(ReceiveInt32(*m_c, 0) > 0);

        // Instrument replacement: b takes over a's data and place, a goes to the unassigned ones.
        const QString simB = db(QStringLiteral("SELECT sim FROM tanks WHERE data_id = ?"), {b}).toString();
        SendCode(*m_c, CmdReplaceInstrument);
        SendInt32(*m_c, b);
        SendInt32(*m_c, a);
        QCOMPARE(ReceiveInt32(*m_c, 0), 1);
        QCOMPARE(db(QStringLiteral("SELECT name||'/'||site_id||'/'||sim FROM tanks WHERE data_id = ?"), {b}).toString(),
                 QStringLiteral("一号新罐/%1/%2").arg(siteA).arg(simB));
        QCOMPARE(db(QStringLiteral("SELECT site_id FROM tanks WHERE data_id = ?"), {a}).toInt(), 0);
        // Replacing a tank by itself answers 0.
        SendCode(*m_c, CmdReplaceInstrument);
        SendInt32(*m_c, b);
        SendInt32(*m_c, b);
        QCOMPARE(ReceiveInt32(*m_c, -1), 0);

        // Move log and its history, acknowledged "OK" record by record.
        const QString gps = db(QStringLiteral("SELECT gps_id FROM tanks WHERE data_id = ?"), {b}).toString();
        STTankMoveLog log{};
        SetText(log.tankName, QStringLiteral("一号新罐"));
        SetText(log.gpsId, gps);
        SetText(log.siteName, QStringLiteral("未分配工地"));
        SetText(log.stationId, kStation);
        SendCode(*m_c, CmdLogTankMove);
        SendRecord(*m_c, log);
        STTankMoveQuery q{};
        SetText(q.gpsId, gps);
        SetText(q.startTime, QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        SetText(q.endTime, QDateTime::currentDateTime().addSecs(60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        SetText(q.stationId, kStation);
        QList<STGetTankMoveData> moves;
        SendCode(*m_c, CmdQueryTankMoves);
        SendRecord(*m_c, q);
        ReceiveList<STGetTankMoveData>(*m_c, ListOptionsFor(*FindCommand(CmdQueryTankMoves)),
                                       [&moves](const STGetTankMoveData &m) { moves.append(m); });
        QCOMPARE(moves.size(), 1);
        QCOMPARE(GetText(moves[0].siteName), QStringLiteral("未分配工地"));
        QCOMPARE(GetText(moves[0].moveInDate).left(10), QDate::currentDate().toString(Qt::ISODate));
    }

    void userCommands()
    {
        // The demo station has three users; the list that follows is read as exactly that many
        // records, one ReceiveValue each.
        SendCode(*m_c, CmdUserCount);
        SendId10(*m_c, kStation);
        const qint32 count = ReceiveInt32(*m_c, 0);
        QCOMPARE(count, 3);
        SendCode(*m_c, CmdListUsers);
        SendId10(*m_c, kStation);
        QList<STLoginUser> users(count);
        for (STLoginUser &u : users)
            QVERIFY(ReceiveValue(*m_c, u));
        QCOMPARE(GetText(users[0].userId), QStringLiteral("101"));
        // Passwords reach only a logged-in station manager; this connection's login is the operator's.
        QCOMPARE(GetText(users[0].password), QString());

        STLoginUser add{};
        // dataId -1 marks a new user; an addition is acknowledged with a lower-case ok marker.
        add.dataId = -1;
        SetText(add.userId, QStringLiteral("201"));
        SetText(add.userName, QStringLiteral("新用户"));
        SetText(add.password, QStringLiteral("pw2024"));
        add.roleNumber = 1;
        SetText(add.stationId, kStation);
        SendCode(*m_c, CmdAddUser);
        SendRecord(*m_c, add);
        QVERIFY(ReceiveMarker(*m_c, AckKind::LowerOk));
        const int id = db(QStringLiteral("SELECT data_id FROM users WHERE user_id = '201'")).toInt();
        QVERIFY(id > 0);
        // The same user ID again, or a second station manager, is refused.
        SetText(add.userName, QStringLiteral("别名"));
        SendCode(*m_c, CmdAddUser);
        SendRecord(*m_c, add);
        QVERIFY(!ReceiveMarker(*m_c, AckKind::LowerOk));
        // ID 202 is new, so only role 0, which would make a second station manager, can be the
        // reason this one is refused.
        SetText(add.userId, QStringLiteral("202"));
        add.roleNumber = 0;
        SendCode(*m_c, CmdAddUser);
        SendRecord(*m_c, add);
        QVERIFY(!ReceiveMarker(*m_c, AckKind::LowerOk));

        STLoginUser change{};
        change.dataId = id;
        SetText(change.userId, QStringLiteral("201"));
        SetText(change.userName, QStringLiteral("新用户"));
        SetText(change.password, QStringLiteral("newpw"));
        change.roleNumber = 2;
        SetText(change.phone, QStringLiteral("139"));
        SetText(change.stationId, kStation);
        SendCode(*m_c, CmdUpdateUser);
        SendRecord(*m_c, change);
        QVERIFY(ReceiveMarker(*m_c, AckKind::LowerOk));
        // Password, role and phone are read back concatenated: newpw, 2 and 139.
        QCOMPARE(db(QStringLiteral("SELECT password||role_no||phone FROM users WHERE data_id = ?"), {id}).toString(),
                 QStringLiteral("newpw2139"));

        SendCode(*m_c, CmdDeleteUser);
        SendInt32(*m_c, id);
        QVERIFY(ReceiveMarker(*m_c, AckKind::LowerOk));
        QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM users WHERE data_id = ?"), {id}).toInt(), 0);
        // The station manager stays.
        SendCode(*m_c, CmdDeleteUser);
        // users[0] is the station manager with ID 101; deleting it is refused, and exactly one
        // role-0 user remains.
        SendInt32(*m_c, users[0].dataId);
        QVERIFY(!ReceiveMarker(*m_c, AckKind::LowerOk));
        QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM users WHERE role_no = 0")).toInt(), 1);
    }

    void roleCommands()
    {
        QList<STRoleManage> roles;
        SendCode(*m_c, CmdQueryRoles);
        SendId10(*m_c, kStation);
        ReceiveList<STRoleManage>(*m_c, ListOptionsFor(*FindCommand(CmdQueryRoles)),
                                  [&roles](const STRoleManage &r) { roles.append(r); });
        // The demo data holds five roles, the first one being the station manager's.
        QCOMPARE(roles.size(), 5);
        QCOMPARE(GetText(roles[0].roleName), QStringLiteral("站点负责人"));

        // Asks whether the given role number may be used at the station; usable means the answer
        // is the upper-case OK marker.
        const auto usable = [this](int role) {
            SendCode(*m_c, CmdRoleUsable);
            SendId10(*m_c, kStation);
            SendInt32(*m_c, role);
            return ReceiveMarker(*m_c, AckKind::UpperOk);
        };
        // Role 3 is unusable before the save below gives it a name and permissions, and usable
        // after it.
        QVERIFY(!usable(3));
        STRoleManage r = roles[3];
        SetText(r.roleName, QStringLiteral("质检员"));
        SetText(r.permissions, QStringLiteral("1,3,"));
        SendCode(*m_c, CmdSaveRole);
        SendRecord(*m_c, r);
        // The reserved role is not changed by a save.
        STRoleManage manager = roles[0];
        SetText(manager.permissions, QString());
        SendCode(*m_c, CmdSaveRole);
        SendRecord(*m_c, manager);
        QVERIFY(usable(3));
        // Role 4 was not saved and stays unusable.
        QVERIFY(!usable(4));
        QCOMPARE(db(QStringLiteral("SELECT name||permissions FROM roles WHERE role_no = 3")).toString(),
                 QStringLiteral("质检员1,3,"));
        QVERIFY(!db(QStringLiteral("SELECT permissions FROM roles WHERE role_no = 0")).toString().isEmpty());
    }

    void alarmCommands()
    {
        const double now = NowDayNumber();
        STWarnMessageServer w{};
        SetText(w.gpsId, QStringLiteral("100007"));
        SetText(w.tankName, QStringLiteral("7号罐"));
        w.kind = 3;
        SetText(w.kindText, QStringLiteral("缺料告警"));
        w.raisedAt = now + 100; // a day of its own, clear of the demo history
        w.state = 2;
        SetText(w.stationId, kStation);
        // The same warning is reported three times and each report is acknowledged; the query
        // later finds three records, so repeats are not merged.
        for (int i = 0; i < 3; ++i) {
            SendCode(*m_c, CmdReportWarning);
            SendRecord(*m_c, w);
            QVERIFY(ReceiveMarker(*m_c, AckKind::LowerOk));
        }
        QList<STWarnMessageServer> got;
        SendCode(*m_c, CmdQueryWarnings);
        SendId10(*m_c, kStation);
        // The window from now+99 to now+101 holds only these three, since they were raised at
        // now+100.
        SendFloat64(*m_c, now + 99);
        SendFloat64(*m_c, now + 101);
        ReceiveList<STWarnMessageServer>(*m_c, ListOptionsFor(*FindCommand(CmdQueryWarnings)),
                                         [&got](const STWarnMessageServer &r) { got.append(r); });
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[0].state, 2);
        QVERIFY(got[0].recordId > 0);
        SendCode(*m_c, CmdCountWarnings);
        SendId10(*m_c, kStation);
        SendFloat64(*m_c, now + 99);
        SendFloat64(*m_c, now + 101);
        QCOMPARE(ReceiveInt32(*m_c, -1), 3);
        // After the query and the count, no alarm row later than now+99 is left in the table,
        // while the older rows remain.
        QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM alarms WHERE time > ?"), {now + 99}).toInt(), 0);
        QVERIFY(db(QStringLiteral("SELECT COUNT(*) FROM alarms")).toInt() > 0); // the rest stays
    }

    // The logged operation of type 4 must come back first in the query, with a time within 0.01
    // day, about 14 minutes, of now.
    void operationLog()
    {
        STOperationLog op{};
        op.operationType = 4;
        SetText(op.stationId, kStation);
        SetText(op.userName, QStringLiteral("oper"));
        SetText(op.userId, QStringLiteral("102"));
        SetText(op.operationText, QStringLiteral("GPSID:100003设置满量程:45000kg"));
        SetText(op.gpsId, QStringLiteral("100003"));
        SendCode(*m_c, CmdLogOperation);
        SendRecord(*m_c, op);
        SendCode(*m_c, CmdQueryOperations);
        SendBareText(*m_c, kStation, true);
        QList<STOperationLogItem> items;
        ReceiveList<STOperationLogItem>(*m_c, ListOptionsFor(*FindCommand(CmdQueryOperations)),
                                        [&items](const STOperationLogItem &r) { items.append(r); });
        QVERIFY(items.size() > 1);
        QCOMPARE(GetText(items[0].operationText), QStringLiteral("GPSID:100003设置满量程:45000kg"));
        QVERIFY(qAbs(items[0].time - NowDayNumber()) < 0.01);
        QCOMPARE(db(QStringLiteral("SELECT type FROM operation_log ORDER BY id DESC LIMIT 1")).toInt(), 4);
    }

    void stationInfo()
    {
        STStationInfo info{};
        SendCode(*m_c, CmdQueryStationInfo);
        SendId10(*m_c, kStation);
        QVERIFY(ReceiveValue(*m_c, info));
        // The demo station is 宁波砂浆站 in 宁波; the name alone comes back from a second command as 30
        // characters of text.
        QCOMPARE(GetText(info.stationName), QStringLiteral("宁波砂浆站"));
        QCOMPARE(GetText(info.city), QStringLiteral("宁波"));
        SendCode(*m_c, CmdStationName);
        SendId10(*m_c, kStation);
        QCOMPARE(ReceiveText(*m_c, 30), QStringLiteral("宁波砂浆站"));

        STStationInfo change = info;
        // The update changes name and city but not the operator name, and it leaves the first four
        // bytes of the hidden field as they were.
        change.recordId = 0;
        SetText(change.stationName, QStringLiteral("宁波北仑砂浆站"));
        SetText(change.city, QStringLiteral("舟山"));
        SetText(change.operatorName, QStringLiteral("改不了"));
        SendCode(*m_c, CmdUpdateStationInfo);
        SendId10(*m_c, kStation);
        SendRecord(*m_c, change);
        QVERIFY(ReceiveMarker(*m_c, AckKind::LowerOk));
        QCOMPARE(db(QStringLiteral("SELECT name||city||operator_name FROM stations")).toString(),
                 QStringLiteral("宁波北仑砂浆站舟山") + GetText(info.operatorName));
        QCOMPARE(db(QStringLiteral("SELECT hidden FROM stations")).toByteArray().left(4),
                 QByteArray(info.hiddenField, 4));
        // The original record is sent back to restore the station; its reply is read and dropped
        // to keep the connection in step.
        SendCode(*m_c, CmdUpdateStationInfo);
        SendId10(*m_c, kStation);
        SendRecord(*m_c, info);
        ReceiveMarkerBytes(*m_c);

        SendCode(*m_c, CmdServerTime);
        // The server time comes as 25 characters of text and must lie within 10 seconds of this
        // machine's clock.
        const QDateTime t = QDateTime::fromString(ReceiveText(*m_c, 25), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 10);
    }

    // Every statistic has one source: the changes between a tank's consecutive weight readings (the ones
    // its curve draws; fault readings below zero are no weights), added up by day, months from days and
    // years from months. The site and tank lists cover every tank, those of no site under "未分配工地".
    void statisticsAgreeWithHistory()
    {
        const QDate today = QDate::currentDate();
        // Day numbers: todayStart is today's midnight, start is 30 days before it, and end is the
        // current moment.
        const double todayStart = DateTimeToDayNumber(QDateTime(today, QTime(0, 0)));
        const double start = todayStart - 30;
        const double end = NowDayNumber();
        // ReadingHistory is built from the station's stored readings; through Between it gives the
        // fill and discharge (positive and negative) expected for any span.
        const ReadingHistory history(m_server.dbRows(ReadingHistory::Query(), {kStation}));
        QVERIFY(history.Size() > 1000);
        const auto amounts = [&history](double from, double to) { return history.Between(from, to); };
        const auto span = amounts(start, end);
        // The 30 days must hold both fills and discharges, or the sums below would prove little.
        QVERIFY(span.first > 0 && span.second < 0);

        // Per site: every site once and then the unassigned tanks; together the whole station.
        QList<STStatisticsOfConstruction> sites;
        SendCode(*m_c, CmdSiteStatistics);
        SendBareText(*m_c, kStation);
        SendFloat64(*m_c, start);
        SendFloat64(*m_c, end);
        ReceiveList<STStatisticsOfConstruction>(*m_c, ListOptionsFor(*FindCommand(CmdSiteStatistics)),
                                                [&sites](const STStatisticsOfConstruction &r) { sites.append(r); });
        // One row per site plus a final unassigned row, so the count is the table's plus one.
        QCOMPARE(sites.size(), db(QStringLiteral("SELECT COUNT(*) FROM sites")).toInt() + 1);
        QCOMPARE(GetText(sites.last().siteName), QStringLiteral("未分配工地"));
        qint64 siteFill = 0, siteDischarge = 0;
        for (const auto &s : sites) {
            QVERIFY(s.fill >= 0 && s.discharge <= 0);
            siteFill += s.fill;
            siteDischarge += s.discharge;
        }
        // The site rows add up to the station's whole fill and discharge for the span.
        QCOMPARE(std::pair(siteFill, siteDischarge), span);

        // Per tank: site rows carry the tank count, tank rows the amounts; every tank once.
        QList<STStatisticsOfTank> rows;
        // Yesterday's midnight, one day before todayStart.
        const double since = todayStart - 1; // yesterday and today
        SendCode(*m_c, CmdTankStatistics);
        SendBareText(*m_c, kStation);
        SendFloat64(*m_c, since);
        SendFloat64(*m_c, end);
        ReceiveList<STStatisticsOfTank>(*m_c, ListOptionsFor(*FindCommand(CmdTankStatistics)),
                                        [&rows](const STStatisticsOfTank &r) { rows.append(r); });
        int tankRows = 0, announced = 0;
        qint64 tankFill = 0;
        QMap<QString, qint64> fillOf;
        for (const auto &r : rows) {
            // A row with a site name announces that site's tank count; a row without one is a tank
            // with its fill, kept by GPS number for the curve check below.
            if (GetTrimmed(r.siteName).isEmpty()) {
                ++tankRows;
                tankFill += r.fill;
                fillOf[GetTrimmed(r.gpsNumber)] = r.fill;
            } else {
                announced += r.tankCount;
            }
        }
        // The tank rows must match both the counts their site rows announce and the number of
        // tanks in the table.
        QCOMPARE(tankRows, announced);
        QCOMPARE(tankRows, db(QStringLiteral("SELECT COUNT(*) FROM tanks")).toInt());

        QCOMPARE(tankFill, amounts(since, end + 1).first);

        // Today: the day view's hours add up to the day; a drained tank's fill in the tank list is the rise
        // its own curve (9838) shows.
        STStatisticsOfDay day{};
        SendCode(*m_c, CmdDayProduction);
        SendFloat64(*m_c, end);
        SendId10(*m_c, kStation);
        QVERIFY(ReceiveValue(*m_c, day));
        qint64 dayFill = 0, dayDischarge = 0;
        // All 25 slots of the day record are summed and must equal today's amounts.
        for (int h = 0; h < 25; ++h) {
            dayFill += day.fill[h];
            dayDischarge += day.discharge[h];
        }
        QCOMPARE(std::pair(dayFill, dayDischarge), amounts(todayStart, todayStart + 1));
        // Readings of unit 100029 from the day before yesterday to now, at most 1000 points; each
        // sample is 12 bytes on the wire, and all of them are read in one block.
        SendCode(*m_c, CmdWeightRealtime);
        SendInt32(*m_c, 1000);
        SendFloat64(*m_c, since - 1);
        SendFloat64(*m_c, end);
        SendBareText(*m_c, kStation);
        SendBareText(*m_c, QStringLiteral("100029"));
        const qint32 count = ReceiveInt32(*m_c, -1);
        QVERIFY(count > 1 && count < 1000);
        QList<STWeightSample> curve(count);
        QCOMPARE(m_c->Receive(curve.data(), count * 12), count * 12);
        qint64 curveRise = 0;
        // Only rises ending at or after since count, but each is measured from the sample before
        // it, which may lie before since; the tank list's fill must follow this same rule.
        for (int i = 1; i < count; ++i) {
            const double t = curve[i].time;
            if (t >= since && curve[i].value > curve[i - 1].value)
                curveRise += curve[i].value - curve[i - 1].value;
        }
        QVERIFY(curveRise > 0); // it drains 3600 kg an hour: refilled several times a day
        QCOMPARE(fillOf.value(QStringLiteral("100029")), curveRise);

        // The months of this year add up to this year of the year view; both are made of the same days.
        QList<STStatisticsOfYear> years;
        SendCode(*m_c, CmdYearStatistics);
        SendBareText(*m_c, kStation);
        // Years from 2019 to this one give one row each, the last being this year.
        SendInt32(*m_c, 2019);
        SendInt32(*m_c, today.year());
        ReceiveList<STStatisticsOfYear>(*m_c, ListOptionsFor(*FindCommand(CmdYearStatistics)),
                                        [&years](const STStatisticsOfYear &r) { years.append(r); });
        QCOMPARE(years.size(), today.year() - 2019 + 1);
        QCOMPARE(GetText(years.last().year), QString::number(today.year()));
        STStatisticsOfMonth month{};
        SendCode(*m_c, CmdMonthProduction);
        SendFloat64(*m_c, end);
        SendBareText(*m_c, kStation);
        QVERIFY(ReceiveValue(*m_c, month));
        qint64 monthFill = 0, monthDischarge = 0;
        for (int m = 0; m < 12; ++m) {
            monthFill += month.fill[m];
            monthDischarge += month.discharge[m];
        }
        // The twelve months of the month view add up to this year's row of the year view and to
        // the history from 1 January.
        QCOMPARE(std::pair(monthFill, monthDischarge),
                 std::pair(qint64(years.last().fill), qint64(years.last().discharge)));
        const double yearStart = DateTimeToDayNumber(QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)));
        QCOMPARE(std::pair(monthFill, monthDischarge), amounts(yearStart, end + 1));
        const int thisMonth = today.month() - 1;
        const double monthStart = DateTimeToDayNumber(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
        // This month's slot alone equals the history from the first of the month.
        QCOMPARE(std::pair(qint64(month.fill[thisMonth]), qint64(month.discharge[thisMonth])),
                 amounts(monthStart, end + 1));
        QVERIFY(month.remaining > 0);
    }

    void weightCurves_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("wholeHistory"); // a range of +-1e300: the unit's own first to last sample
        // Capacity is the most points the server may return; readings are thinned to it, and a
        // capacity of 1 asks for a single point.
        QTest::newRow("changes") << int(CmdWeightChanges) << 172 << false;
        QTest::newRow("readings thinned") << int(CmdWeightRealtime) << 172 << false;
        QTest::newRow("readings, one point") << int(CmdWeightRealtime) << 1 << false;
        QTest::newRow("readings, whole history") << int(CmdWeightRealtime) << 100 << true;
        QTest::newRow("changes, whole history") << int(CmdWeightChanges) << 50 << true;
    }
    void weightCurves()
    {
        QFETCH(int, code);
        QFETCH(int, capacity);
        QFETCH(bool, wholeHistory);
        // Unless the whole history is asked for, the range runs from 20 days before today's
        // midnight to just before tomorrow's.
        const double start = wholeHistory ? -1e300 : std::floor(NowDayNumber()) - 20;
        const double end = wholeHistory ? 1e300 : std::floor(NowDayNumber()) + 0.99999;
        SendCode(*m_c, qint16(code));
        SendInt32(*m_c, capacity);
        SendFloat64(*m_c, start);
        SendFloat64(*m_c, end);
        SendBareText(*m_c, kStation);
        SendBareText(*m_c, QStringLiteral("100004"));
        // The answer is the point count, then that many 12-byte samples read in one block.
        const qint32 count = ReceiveInt32(*m_c, -1);
        QVERIFY(count > 0 && count <= capacity);
        QList<STWeightSample> samples(count);
        QCOMPARE(m_c->Receive(samples.data(), count * 12), count * 12);
        for (int i = 0; i < count; ++i) {
            // Every point lies in the range asked for, and times never go backwards.
            QVERIFY(samples[i].time >= start && samples[i].time <= end);
            if (i > 0)
                QVERIFY(samples[i].time >= samples[i - 1].time);
        }
        if (code == CmdWeightRealtime && capacity > 1)
            QCOMPARE(count, capacity); // 20 days of hourly readings are thinned to the chart
        // For ±1e300 the points must still span exactly the unit's first and last stored times,
        // taken from the table that matches the command.
        if (wholeHistory) {
            // Spread from the unit's first sample to its last, however wide the range asked for.
            const QString table =
                code == CmdWeightRealtime ? QStringLiteral("weight_samples") : QStringLiteral("weight_changes");
            QCOMPARE(count, capacity);
            const double first = samples.first().time; // copied out of the packed record
            const double last = samples.last().time;
            QCOMPARE(first,
                     db(QStringLiteral("SELECT MIN(time) FROM %1 WHERE gps_id = '100004'").arg(table)).toDouble());
            QCOMPARE(last,
                     db(QStringLiteral("SELECT MAX(time) FROM %1 WHERE gps_id = '100004'").arg(table)).toDouble());
        }
    }
};

// No GUI is needed: the tests talk only to the server process and its database.
QTEST_GUILESS_MAIN(tst_StationServerCommands)
#include "tst_StationServerCommands.moc"

/*
 * Tests the user-management window and its role editor. Most cases point the server address at a
 * ScriptedPeer whose script begins with LoadSteps (count request, count, records request, records)
 * and then reads the one save or delete request the case expects, so peer.Received() shows every
 * request in order. Each exchange runs on a worker, and WaitIdle waits on the window's Busy flag
 * before anything is checked. Messages are caught by g_boxes; init resets them, the login, the
 * station name and the role table, so every case starts as the station manager with the default
 * roles. Two cases drive a real station server and check its database.
 */
#include "controls/MessageBoxes.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "users/TRoleManage.h"
#include "users/ui/TframeRoleEditor.h"
#include "users/ui/TfrmUserManage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <cstring>
#include <optional>

using namespace velktest;

namespace {
// Every test user and request uses this station ID; init also makes it the logged-in station.
const QString Station = QStringLiteral("10001");
// The nineteen permission codes in the order the role editor lists its boxes; a role saved with
// every box ticked stores this list with a trailing comma.
const QString AllCodes = QStringLiteral("1,2,3,4,5,6,7,8,100,101,102,103,104,105,106,107,108,109,110");

// What the user saw, in order: message windows as "content|second" (DialogTexts), notices (BoxTexts).
std::optional<TTestBoxes> g_boxes;

// Fields not set here, such as phone and remark, stay zero because the record is
// value-initialised.
STLoginUser MakeUser(qint32 dataId, const QString &userId, const QString &name, const QString &password, qint32 role)
{
    STLoginUser u{};
    u.dataId = dataId;
    SetText(u.userId, userId);
    SetText(u.userName, name);
    SetText(u.password, password);
    u.roleNumber = role;
    SetText(u.stationId, Station);
    return u;
}

// The station manager and one operator.
QList<STLoginUser> TwoUsers()
{
    // Role 0 marks the station manager, so ManagerDataId finds data ID 1 in this list.
    return {MakeUser(1, QStringLiteral("101"), QStringLiteral("admin"), QStringLiteral("123456"), 0),
            MakeUser(2, QStringLiteral("102"), QStringLiteral("oper"), QStringLiteral("abc"), 1)};
}

// The bytes one load sends: the count request, then the records request, each a 2-byte code and
// the 10-byte station ID.
const QByteArray LoadRequests = Code(9815) + Id10(Station) + Code(9816) + Id10(Station);

QList<ScriptedPeer::Step> LoadSteps(const QList<STLoginUser> &users)
{
    QByteArray records;
    for (const STLoginUser &u : users)
        records += Bytes(u);
    // The count goes out as a qint32 before the records request is answered; an empty list answers
    // 0 and an empty record block.
    return {ScriptedPeer::Expect(Code(9815) + Id10(Station)), ScriptedPeer::Send(Bytes(qint32(users.size()))),
            ScriptedPeer::Expect(Code(9816) + Id10(Station)), ScriptedPeer::Send(records)};
}

void PointAt(quint16 port)
{
    // The second port has no listener, so nothing in these tests reaches it.
    SetServerAddress(QStringLiteral("127.0.0.1"), port, ScriptedPeer::UnusedPort());
}

// The role is set by combo index, which goes out as the same role number (index 1 is sent as
// roleNumber 1).
void FillForm(TfrmUserManage &w, const QString &id, const QString &name, const QString &password, int role)
{
    w.edtUserID->setText(id);
    w.edtUserName->setText(name);
    w.edtPassword->setText(password);
    w.cbbRole->setCurrentIndex(role);
}

// The user record of the first 9817/9819 request after the loads.
STLoginUser SentUser(const QByteArray &received, qsizetype at)
{
    STLoginUser u{};
    // A capture shorter than the code plus a 176-byte record leaves the result zeroed instead of
    // reading past the end, so the field checks fail plainly.
    if (received.size() >= at + 2 + 176)
        std::memcpy(&u, received.constData() + at + 2, sizeof u);
    return u;
}

// Exchanges run on a worker: wait until the window has its answer.
void WaitIdle(const TfrmUserManage &w)
{
    // Ten seconds covers the real-server round trip as well as the scripted peers.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Busy(), 10000);
}

void LoadAndWait(TfrmUserManage &w)
{
    w.LoadUsers();
    // Checked right after the call, so LoadUsers must mark the window busy and disable Save before
    // it returns, not later from the worker.
    QVERIFY(w.Busy()); // the buttons wait while the list is read
    QVERIFY(!w.btnSave->Enabled());
    WaitIdle(w);
    QVERIFY(w.btnSave->Enabled());
}

QString ColumnTexts(const QTreeWidget *list, int column)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(column);
    // Rows in list order joined by commas; two empty cells give ",".
    return texts.join(QLatin1Char(','));
}
} // namespace

class TestUserManage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void fieldLimits_data();
    void fieldLimits();
    void managerRules_data();
    void managerRules();
    void spareRoleRefused();
    void deleteFlow_data();
    void deleteFlow();
    void passwordMaskAndSelection();
    void withheldPasswords();
    void refusedSaves_data();
    void refusedSaves();
    void roleEditorState_data();
    void roleEditorState();
    void saveRolePermissions_data();
    void saveRolePermissions();
    void renameRole();
    void roundTripAgainstServer();
};

void TestUserManage::initTestCase()
{
    velktest::IsolateSettings();
    g_boxes.emplace();
}

void TestUserManage::init()
{
    g_boxes->Clear();
    // Confirmations are accepted unless a case sets another answer.
    g_boxes->SetDefaultAnswer(true);
    LoginInfo().StationId = Station;
    LoginInfo().UserName = QStringLiteral("admin");
    Session().StationName = QStringLiteral("宁波砂浆站");
    RoleManage().Clear();
    // Default roles are added, the current role set to index 0 and the roles sorted before the
    // current user is named, so each case starts logged in as the station manager.
    RoleManage().AddDefaultRoles(Station);
    RoleManage().SetCurrentRole(0);
    RoleManage().SortRoles();
    RoleManage().SetCurrentUser(QStringLiteral("admin"));
}

void TestUserManage::cleanupTestCase()
{
    // Releases the boxes after the last case.
    g_boxes.reset();
}

void TestUserManage::fieldLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: the user goes to the server

    const QString han = QStringLiteral("砂");
    // The ID, name and password allow nine bytes each: four Chinese characters (8 bytes) and a
    // letter pass, five (10 bytes) fail; the remark allows 99, so 49 characters and a letter pass
    // and 50 fail.
    QTest::newRow("user ID of 9 bytes") << "id" << QStringLiteral("123456789") << QString();
    QTest::newRow("user ID of 10 bytes") << "id" << QStringLiteral("1234567890")
                                         << QStringLiteral("用户ID超出长度,最多9个字符");
    QTest::newRow("user ID empty") << "id" << QString() << QStringLiteral("用户ID不能为空,请重新输入");
    QTest::newRow("user name of 4 Chinese and 1 letter") << "name" << han.repeated(4) + QLatin1Char('a') << QString();
    QTest::newRow("user name of 5 Chinese characters")
        << "name" << han.repeated(5) << QStringLiteral("用户名超出长度,最多9个字符");
    QTest::newRow("user name empty") << "name" << QString() << QStringLiteral("用户名不能为空,请重新输入");
    QTest::newRow("password of 9 bytes") << "password" << QStringLiteral("abcdefghi") << QString();
    QTest::newRow("password of 10 bytes")
        << "password" << QStringLiteral("abcdefghij") << QStringLiteral("用户密码超出长度,最多9个字符");
    QTest::newRow("password empty") << "password" << QString() << QStringLiteral("用户密码不能为空,请重新输入");
    // The phone allows up to 14 characters of digits and hyphens.
    QTest::newRow("phone of 14") << "phone" << QStringLiteral("12345678901234") << QString();
    QTest::newRow("phone with area code") << "phone" << QStringLiteral("0574-87654321") << QString();
    QTest::newRow("phone with letters") << "phone" << QStringLiteral("1380574abcd")
                                        << QStringLiteral("电话只能填数字,请重新输入");
    QTest::newRow("phone of 15") << "phone" << QStringLiteral("123456789012345")
                                 << QStringLiteral("电话超出长度,最多14个字符");
    QTest::newRow("remark of 99 bytes") << "remark" << han.repeated(49) + QLatin1Char('x') << QString();
    QTest::newRow("remark of 50 Chinese characters")
        << "remark" << han.repeated(50) << QStringLiteral("备注超出长度,最多99个字符");
}

void TestUserManage::fieldLimits()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Adding answers "ok", then the list is read again (empty).
    QList<ScriptedPeer::Step> script{ScriptedPeer::Read(2 + 176), ScriptedPeer::Send("ok")};
    script << LoadSteps({}) << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    // The other fields get valid values, so only the field under test can fail a check.
    FillForm(w, QStringLiteral("u1"), QStringLiteral("n1"), QStringLiteral("p1"), 1);
    QLineEdit *edit = field == QLatin1String("id")         ? w.edtUserID
                      : field == QLatin1String("name")     ? w.edtUserName
                      : field == QLatin1String("password") ? w.edtPassword
                      : field == QLatin1String("phone")    ? w.edtPhone
                                                           : w.edtRemark;
    edit->setText(text);
    w.btnSaveClick();
    if (!message.isEmpty()) {
        QCOMPARE(g_boxes->DialogTexts(), QStringList{message});
        // Waiting for the workers makes the empty capture mean nothing was sent, not that it had
        // not yet arrived.
        QVERIFY(velktest::WaitWorkersIdle());
        QVERIFY(peer.Received().isEmpty());
        return;
    }
    WaitIdle(w);
    QCOMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("用户信息添加成功!")});
    QVERIFY(peer.WaitFinished(1, 5000));
    const QByteArray got = peer.Received();
    QCOMPARE(got.left(2), Code(9817));
    const STLoginUser sent = SentUser(got, 0);
    // A new user goes out with data ID -1.
    QCOMPARE(sent.dataId, -1);
    QCOMPARE(sent.roleNumber, 1);
    QCOMPARE(GetText(sent.stationId), Station);
    // The accepted text goes out whole.
    const QString stored = field == QLatin1String("id")         ? GetText(sent.userId)
                           : field == QLatin1String("name")     ? GetText(sent.userName)
                           : field == QLatin1String("password") ? GetText(sent.password)
                           : field == QLatin1String("phone")    ? GetText(sent.phone)
                                                                : GetText(sent.remark);
    QCOMPARE(stored, text);
    // The record is followed by the reload's two requests and nothing else.
    QCOMPARE(got.mid(2 + 176), LoadRequests);
    // Saved: the form is empty again.
    QCOMPARE(w.edtUserID->text(), QString());
    // The title shows no user selected once the save has cleared the form.
    QCOMPARE(w.grpUser->title(), QStringLiteral("用户信息[未选择]:(每个用户:用户ID和用户名须同时唯一)"));
}

void TestUserManage::managerRules_data()
{
    QTest::addColumn<int>("row"); // selected list row, -1 none
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("message");    // message window
    QTest::addColumn<QString>("notice");     // message box
    QTest::addColumn<QString>("formUserId"); // after the command
    QTest::addColumn<int>("formRole");
    QTest::addColumn<int>("sentCommand"); // 0: nothing after the load

    // Each row gives the selected row, the typed ID, name and role, the message window or notice
    // expected, the form afterwards and the command sent after the load.
    const QString second = QStringLiteral("砂浆站只能有且仅有一个『站点负责人』");
    QTest::newRow("a second manager is refused") << -1 << "103"
                                                 << "boss" << 0 << second << QString() << "103" << 0 << 0;
    QTest::newRow("an operator promoted to manager is refused")
        << 1 << "102"
        << "oper" << 0 << second << QString() << "102" << 0 << 0;
    // A successful update clears the form, so the expected ID is empty and the role index -1.
    QTest::newRow("re-saving the manager is allowed")
        << 0 << "101"
        << "admin" << 0 << QStringLiteral("数据ID:1的用户信息更新成功!") << QString() << "" << -1 << 9819;
    QTest::newRow("the manager's role stays 0")
        << 0 << "101"
        << "admin" << 1 << QString() << QStringLiteral("当前选中用户为『站点负责人』,不能修改角色权限!") << "101" << 0
        << 0;
    // The typed ID 109 is refused and the form goes back to the stored 101, just as the role typed
    // as 1 returns to 0 in the row above.
    QTest::newRow("the manager's user ID stays 101")
        << 0 << "109"
        << "admin" << 0 << QString() << QStringLiteral("当前选中用户为『站点负责人』,用户ID不能修改!") << "101" << 0
        << 0;
    // The server keeps user IDs unique: the client says so before sending.
    QTest::newRow("a new user with the manager's user ID")
        << -1 << "101"
        << "boss" << 0 << QStringLiteral("用户ID:101已存在,请重新输入") << QString() << "101" << 0 << 0;
}

void TestUserManage::managerRules()
{
    QFETCH(int, row);
    QFETCH(QString, userId);
    QFETCH(QString, userName);
    QFETCH(int, role);
    QFETCH(QString, message);
    QFETCH(QString, notice);
    QFETCH(QString, formUserId);
    QFETCH(int, formRole);
    QFETCH(int, sentCommand);
    QList<ScriptedPeer::Step> script = LoadSteps(TwoUsers());
    // Only a row that sends gets the save exchange and a second load; otherwise the peer closes
    // after the first load.
    if (sentCommand != 0)
        script << ScriptedPeer::Read(2 + 176) << ScriptedPeer::Send("ok") << LoadSteps(TwoUsers());
    script << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    LoadAndWait(w);
    // The row with role 0 is taken as the manager as soon as the list is loaded.
    QCOMPARE(w.ManagerDataId(), 1);
    if (row >= 0)
        w.lvUserClick(row);
    else
        w.edtPassword->setText(QStringLiteral("pw"));
    w.edtUserID->setText(userId);
    w.edtUserName->setText(userName);
    w.cbbRole->setCurrentIndex(role);
    w.btnSaveClick();
    WaitIdle(w);
    QCOMPARE(g_boxes->DialogTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(g_boxes->BoxTexts(), notice.isEmpty() ? QStringList() : QStringList{notice});
    QCOMPARE(w.edtUserID->text(), formUserId);
    QCOMPARE(w.cbbRole->currentIndex(), formRole);
    if (sentCommand == 0) {
        QVERIFY(velktest::WaitWorkersIdle());
        QCOMPARE(peer.Received(), LoadRequests);
        return;
    }
    QVERIFY(peer.WaitFinished(1, 5000));
    const QByteArray got = peer.Received();
    // The two bytes after the loads are the save command's code: 9819 for an update of an existing
    // row.
    QCOMPARE(got.mid(LoadRequests.size(), 2), Code(qint16(sentCommand)));
    const STLoginUser sent = SentUser(got, LoadRequests.size());
    QCOMPARE(sent.roleNumber, 0);
    // Only the manager's row reaches the server, so an update carries data ID 1.
    QCOMPARE(sent.dataId, row >= 0 ? 1 : -1);
    // The manager's password was never typed: the stored one goes back, not the mask.
    if (row == 0)
        QCOMPARE(GetText(sent.password), QStringLiteral("123456"));
}

void TestUserManage::spareRoleRefused()
{
    QList<ScriptedPeer::Step> script = LoadSteps({});
    // Asks whether role number 2 has permissions: the code, the station ID and the role as a
    // qint32.
    const QByteArray ask = Code(9852) + Id10(Station) + Bytes(qint32(2));
    // The peer answers "NO" twice: once when the role is chosen and again when the save checks the
    // role.
    script << ScriptedPeer::Expect(ask) << ScriptedPeer::Send("NO") << ScriptedPeer::Expect(ask)
           << ScriptedPeer::Send("NO") << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    LoadAndWait(w);
    FillForm(w, QStringLiteral("201"), QStringLiteral("guest"), QStringLiteral("pw"), 2);
    // Choosing the role warns, and the choice is kept.
    w.cbbRoleChange();
    WaitIdle(w);
    QCOMPARE(g_boxes->BoxTexts(), QStringList{QStringLiteral("选中角色尚未赋与具体权限,不能使用!")});
    QCOMPARE(w.cbbRole->currentIndex(), 2);
    // The save asks the server again instead of relying on the earlier answer.
    w.btnSaveClick();
    WaitIdle(w);
    // The second notice, since the first came from choosing the role; it lists the roles that are
    // usable.
    QCOMPARE(g_boxes->BoxTexts().value(1),
             QStringLiteral("选中角色为:『备用角色1』尚未赋与具体权限,不可使用!当前可用角色为:"
                            "站点负责人,操作员"));
    // The refusal is a notice only; no message window opens.
    QVERIFY(g_boxes->DialogTexts().isEmpty());
    QVERIFY(peer.WaitFinished(1, 5000));
    QCOMPARE(peer.Received(), LoadRequests + ask + ask); // no 9817
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

void TestUserManage::deleteFlow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("sent");

    // Message windows are caught as content and second line joined by "|".
    const QString confirm = QStringLiteral("您要删除数据ID为2的记录吗?|删除的用户ID:102 用户名:oper");
    QTest::newRow("nothing selected") << -1 << int(TfrmShowMessage::mrOk)
                                      << QStringList{QStringLiteral("未选中要删除用户,请先选择您要删除的用户行!")}
                                      << false;
    QTest::newRow("the station manager") << 0 << int(TfrmShowMessage::mrOk)
                                         << QStringList{QStringLiteral("『站点负责人』为系统预留,不能删除!")} << false;
    QTest::newRow("cancelled") << 1 << int(TfrmShowMessage::mrCancel) << QStringList{confirm} << false;
    QTest::newRow("confirmed") << 1 << int(TfrmShowMessage::mrOk)
                               << QStringList{confirm, QStringLiteral("用户删除成功!")} << true;
}

void TestUserManage::deleteFlow()
{
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, sent);
    QList<ScriptedPeer::Step> script = LoadSteps(TwoUsers());
    // A delete request is a 2-byte code and a qint32 data ID, 6 bytes; the reload then returns
    // only the manager.
    if (sent)
        script << ScriptedPeer::Read(2 + 4) << ScriptedPeer::Send("ok") << LoadSteps({TwoUsers().first()});
    script << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    LoadAndWait(w);
    if (row >= 0)
        w.lvUserClick(row);
    // The confirmation takes the boxes' default answer.
    g_boxes->SetDefaultAnswer(answer == int(TfrmShowMessage::mrOk));
    w.btnDeleteClick();
    WaitIdle(w);
    QCOMPARE(g_boxes->DialogTexts(), messages);
    if (!sent) {
        QVERIFY(velktest::WaitWorkersIdle());
        QCOMPARE(peer.Received(), LoadRequests); // nothing after the load
        return;
    }
    QVERIFY(peer.WaitFinished(1, 5000));
    // Command 9818 with data ID 2, the selected operator.
    QCOMPARE(peer.Received().mid(LoadRequests.size(), 6), Code(9818) + Bytes(qint32(2)));
    QCOMPARE(w.lvUser->topLevelItemCount(), 1);
    // After the reload no row is selected.
    QCOMPARE(w.SelectedDataId(), -1);
}

void TestUserManage::passwordMaskAndSelection()
{
    QList<ScriptedPeer::Step> script = LoadSteps(TwoUsers());
    script << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    LoadAndWait(w);
    // Built from the session's station name, the station ID, the login user name and the current
    // role's name.
    QCOMPARE(w.CaptionLabel()->text(),
             QStringLiteral("宁波砂浆站用户管理(砂浆站点ID:10001 当前用户名:admin 角色:站点负责人)"));
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colDataId), QStringLiteral("1,2"));
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colRole), QStringLiteral("站点负责人,操作员"));
    // Passwords are masked as six asterisks whatever their length: 123456 and abc look the same.
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colPassword), QStringLiteral("******,******"));

    w.lvUserClick(1);
    QCOMPARE(w.grpUser->title(), QStringLiteral("用户信息[2]:(每个用户:用户ID和用户名须同时唯一)"));
    QCOMPARE(w.SelectedDataId(), 2);
    QCOMPARE(w.edtUserID->text(), QStringLiteral("102"));
    QCOMPARE(w.edtUserName->text(), QStringLiteral("oper"));
    QCOMPARE(w.edtPassword->text(), QStringLiteral("******"));
    QCOMPARE(w.cbbRole->currentIndex(), 1);
    // With the mask in the field, the selected row's stored password is what would go out.
    QCOMPARE(w.PasswordToSend(), QStringLiteral("abc"));

    // The eye shows every password and the selected one in the field.
    w.ShowPasswordClick();
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colPassword), QStringLiteral("123456,abc"));
    QCOMPARE(w.edtPassword->text(), QStringLiteral("abc"));

    // A typed password is what goes out; a text with "*" never is.
    w.edtPassword->setText(QStringLiteral("new1"));
    QCOMPARE(w.PasswordToSend(), QStringLiteral("new1"));
    w.ShowPasswordClick();
    QCOMPARE(w.edtPassword->text(), QStringLiteral("******"));
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colPassword), QStringLiteral("******,******"));
    w.edtPassword->setText(QStringLiteral("****x"));
    // Text containing "*" counts as the mask and is ignored, so the last typed password, new1,
    // would still be sent.
    QCOMPARE(w.PasswordToSend(), QStringLiteral("new1"));
    // Showing again does not bring back the stored password over the typed one.
    w.ShowPasswordClick();
    QCOMPARE(w.edtPassword->text(), QStringLiteral("new1"));

    // Clearing empties the form; hiding leaves an empty field empty.
    w.btnClearClick();
    QCOMPARE(w.SelectedDataId(), -1);
    // Clearing drops both the selection and the role, and leaves no typed or stored password to
    // send.
    QCOMPARE(w.cbbRole->currentIndex(), -1);
    QCOMPARE(w.PasswordToSend(), QString());
    w.ShowPasswordClick();
    QCOMPARE(w.edtPassword->text(), QString());
}

// Without the station manager's login the list carries no passwords: nothing may pretend to know one,
// and only a typed password goes out.
void TestUserManage::withheldPasswords()
{
    // The operator's role is the one logged in instead of the manager's.
    RoleManage().SetCurrentRole(1);
    QList<STLoginUser> users = TwoUsers();
    for (STLoginUser &u : users)
        SetText(u.password, QString());
    QList<ScriptedPeer::Step> script = LoadSteps(users);
    script << ScriptedPeer::Read(2 + 176) << ScriptedPeer::Send("ok") << LoadSteps(users) << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    LoadAndWait(w);
    // Two empty passwords join to a single comma: no mask is shown for a password the list does
    // not have.
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colPassword), QStringLiteral(","));
    w.lvUserClick(1);
    QCOMPARE(w.edtPassword->text(), QString());
    // The field stays empty and shows a hint instead of the six-asterisk mask.
    QCOMPARE(w.edtPassword->placeholderText(), TfrmUserManage::UnknownPasswordHint);
    // The eye shows nothing either, and hiding again leaves the field empty.
    w.ShowPasswordClick();
    QCOMPARE(w.edtPassword->text(), QString());
    w.ShowPasswordClick();
    QCOMPARE(w.edtPassword->text(), QString());
    // A save without a new password is refused here: the server would refuse an empty one too.
    w.edtRemark->setText(QStringLiteral("夜班"));
    w.btnSaveClick();
    QCOMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("用户密码不能为空,请重新输入")});
    // The manager's account is the manager's own: refused before anything else is checked.
    g_boxes->Clear();
    w.lvUserClick(0);
    w.edtPassword->setText(QStringLiteral("x1"));
    w.btnSaveClick();
    QCOMPARE(g_boxes->DialogTexts(),
             QStringList{QStringLiteral("只有『站点负责人』本人才能修改『站点负责人』的用户信息!")});
    // These refusals come before any worker starts; after a short wait only the loads have been
    // sent.
    QTest::qWait(50);
    QCOMPARE(peer.Received(), LoadRequests);

    // A typed password is what goes out.
    g_boxes->Clear();
    w.lvUserClick(1);
    w.edtPassword->setText(QStringLiteral("new9"));
    w.btnSaveClick();
    WaitIdle(w);
    QCOMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("数据ID:2的用户信息更新成功!")});
    QVERIFY(peer.WaitFinished(1, 5000));
    // The update follows the loads, so its record starts right after them.
    const STLoginUser sent = SentUser(peer.Received(), LoadRequests.size());
    QCOMPARE(GetText(sent.password), QStringLiteral("new9"));
    QCOMPARE(GetText(sent.remark), QString()); // the row was chosen again, so its own remark
}

void TestUserManage::refusedSaves_data()
{
    QTest::addColumn<int>("row"); // -1: a new user
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("new user with an existing user ID")
        << -1 << "102"
        << "oper2" << false << QStringList{QStringLiteral("用户ID:102已存在,请重新输入")};
    // The leading blank is trimmed before comparing, so " oper" collides with the existing oper.
    QTest::newRow("new user with an existing user name")
        << -1 << "103"
        << " oper" << false << QStringList{QStringLiteral("用户名:oper已存在,请重新输入")};
    // Taking another user's name is caught for an update as well as for an add.
    QTest::newRow("an edit taking another user's name")
        << 1 << "102"
        << "admin" << false << QStringList{QStringLiteral("用户名:admin已存在,请重新输入")};
    QTest::newRow("the server refuses an add")
        << -1 << "103"
        << "oper3" << true << QStringList{QStringLiteral("用户信息添加失败!|服务器拒绝了保存或没有应答")};
    QTest::newRow("the server refuses an update")
        << 1 << "102"
        << "oper4" << true << QStringList{QStringLiteral("数据ID:2的用户信息更新失败!|服务器拒绝了保存或没有应答")};
}

void TestUserManage::refusedSaves()
{
    QFETCH(int, row);
    QFETCH(QString, userId);
    QFETCH(QString, userName);
    QFETCH(bool, sent);
    QFETCH(QStringList, messages);
    QList<ScriptedPeer::Step> script = LoadSteps(TwoUsers());
    if (sent)
        script << ScriptedPeer::Read(2 + 176) << ScriptedPeer::Send("no") << LoadSteps(TwoUsers());
    script << ScriptedPeer::Close();
    ScriptedPeer peer(script);
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    LoadAndWait(w);
    if (row >= 0)
        w.lvUserClick(row);
    else
        FillForm(w, userId, userName, QStringLiteral("pw"), 1);
    w.edtUserID->setText(userId);
    w.edtUserName->setText(userName);
    w.btnSaveClick();
    WaitIdle(w);
    QCOMPARE(g_boxes->DialogTexts(), messages);
    // What was typed stays, to be corrected.
    QCOMPARE(w.edtUserName->text(), userName);
    // A refusal keeps the selection: data ID 2 for the edit, none for the add.
    QCOMPARE(w.SelectedDataId(), row >= 0 ? 2 : -1);
    if (!sent) {
        QTest::qWait(50);
        QCOMPARE(peer.Received(), LoadRequests);
        return;
    }
    QVERIFY(peer.WaitFinished(1, 5000));
    // An update of an existing row sends 9819, an add 9817.
    QCOMPARE(peer.Received().mid(LoadRequests.size(), 2), Code(row >= 0 ? 9819 : 9817));
}

void TestUserManage::roleEditorState_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("ticked");
    QTest::addColumn<QString>("remark");
    // The manager's role has every box ticked but locked, and a fixed remark.
    QTest::newRow("station manager") << 0 << false << 19
                                     << QStringLiteral("\"站点负责人\"为系统保留权限类型,不能修改和删除");
    QTest::newRow("operator") << 1 << true << 19 << QStringLiteral("无");
    QTest::newRow("spare role") << 2 << true << 0 << QStringLiteral("无");
}

void TestUserManage::roleEditorState()
{
    QFETCH(int, position);
    QFETCH(bool, editable);
    QFETCH(int, ticked);
    QFETCH(QString, remark);
    // No peer is needed; the port has no listener.
    PointAt(ScriptedPeer::UnusedPort());
    TfrmUserManage w(nullptr);
    TframeRoleEditor *e = w.frmRoles;
    // Five roles and nineteen permission boxes, each box's tag being its code in AllCodes order.
    QCOMPARE(e->cbbRole->count(), 5);
    QCOMPARE(e->chkPermissions.size(), 19);
    for (int i = 0; i < e->chkPermissions.size(); ++i)
        QCOMPARE(QString::number(e->chkPermissions[i]->Tag()), AllCodes.section(QLatin1Char(','), i, i));
    // Tab 1 is the role editor.
    w.ShowTab(1);
    // The rename controls open for a role and close when another is chosen.
    e->cbbRole->setCurrentIndex(2);
    // Each index change is followed by an explicit cbbRoleChange, which applies the choice to the
    // editor.
    e->cbbRoleChange();
    e->btnRenameRoleClick();
    QVERIFY(e->edtNewRoleName->isVisibleTo(e));
    e->cbbRole->setCurrentIndex(position);
    e->cbbRoleChange();
    QVERIFY(!e->edtNewRoleName->isVisibleTo(e));
    int count = 0;
    for (TCheckBoxControl *box : e->chkPermissions) {
        count += box->Checked() ? 1 : 0;
        // Every box is enabled exactly when the role is editable.
        QCOMPARE(box->Enabled(), editable);
    }
    QCOMPARE(count, ticked);
    QCOMPARE(e->edtRemark->text(), remark);
    QCOMPARE(e->edtRemark->isEnabled(), editable);
    QCOMPARE(e->btnSave->Enabled(), editable);
    // The reserved role cannot be renamed.
    e->btnRenameRoleClick();
    // The rename controls open for any role except the reserved manager role.
    QCOMPARE(e->edtNewRoleName->isVisibleTo(e), position != 0);
    // The editor keeps its role between visits of the tab.
    w.ShowTab(0);
    w.ShowTab(1);
    QCOMPARE(e->cbbRole->currentIndex(), position);
}

void TestUserManage::saveRolePermissions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("codes"); // empty: every box
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QString>("notice");
    QTest::newRow("operator, every box") << 1 << QList<int>() << true << AllCodes + QLatin1Char(',')
                                         << QStringLiteral("『操作员』角色的权限保存成功!");
    // Codes given out of order are stored sorted, each followed by a comma: {110, 1, 102, 8}
    // becomes "1,8,102,110,".
    QTest::newRow("spare role, boxes of every group")
        << 2 << QList<int>{110, 1, 102, 8} << true << QStringLiteral("1,8,102,110,")
        << QStringLiteral("『备用角色1』角色的权限保存成功!");
    // Without a server the notice reports failure, yet the role manager still keeps the edit.
    QTest::newRow("no server") << 3 << QList<int>{5} << false << QStringLiteral("5,")
                               << QStringLiteral("『备用角色2』角色的权限保存不成功!");
}

void TestUserManage::saveRolePermissions()
{
    QFETCH(int, position);
    QFETCH(QList<int>, codes);
    QFETCH(bool, serverUp);
    QFETCH(QString, permissions);
    QFETCH(QString, notice);
    // A save sends every role: five requests of a 2-byte code and a 240-byte role record, 1210
    // bytes in all.
    ScriptedPeer peer({ScriptedPeer::Read(5 * (2 + 240)), ScriptedPeer::Close()});
    PointAt(serverUp ? peer.Port() : ScriptedPeer::UnusedPort());
    TfrmUserManage w(nullptr);
    TframeRoleEditor *e = w.frmRoles;
    w.ShowTab(1);
    e->cbbRole->setCurrentIndex(position);
    e->cbbRoleChange();
    for (TCheckBoxControl *box : e->chkPermissions)
        box->SetChecked(codes.isEmpty() || codes.contains(box->Tag()));
    e->edtRemark->setText(QStringLiteral("班组"));
    e->btnSaveClick();
    // The notice is checked only once the editor no longer reports saving.
    QTRY_VERIFY_WITH_TIMEOUT(!e->Saving(), 10000);
    QCOMPARE(g_boxes->BoxTexts(), QStringList{notice});
    // The role manager holds the edit either way: it takes effect for permission checks at once.
    QCOMPARE(GetText(RoleManage().Role(position).permissions), permissions);
    QCOMPARE(RoleManage().RoleRemark(position), QStringLiteral("班组"));
    if (!serverUp)
        return;
    QVERIFY(peer.WaitFinished(1, 5000));
    const QByteArray got = peer.Received();
    QCOMPARE(got.size(), 5 * (2 + 240));
    // Requests go out in role order 0 to 4, 242 bytes apart, each carrying the role manager's
    // current record.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(got.mid(i * 242, 2), Code(9851));
        QCOMPARE(got.mid(i * 242 + 2, 240), Bytes(RoleManage().Role(i)));
    }
}

void TestUserManage::renameRole()
{
    ScriptedPeer peer({ScriptedPeer::Read(5 * (2 + 240)), ScriptedPeer::Close()});
    PointAt(peer.Port());
    TfrmUserManage w(nullptr);
    TframeRoleEditor *e = w.frmRoles;
    w.ShowTab(1);
    e->cbbRole->setCurrentIndex(2);
    e->cbbRoleChange();
    // The user tab's role choice is set to another role to show that a rename keeps it.
    w.cbbRole->setCurrentIndex(4);
    e->btnRenameRoleClick();
    // The rename field starts with the role's current name.
    QCOMPARE(e->edtNewRoleName->text(), QStringLiteral("备用角色1"));
    e->edtNewRoleName->setText(QStringLiteral("班组长"));
    e->btnSaveRoleNameClick();
    // Saving the name closes the rename controls again.
    QVERIFY(!e->edtNewRoleName->isVisibleTo(e));
    QCOMPARE(RoleManage().RoleName(2), QStringLiteral("班组长"));
    // Both role choices show the new name and keep what they had chosen.
    QCOMPARE(e->cbbRole->itemText(2), QStringLiteral("班组长"));
    QCOMPARE(e->cbbRole->currentIndex(), 2);
    QCOMPARE(w.cbbRole->itemText(2), QStringLiteral("班组长"));
    QCOMPARE(w.cbbRole->currentIndex(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!e->Saving(), 10000);
    QCOMPARE(g_boxes->BoxTexts(), QStringList{QStringLiteral("角色名称修改成功!")});
    QVERIFY(peer.WaitFinished(1, 5000));
    STRoleManage sent{};
    // Role 2's request starts at 2 × 242; skipping its 2-byte code reaches the role record.
    std::memcpy(&sent, peer.Received().constData() + 2 * 242 + 2, sizeof sent);
    QCOMPARE(GetText(sent.roleName), QStringLiteral("班组长"));
}

void TestUserManage::roundTripAgainstServer()
{
    StationServerProcess s;
    // The "empty" data set starts with only the manager, user 101.
    QVERIFY(s.start(QStringLiteral("empty")));
    SetServerAddress(s.host(), s.protocolPort(), s.instrumentPort());
    QVERIFY(s.login() != 0);
    TfrmUserManage w(nullptr);
    // Showing the window loads the list; no LoadUsers call is made.
    w.show();
    QTRY_COMPARE(w.lvUser->topLevelItemCount(), 1);
    WaitIdle(w);
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colUserId), QStringLiteral("101"));

    // Add.
    FillForm(w, QStringLiteral("201"), QStringLiteral("张三"), QStringLiteral("pw1"), 1);
    w.edtPhone->setText(QStringLiteral("13900000001"));
    w.btnSaveClick();
    WaitIdle(w);
    QCOMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("用户信息添加成功!")});
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colUserName), QStringLiteral("admin,张三"));
    // The new user's data ID is taken from the reloaded list, not chosen by the client.
    const qint32 dataId = w.lvUser->topLevelItem(1)->text(TfrmUserManage::colDataId).toInt();
    QCOMPARE(s.dbValue(QStringLiteral("SELECT password FROM users WHERE data_id = ?"), {dataId}).toString(),
             QStringLiteral("pw1"));

    // Update: a spare role given permissions in the editor becomes usable for the user.
    w.ShowTab(1);
    w.frmRoles->cbbRole->setCurrentIndex(3);
    w.frmRoles->cbbRoleChange();
    // The first box carries code 1, the first entry of AllCodes.
    w.frmRoles->chkPermissions.first()->SetChecked(true);
    w.frmRoles->btnSaveClick();
    QTRY_VERIFY_WITH_TIMEOUT(!w.frmRoles->Saving(), 10000);
    QCOMPARE(g_boxes->BoxTexts(), QStringList{QStringLiteral("『备用角色2』角色的权限保存成功!")});
    w.ShowTab(0);
    g_boxes->Clear();
    w.lvUserClick(1);
    // Index 3 in the user tab is the same spare role edited above.
    w.cbbRole->setCurrentIndex(3);
    w.edtRemark->setText(QStringLiteral("夜班"));
    w.btnSaveClick();
    WaitIdle(w);
    QCOMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("数据ID:%1的用户信息更新成功!").arg(dataId)});
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colRole), QStringLiteral("站点负责人,备用角色2"));
    QCOMPARE(ColumnTexts(w.lvUser, TfrmUserManage::colRemark), QStringLiteral("站点负责人,夜班"));
    // No password was typed, so the update sent the stored one back and the database still holds
    // pw1.
    QCOMPARE(s.dbValue(QStringLiteral("SELECT password FROM users WHERE data_id = ?"), {dataId}).toString(),
             QStringLiteral("pw1"));

    // Delete.
    g_boxes->Clear();
    w.lvUserClick(1);
    w.btnDeleteClick();
    WaitIdle(w);
    // The first dialog is the delete confirmation, accepted by the default answer set in init.
    QCOMPARE(g_boxes->DialogTexts().value(1), QStringLiteral("用户删除成功!"));
    QCOMPARE(w.lvUser->topLevelItemCount(), 1);
    // Only the manager is left in the users table.
    QCOMPARE(s.dbValue(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 1);
}

QTEST_MAIN(TestUserManage)
#include "tst_usermanage.moc"

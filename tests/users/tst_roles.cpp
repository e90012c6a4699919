/*
 * Tests the role table: records are built with fixed-size text and permission fields, added, and
 * one role number is chosen as current. Permission checks then parse each matching record's
 * comma-separated code list. The tests cover how codes are read from that list and that only the
 * current role number counts. They also check the five default roles and their denial text,
 * sorting by number after login, and editing by number or by position.
 */
#include "net/WireText.h"
#include "users/TRoleManage.h"

#include <QtTest>

namespace {
// Starts from a zero-filled record so unset fields are empty; the station id is always "10001",
// which lets editingOperations show that UpdateRole keeps it.
STRoleManage MakeRole(qint32 recordId, qint32 number, const QString &name, const QByteArray &permissions,
                      const QString &remark = {})
{
    STRoleManage r{};
    r.recordId = recordId;
    r.roleNumber = number;
    SetText(r.roleName, name);
    SetBytes(r.permissions, permissions);
    SetText(r.stationId, QStringLiteral("10001"));
    SetText(r.remark, remark);
    return r;
}

// The codes that default roles 0 and 1 grant and roles 2 to 4 do not; 9 and 111, just outside
// these ranges, are denied to every default role.
const int AllGuardedCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
} // namespace

class TestRoles : public QObject
{
    Q_OBJECT
private slots:
    void permissionPieces_data();
    void permissionPieces();
    void checkUsesOnlyCurrentRole();
    void defaultRoles_data();
    void defaultRoles();
    void unknownRoleIsDeniedEverything();
    void loginOrderSortsAndKeepsRecords();
    void editingOperations();
};

void TestRoles::permissionPieces_data()
{
    // Per the rows, each comma-separated piece is read as a number: leading blanks and a "+" are
    // skipped, and reading stops at the first non-digit. A code matches only a whole piece, so 10
    // is not found in 100 or 110, and an oversized piece does not disturb the pieces after it.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("granted");
    QTest::newRow("1,,3, grants 1") << QByteArray("1,,3,") << 1 << true;
    QTest::newRow("1,,3, grants 3") << QByteArray("1,,3,") << 3 << true;
    QTest::newRow("1,,3, denies 2") << QByteArray("1,,3,") << 2 << false;
    QTest::newRow("1,,3, denies 13") << QByteArray("1,,3,") << 13 << false;
    QTest::newRow("10 is not in 100") << QByteArray("100") << 10 << false;
    QTest::newRow("10 is not in 110") << QByteArray("1,100,110") << 10 << false;
    QTest::newRow("100 is 100") << QByteArray("1,100,110") << 100 << true;
    QTest::newRow("leading blanks skipped") << QByteArray("  5, 7") << 7 << true;
    QTest::newRow("digits up to non-digit") << QByteArray("8abc") << 8 << true;
    QTest::newRow("plus sign") << QByteArray("+6") << 6 << true;
    QTest::newRow("text is not a code") << QByteArray("abc,x1") << 1 << false;
    QTest::newRow("empty list") << QByteArray() << 1 << false;
    QTest::newRow("only separators") << QByteArray(",,,,") << 1 << false;
    QTest::newRow("huge number harmless") << QByteArray("99999999999999999999,4") << 4 << true;
    // A full 100-byte list without terminator: the last piece ends at the field end.
    QTest::newRow("unterminated field") << (QByteArray("1,").repeated(49) + QByteArray("77")) << 77 << true;
}

void TestRoles::permissionPieces()
{
    QFETCH(QByteArray, list);
    QFETCH(int, code);
    QFETCH(bool, granted);
    TRoleManage roles;
    roles.AddRole(MakeRole(7, 1, QStringLiteral("操作员"), list));
    roles.SetCurrentRole(1);
    QCOMPARE(roles.HasPermission(code), granted);
    // The same list is checked through the current role and by position 0, the only record.
    QCOMPARE(roles.RoleHasPermission(0, code), granted);
}

void TestRoles::checkUsesOnlyCurrentRole()
{
    TRoleManage roles;
    roles.AddRole(MakeRole(1, 0, QStringLiteral("站点负责人"), "1,2,3"));
    roles.AddRole(MakeRole(2, 1, QStringLiteral("操作员"), "4"));
    // The current role's codes are the union of every record with that number, so codes 4 and 5
    // are both granted while role 0's code 1 is not.
    roles.AddRole(MakeRole(3, 1, QStringLiteral("操作员"), "5")); // a second record of the same number counts
    roles.SetCurrentRole(1);
    QVERIFY(!roles.HasPermission(1));
    QVERIFY(roles.HasPermission(4));
    QVERIFY(roles.HasPermission(5));
    roles.SetCurrentRole(0);
    QVERIFY(roles.HasPermission(1));
    QVERIFY(!roles.HasPermission(4));
}

void TestRoles::defaultRoles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("grantsAll");
    QTest::addColumn<QString>("name");
    QTest::newRow("0 manager") << 0 << true << QStringLiteral("站点负责人");
    QTest::newRow("1 operator") << 1 << true << QStringLiteral("操作员");
    QTest::newRow("2 spare") << 2 << false << QStringLiteral("备用角色1");
    QTest::newRow("3 spare") << 3 << false << QStringLiteral("备用角色2");
    QTest::newRow("4 spare") << 4 << false << QStringLiteral("备用角色3");
}

void TestRoles::defaultRoles()
{
    QFETCH(int, role);
    QFETCH(bool, grantsAll);
    QFETCH(QString, name);
    TRoleManage roles;
    // Adds five records numbered 0 to 4, each with record id 0 and the given station id.
    roles.AddDefaultRoles(QStringLiteral("10001"));
    roles.SetCurrentRole(role);
    QCOMPARE(roles.Count(), 5);
    for (int code : AllGuardedCodes)
        QVERIFY2(roles.HasPermission(code) == grantsAll, qPrintable(QString::number(code)));
    QVERIFY(!roles.HasPermission(9));
    QVERIFY(!roles.HasPermission(111));
    QCOMPARE(roles.CurrentRoleName(), name);
    // The denial text embeds the current role's name, and LastDenialText then returns the same
    // text.
    QCOMPARE(roles.DenialText(),
             QStringLiteral("对不起!您是:『") + name + QStringLiteral("』不具备此权限,不能进行此操作!"));
    QCOMPARE(roles.LastDenialText(), roles.DenialText());

    QCOMPARE(roles.RoleNameList(),
             QStringList({QStringLiteral("0=站点负责人"), QStringLiteral("1=操作员"), QStringLiteral("2=备用角色1"),
                          QStringLiteral("3=备用角色2"), QStringLiteral("4=备用角色3")}));
    QCOMPARE(roles.RoleRemark(0), QStringLiteral("\"站点负责人\"为系统保留权限类型,不能修改和删除"));
    QCOMPARE(roles.RoleRemark(4), QStringLiteral("无"));
    for (int i = 0; i < roles.Count(); ++i) {
        QCOMPARE(roles.Role(i).recordId, 0);
        QCOMPARE(GetText(roles.Role(i).stationId), QStringLiteral("10001"));
    }
}

void TestRoles::unknownRoleIsDeniedEverything()
{
    TRoleManage roles;
    roles.AddDefaultRoles(QStringLiteral("10001"));
    // No record has number 9, so every code is denied and the name inside the brackets is empty;
    // an empty table behaves the same.
    roles.SetCurrentRole(9);
    for (int code : AllGuardedCodes)
        QVERIFY(!roles.HasPermission(code));
    QCOMPARE(roles.DenialText(), QStringLiteral("对不起!您是:『』不具备此权限,不能进行此操作!"));

    TRoleManage empty;
    QVERIFY(!empty.HasPermission(1));
    QCOMPARE(empty.CurrentRoleName(), QString());
}

void TestRoles::loginOrderSortsAndKeepsRecords()
{
    TRoleManage roles;
    roles.AddRole(MakeRole(33, 3, QStringLiteral("备用角色2"), ""));
    roles.AddRole(MakeRole(11, 1, QStringLiteral("调度"), "1,2"));
    roles.AddRole(MakeRole(10, 0, QStringLiteral("站点负责人"), "1,2,3"));
    // The current role is chosen by number before sorting, so after SortRoles it still resolves to
    // "调度".
    roles.SetCurrentRole(1);
    // Sorting orders records by role number, and each record keeps its record id, as the ids 10
    // and 33 at positions 0 and 2 show.
    roles.SortRoles();
    roles.SetCurrentUser(QStringLiteral("张三"));
    QCOMPARE(roles.RoleNameList(),
             QStringList({QStringLiteral("0=站点负责人"), QStringLiteral("1=调度"), QStringLiteral("3=备用角色2")}));
    QCOMPARE(roles.Role(0).recordId, 10);
    QCOMPARE(roles.Role(2).recordId, 33);
    QCOMPARE(roles.CurrentUser(), QStringLiteral("张三"));
    QCOMPARE(roles.CurrentRoleName(), QStringLiteral("调度"));
}

void TestRoles::editingOperations()
{
    TRoleManage roles;
    roles.AddRole(MakeRole(10, 0, QStringLiteral("站点负责人"), "1,2,3"));
    roles.AddRole(MakeRole(11, 1, QStringLiteral(" 操作员 "), "1", QStringLiteral("旧备注")));

    // Names are matched trimmed of blanks; nothing found gives -1 / empty.
    QCOMPARE(roles.RoleNumberOf(QStringLiteral("操作员")), 1);
    QCOMPARE(roles.RoleNumberOf(QStringLiteral("无此角色")), -1);
    QCOMPARE(roles.RoleName(7), QString());

    // UpdateRole copies name, permissions and remark only.
    STRoleManage edit = MakeRole(99, 1, QStringLiteral("班长"), "5,6", QStringLiteral("新备注"));
    SetText(edit.stationId, QStringLiteral("20002"));
    // The edited record is found by role number 1; record id 99 and station "20002" are ignored.
    roles.UpdateRole(edit);
    QCOMPARE(roles.Role(1).recordId, 11);
    QCOMPARE(GetText(roles.Role(1).stationId), QStringLiteral("10001"));
    QCOMPARE(roles.RoleName(1), QStringLiteral("班长"));
    QCOMPARE(roles.RoleRemark(1), QStringLiteral("新备注"));
    QVERIFY(roles.RoleHasPermission(1, 6));
    QVERIFY(!roles.RoleHasPermission(1, 1));

    // RenameRole takes a position, not a role number.
    roles.RenameRole(0, QStringLiteral("负责人"));
    QCOMPARE(roles.RoleName(0), QStringLiteral("负责人"));
    // Out-of-range positions change and grant nothing.
    roles.RenameRole(5, QStringLiteral("x"));
    QVERIFY(!roles.RoleHasPermission(-1, 1));
    QCOMPARE(roles.RoleRemark(2), QString());
}

QTEST_GUILESS_MAIN(TestRoles)
#include "tst_roles.moc"

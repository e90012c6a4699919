/*
 * Drives the login window against a station server process that is started once with its demo
 * data. It checks the layout, the station-ID key filter, the connection-test status text, the
 * station-name lookup and the outcome of each kind of login attempt. Before each test, init
 * removes the settings file, installs a fresh in-memory credential store, empties the session
 * login info and the role table, and points the window at that server. Texts the window would show
 * in message windows are read through g_boxes, which init clears. Login tests fill the three
 * boxes, click OK with a simulated mouse, wait on LoginAttemptDone, and then read LoginInfo and
 * RoleManage.
 */
#include "app/ui/TfrmLogin.h"
#include "app/ui/UiState.h"
#include "controls/MessageBoxes.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "net/ServerAddress.h"
#include "platform/CredentialStore.h"
#include "platform/Settings.h"
#include "session/Session.h"
#include "support/MouseSim.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "users/TRoleManage.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <optional>

// Lets TLoginStatus be held in a QVariant, as the data column and the spy arguments read with
// value<TLoginStatus>() need. initTestCase also registers it at run time so QSignalSpy can record
// it.
Q_DECLARE_METATYPE(TLoginStatus)

namespace {
// What the window showed instead of modal boxes.
std::optional<TTestBoxes> g_boxes; // message windows as content + "|" + second line

// Ownership of the new store moves to SetCredentialStore. The caller keeps only the raw pointer,
// which it uses to read back what the window stored.
TMemoryCredentialStore *InstallMemoryStore()
{
    auto store = std::make_unique<TMemoryCredentialStore>();
    TMemoryCredentialStore *raw = store.get();
    SetCredentialStore(std::move(store));
    return raw;
}

// Clicks one key per character, press and release, so the window's reaction to each key release
// runs once per character. toLatin1 limits this to Latin-1 text; callers pass ASCII digits only.
void TypeStationId(TfrmLogin &w, const QString &keys)
{
    for (QChar c : keys)
        QTest::keyClick(w.edtStationID, c.toLatin1());
}
} // namespace

class TestLoginWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void stationIdKeyFilter_data();
    void stationIdKeyFilter();
    void serverDown();
    void stationNameLookup();
    void emptyFields_data();
    void emptyFields();
    void loginAgainstServer_data();
    void loginAgainstServer();
    void busyGuardAfterAttempt();
    void serverNeverAnswers();
    void rememberMe();
    void exitButtons_data();
    void exitButtons();

private:
    // A shown window pointed at the reference server, connection test done.
    std::unique_ptr<TfrmLogin> ConnectedWindow();

    // Started once in initTestCase and shared by every test in the class.
    StationServerProcess m_server;
    // Replaced in each init; rememberMe reads the remembered password from it.
    TMemoryCredentialStore *m_store = nullptr;
};

void TestLoginWindow::initTestCase()
{
    velktest::IsolateSettings();
    qRegisterMetaType<TLoginStatus>();
    g_boxes.emplace();
    // If the server fails to start, its log is printed with the failure.
    QVERIFY2(m_server.start(QStringLiteral("demo")), qPrintable(m_server.serverLog()));
}

void TestLoginWindow::init()
{
    // Removing the settings file keeps values saved by one test from filling the boxes of a window
    // in the next.
    QFile::remove(SettingsLocation());
    m_store = InstallMemoryStore();
    g_boxes->Clear();
    // Login info and roles are emptied so that the checks for empty fields and a role count of 0
    // see only the current attempt.
    LoginInfo() = TLoginInfo{};
    RoleManage().Clear();
    UiState().LeftPanelWidth = 249;
    UiState().MapLevel = 19;
    // Tests that need an unreachable server override this address after init.
    SetServerAddress(m_server.host(), m_server.protocolPort(), m_server.instrumentPort());
}

void TestLoginWindow::cleanup()
{
    SetServerAddress(QStringLiteral("127.0.0.1"));
}

std::unique_ptr<TfrmLogin> TestLoginWindow::ConnectedWindow()
{
    auto w = std::make_unique<TfrmLogin>();
    w->SetExchangeTimeoutMs(3000);
    w->show();
    // On failure QTRY_VERIFY returns from the enclosing function, which cannot compile in a
    // function that returns a pointer. The lambda gives it a void function to return from, and the
    // failure is still recorded.
    [&] { QTRY_VERIFY(w->IsConnected()); }();
    return w;
}

void TestLoginWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    // Each row names a child widget and the geometry it must have inside the fixed 779 by 426
    // window.
    QTest::newRow("lblAppVer") << QStringLiteral("lblAppVer") << QRect(7, 4, 482, 25);
    QTest::newRow("edtStationID") << QStringLiteral("edtStationID") << QRect(549, 93, 195, 20);
    QTest::newRow("edtUserName") << QStringLiteral("edtUserName") << QRect(549, 131, 195, 20);
    QTest::newRow("edtPassword") << QStringLiteral("edtPassword") << QRect(549, 171, 195, 14);
    QTest::newRow("chkRemember") << QStringLiteral("chkRemember") << QRect(545, 207, 132, 24);
    QTest::newRow("btnOk") << QStringLiteral("btnOk") << QRect(480, 283, 129, 26);
    QTest::newRow("btnExit") << QStringLiteral("btnExit") << QRect(617, 283, 129, 26);
    QTest::newRow("lblTip") << QStringLiteral("lblTip") << QRect(480, 375, 265, 17);
}

void TestLoginWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    TfrmLogin w;
    QCOMPARE(w.size(), QSize(779, 426));
    auto *control = w.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    QCOMPARE(w.CloseButton()->geometry(), QRect(750, 5, 24, 24));
    QCOMPARE(w.lblAppVer->text(), QStringLiteral("岚拓云干粉砂浆GPS管理系统1.75(砂浆站专用版)"));
    // Before the connection test has answered.
    QCOMPARE(w.lblTip->text(), QStringLiteral("客户端正在尝试连接服务器...."));
    QCOMPARE(w.edtStationID->placeholderText(), QStringLiteral("站点ID为5位数字"));
    QCOMPARE(w.edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(w.lblTip->palette().color(QPalette::Window), QColor(48, 128, 197));
    QCOMPARE(w.lblTip->palette().color(QPalette::WindowText), QColor(225, 231, 231));
    const QString gallery = qEnvironmentVariable("VELK_GALLERY_DIR");
    // The screenshot is taken once per run, on the lblTip row, and only when VELK_GALLERY_DIR is
    // set.
    if (!gallery.isEmpty() && name == QStringLiteral("lblTip"))
        w.grab().save(gallery + QStringLiteral("/login.png"));
}

void TestLoginWindow::stationIdKeyFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed"); // the key's text
    QTest::addColumn<QString>("result");
    // none names a zero selection length; with no selection the caret goes to the end of the text.
    const int none = 0;
    QTest::newRow("digit") << QString() << 0 << none << int(Qt::Key_1) << QStringLiteral("1") << QStringLiteral("1");
    // Without a selection the start column is ignored and the caret goes to the end, so the sixth
    // digit would be appended, and it is dropped.
    QTest::newRow("sixth digit ignored") << QStringLiteral("12345") << 0 << 0 << int(Qt::Key_6) << QStringLiteral("6")
                                         << QStringLiteral("12345");
    QTest::newRow("letter ignored") << QStringLiteral("123") << 0 << 0 << int(Qt::Key_A) << QStringLiteral("a")
                                    << QStringLiteral("123");
    QTest::newRow("space ignored") << QStringLiteral("123") << 0 << 0 << int(Qt::Key_Space) << QStringLiteral(" ")
                                   << QStringLiteral("123");
    // A full-width digit is refused although Unicode counts it as a digit.
    QTest::newRow("full-width digit ignored")
        << QStringLiteral("123") << 0 << 0 << int(Qt::Key_unknown) << QStringLiteral("１") << QStringLiteral("123");
    // Backspace still works on a full box: "12345" loses its last digit.
    QTest::newRow("backspace on full box") << QStringLiteral("12345") << 0 << 0 << int(Qt::Key_Backspace)
                                           << QStringLiteral("\b") << QStringLiteral("1234");
    // The letter is refused, yet the selected text is still removed: with all of "12345" selected
    // the box ends empty.
    QTest::newRow("letter clears whole selection")
        << QStringLiteral("12345") << 0 << 5 << int(Qt::Key_A) << QStringLiteral("a") << QString();
    // The selection from 1 of length 2 is "23", and the digit replaces it: "1" + "9" + "45" =
    // "1945".
    QTest::newRow("digit replaces selection")
        << QStringLiteral("12345") << 1 << 2 << int(Qt::Key_9) << QStringLiteral("9") << QStringLiteral("1945");
    // The selection from 3 of length 2 is "45". Backspace removes only those two, leaving "123"
    // rather than also taking the '3'.
    QTest::newRow("backspace deletes only the selection")
        << QStringLiteral("12345") << 3 << 2 << int(Qt::Key_Backspace) << QStringLiteral("\b") << QStringLiteral("123");
    // An arrow key has no text and leaves the text as it was.
    QTest::newRow("arrow leaves the selection")
        << QStringLiteral("12345") << 0 << 5 << int(Qt::Key_Left) << QString() << QStringLiteral("12345");
}

void TestLoginWindow::stationIdKeyFilter()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    // Points the window at a port with no listener instead of the reference server.
    SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
    TfrmLogin w;
    w.edtStationID->setText(text);
    if (selLength > 0)
        w.edtStationID->setSelection(selStart, selLength);
    else
        w.edtStationID->setCursorPosition(text.size());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(w.edtStationID, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    QApplication::sendEvent(w.edtStationID, &release);
    QCOMPARE(w.edtStationID->text(), result);
}

void TestLoginWindow::serverDown()
{
    SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
    TfrmLogin w;
    w.show();
    // The failure count is shared by all windows, so the expected label number is before + 1. For
    // example, after two earlier failures the label reads (3).
    const int before = TfrmLogin::ConnectFailureCount();
    QTRY_COMPARE(TfrmLogin::ConnectFailureCount(), before + 1);
    QCOMPARE(w.lblTip->text(), QStringLiteral("服务器不能访问...,点击重连(%1)").arg(before + 1));
    QVERIFY(!w.IsConnected());

    // A click on the status line tests again; the counter goes on counting.
    QTest::mouseClick(w.lblTip, Qt::LeftButton);
    // The retry is this window's second failure, so the label now shows before + 2.
    QTRY_COMPARE(w.lblTip->text(), QStringLiteral("服务器不能访问...,点击重连(%1)").arg(before + 2));

    // Typing while unreachable: a short ID says so, OK refuses to try.
    TypeStationId(w, QStringLiteral("100"));
    // Three digits are too short for a lookup. With the server unreachable, the tip switches to
    // the form that ends in '!' and has no count.
    QCOMPARE(w.lblTip->text(), QStringLiteral("服务器不能访问...,点击重连!"));
    w.edtStationID->setText(QStringLiteral("10001"));
    w.edtUserName->setText(QStringLiteral("admin"));
    w.edtPassword->setText(QStringLiteral("123456"));
    QSignalSpy attempts(&w, &TfrmLogin::LoginAttemptDone);
    // OK is refused at once: the window never becomes busy, and once the workers are idle no
    // attempt has been signalled.
    mousesim::Click(w.btnOk);
    QCOMPARE(w.lblTip->text(), QStringLiteral("服务器未连通,不能登录!"));
    QVERIFY(!w.IsBusy());
    QVERIFY(velktest::WaitWorkersIdle()); // an attempt under way would have ended by now
    QCOMPARE(attempts.count(), 0);
}

void TestLoginWindow::stationNameLookup()
{
    auto w = ConnectedWindow();
    // The connection test has succeeded, so the tip shows its success text.
    QCOMPARE(w->lblTip->text(), QStringLiteral("云服务器连接成功!"));
    TypeStationId(*w, QStringLiteral("1000"));
    // Four digits bring the tip back to the plain connected text; no lookup runs yet.
    QCOMPARE(w->lblTip->text(), QStringLiteral("云服务器连接正常!"));
    QSignalSpy shown(w.get(), &TfrmLogin::StationNameShown);
    // The fifth digit completes "10001", and its key release starts the lookup. The tip shows the
    // station name when the answer arrives.
    TypeStationId(*w, QStringLiteral("1"));
    QTRY_COMPARE(w->lblTip->text(), QStringLiteral("砂浆站点:宁波砂浆站"));

    // Every key release on a five-digit text asks again, Enter included; Enter also moves on.
    w->activateWindow();
    // Focus moves by keys only in the active window, so activation is awaited.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->edtStationID->setFocus();
    const int before = shown.count();
    QTest::keyClick(w->edtStationID, Qt::Key_Return);
    QTRY_COMPARE(shown.count(), before + 1);
    QCOMPARE(QApplication::focusWidget(), w->edtUserName);
    // Down and Up step focus through the boxes in their order: from user name to password, back to
    // user name, then up to the station ID.
    QTest::keyClick(w->edtUserName, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w->edtPassword);
    QTest::keyClick(w->edtPassword, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), w->edtUserName);
    QTest::keyClick(w->edtUserName, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), w->edtStationID);

    // An unknown station has an empty name.
    w->edtStationID->setText(QStringLiteral("9999"));
    w->edtStationID->setCursorPosition(4);
    TypeStationId(*w, QStringLiteral("9"));
    QTRY_COMPARE(w->lblTip->text(), QStringLiteral("砂浆站点:"));
}

void TestLoginWindow::emptyFields_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Each row leaves exactly one of the three boxes empty.
    QTest::newRow("no station") << QString() << QStringLiteral("admin") << QStringLiteral("123456");
    QTest::newRow("no user") << QStringLiteral("10001") << QString() << QStringLiteral("123456");
    QTest::newRow("no password") << QStringLiteral("10001") << QStringLiteral("admin") << QString();
}

void TestLoginWindow::emptyFields()
{
    QFETCH(QString, station);
    QFETCH(QString, user);
    QFETCH(QString, password);
    auto w = ConnectedWindow();
    w->edtStationID->setText(station);
    w->edtUserName->setText(user);
    w->edtPassword->setText(password);
    QSignalSpy attempts(w.get(), &TfrmLogin::LoginAttemptDone);
    mousesim::Click(w->btnOk);
    // Exactly one box text is expected, and nothing else.
    QCOMPARE(g_boxes->BoxTexts(), QStringList{QStringLiteral("站点编号,用户名,密码三者不能为空!")});
    QVERIFY(!w->IsBusy());
    QVERIFY(velktest::WaitWorkersIdle()); // an attempt under way would have ended by now
    QCOMPARE(attempts.count(), 0);
}

void TestLoginWindow::loginAgainstServer_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loggedInElsewhere");
    QTest::addColumn<TLoginStatus>("status");
    QTest::addColumn<QString>("shown"); // notice or message window text
    QTest::newRow("manager") << QStringLiteral("admin") << QStringLiteral("123456") << false << TLoginStatus::Accepted
                             << QString();
    QTest::newRow("spare role") << QStringLiteral("guest") << QStringLiteral("123456") << false
                                << TLoginStatus::Accepted << QString();
    QTest::newRow("wrong password") << QStringLiteral("oper") << QStringLiteral("654321") << false
                                    << TLoginStatus::Refused
                                    << QStringLiteral("登录不成功!|登录信息不正确(用户ID或用户名和密码)");
    QTest::newRow("already logged in") << QStringLiteral("oper") << QStringLiteral("123456") << true
                                       << TLoginStatus::AlreadyLoggedIn
                                       << QStringLiteral("当前帐号已经登录,禁止重复登录");
}

void TestLoginWindow::loginAgainstServer()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, loggedInElsewhere);
    QFETCH(TLoginStatus, status);
    QFETCH(QString, shown);
    // The server logs the same user in first, so the window's attempt meets an account that is
    // already logged in.
    if (loggedInElsewhere)
        QVERIFY(m_server.login(user, password) != 0);

    auto w = ConnectedWindow();
    w->edtStationID->setText(QStringLiteral("10001"));
    w->edtUserName->setText(user);
    w->edtPassword->setText(password);
    QSignalSpy attempts(w.get(), &TfrmLogin::LoginAttemptDone);
    mousesim::Click(w->btnOk);
    // The attempt runs in the background. The window is busy right after the click, and the
    // outcome arrives later through LoginAttemptDone.
    QVERIFY(w->IsBusy());
    QTRY_COMPARE(attempts.count(), 1);
    QCOMPARE(attempts.at(0).at(0).value<TLoginStatus>(), status);
    // The dialog result is Accepted exactly when the attempt was accepted.
    QCOMPARE(w->result() == QDialog::Accepted, status == TLoginStatus::Accepted);
    // Message boxes and dialogs together must hold only the expected text, written as "first
    // line|second line" for two-line windows, or nothing at all on success.
    QStringList seen = g_boxes->BoxTexts() + g_boxes->DialogTexts();
    QCOMPARE(seen, shown.isEmpty() ? QStringList() : QStringList{shown});

    const TLoginInfo &info = LoginInfo();
    // A refused login stores nothing and loads no roles.
    if (status == TLoginStatus::Refused) {
        QCOMPARE(info.StationId, QString());
        QCOMPARE(info.UserName, QString());
        QCOMPARE(RoleManage().Count(), 0);
        return;
    }
    QCOMPARE(info.StationId, QStringLiteral("10001"));
    QCOMPARE(info.UserName, user);
    QCOMPARE(info.Password, password);
    // An account that is already logged in keeps the typed credentials, gets LoginNumber -100, and
    // loads no roles.
    if (status == TLoginStatus::AlreadyLoggedIn) {
        QCOMPARE(info.LoginNumber, -100);
        QCOMPARE(RoleManage().Count(), 0); // no role exchange
        return;
    }
    // On success the user ID must match, compared as text, the one the server's database holds for
    // that name.
    QVERIFY(info.LoginNumber > 0);
    QCOMPARE(
        info.UserId,
        QVariant(m_server.dbValue(QStringLiteral("SELECT user_id FROM users WHERE user_name = ?"), {user})).toString());
    TRoleManage &roles = RoleManage();
    // The demo data has five roles, and the current role is the logged-in user's RoleNumber.
    QCOMPARE(roles.Count(), 5);
    QCOMPARE(roles.CurrentUser(), user);
    QCOMPARE(roles.CurrentRole(), info.RoleNumber);
    if (user == QStringLiteral("admin")) {
        QCOMPARE(roles.CurrentRoleName(), QStringLiteral("站点负责人"));
        QVERIFY(roles.HasPermission(110));
    } else {
        // The demo's guest is read-only: it sees alarms and statistics, and changes nothing.
        QCOMPARE(roles.CurrentRoleName(), QStringLiteral("备用角色1"));
        QVERIFY(roles.HasPermission(3));
        QVERIFY(roles.HasPermission(6));
        QVERIFY(!roles.HasPermission(1));
        QVERIFY(!roles.HasPermission(2));
        QVERIFY(!roles.HasPermission(101));
        QVERIFY(!roles.HasPermission(10));
    }
}

// A second click while the attempt runs is ignored. So is a click just after the attempt ends,
// while the window still reports busy. Only once the busy state clears does a click start a second
// attempt.
void TestLoginWindow::busyGuardAfterAttempt()
{
    auto w = ConnectedWindow();
    w->edtStationID->setText(QStringLiteral("10001"));
    w->edtUserName->setText(QStringLiteral("oper"));
    w->edtPassword->setText(QStringLiteral("wrong"));
    QSignalSpy attempts(w.get(), &TfrmLogin::LoginAttemptDone);
    mousesim::Click(w->btnOk);
    mousesim::Click(w->btnOk); // while the first runs
    QTRY_COMPARE(attempts.count(), 1);
    // The window is still busy after the refused attempt has been signalled.
    QVERIFY(w->IsBusy());
    mousesim::Click(w->btnOk); // within the second after the attempt
    QTRY_VERIFY(!w->IsBusy());
    QCOMPARE(attempts.count(), 1);
    // Only the one refusal dialog was shown; neither ignored click produced another.
    QCOMPARE(g_boxes->DialogTexts().size(), 1);
    mousesim::Click(w->btnOk);
    QTRY_COMPARE(attempts.count(), 2);
}

void TestLoginWindow::serverNeverAnswers()
{
    // First connection: the connection test (closed at once). Second: the login, never answered.
    ScriptedPeer peer({ScriptedPeer::Read(32), ScriptedPeer::Stall()});
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
    TfrmLogin w;
    // A 500 ms timeout makes the stalled login end as NoReply quickly.
    w.SetExchangeTimeoutMs(500);
    w.show();
    QTRY_VERIFY(w.IsConnected());
    w.edtStationID->setText(QStringLiteral("10001"));
    w.edtUserName->setText(QStringLiteral("admin"));
    w.edtPassword->setText(QStringLiteral("123456"));
    QSignalSpy attempts(&w, &TfrmLogin::LoginAttemptDone);
    mousesim::Click(w.btnOk);
    QTRY_COMPARE(attempts.count(), 1);
    QCOMPARE(attempts.at(0).at(0).value<TLoginStatus>(), TLoginStatus::NoReply);
    // The no-reply dialog has the refusal line first and LoginNoReplyText as its second line.
    QCOMPARE(g_boxes->DialogTexts(), QStringList{QStringLiteral("登录不成功!|") + LoginNoReplyText()});
    QVERIFY(w.result() != QDialog::Accepted);
    // After no reply nothing is stored and no roles are loaded.
    QCOMPARE(LoginInfo().UserName, QString());
    QCOMPARE(RoleManage().Count(), 0);
}

void TestLoginWindow::rememberMe()
{
    {
        // The inner scope destroys the first window before the settings file is read.
        auto w = ConnectedWindow();
        QVERIFY(!w->chkRemember->Checked()); // no key yet
        w->edtStationID->setText(QStringLiteral("10001"));
        w->edtUserName->setText(QStringLiteral("oper"));
        w->edtPassword->setText(QStringLiteral("not-this-one"));
        // A click checks the box and saves at once.
        QTest::mouseClick(w->chkRemember, Qt::LeftButton);
        QVERIFY(w->chkRemember->Checked());
        // Checking the box writes the typed user ID to the settings right away, before any click
        // on OK.
        QCOMPARE(ReadSettingString(SettingName::UserID), std::optional<QString>(QStringLiteral("oper")));
        // A refused attempt still saves what was typed.
        QSignalSpy attempts(w.get(), &TfrmLogin::LoginAttemptDone);
        // The server refuses the wrong password, yet the typed values are still saved.
        mousesim::Click(w->btnOk);
        QTRY_COMPARE(attempts.count(), 1);
    }
    QFile file(SettingsLocation());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The settings file holds the station ID but neither the password text nor a UserPwd entry;
    // the password is kept only in the credential store.
    QVERIFY(content.contains("10001"));
    QVERIFY(!content.contains("not-this-one"));
    QVERIFY(!content.contains("UserPwd"));
    QCOMPARE(m_store->Read(RememberedPasswordKey), std::optional<QString>(QStringLiteral("not-this-one")));

    // The next start fills all three boxes and checks the box; unchecking forgets them.
    auto w = ConnectedWindow();
    QCOMPARE(w->edtStationID->text(), QStringLiteral("10001"));
    QCOMPARE(w->edtUserName->text(), QStringLiteral("oper"));
    QCOMPARE(w->edtPassword->text(), QStringLiteral("not-this-one"));
    QVERIFY(w->chkRemember->Checked());
    QTest::mouseClick(w->chkRemember, Qt::LeftButton);
    QVERIFY(!w->chkRemember->Checked());
    // Unchecking leaves the station-ID setting present but empty, and empties the credential
    // store.
    QCOMPARE(ReadSettingString(SettingName::StationID), std::optional<QString>(QString()));
    QCOMPARE(m_store->Count(), 0);
}

void TestLoginWindow::exitButtons_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("退出") << false;
    QTest::newRow("close button") << true;
}

// Both leave the window without the OK result and without trying to log in.
void TestLoginWindow::exitButtons()
{
    QFETCH(bool, closeButton);
    auto w = ConnectedWindow();
    w->edtStationID->setText(QStringLiteral("10001"));
    w->edtUserName->setText(QStringLiteral("admin"));
    w->edtPassword->setText(QStringLiteral("123456"));
    QSignalSpy attempts(w.get(), &TfrmLogin::LoginAttemptDone);
    QSignalSpy finished(w.get(), &QDialog::finished);
    // The cast gives both branches of ?: the same QWidget pointer type.
    mousesim::Click(closeButton ? static_cast<QWidget *>(w->CloseButton()) : w->btnExit);
    // finished has already fired by the time the click returns, with the Rejected code.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    // The window is hidden, and once the workers are idle no login attempt has been signalled.
    QVERIFY(!w->isVisible());
    QVERIFY(velktest::WaitWorkersIdle()); // an attempt under way would have ended by now
    QCOMPARE(attempts.count(), 0);
}

QTEST_MAIN(TestLoginWindow)
#include "tst_login_window.moc"

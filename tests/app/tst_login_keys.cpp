// The login window as a keyboard user meets it: Tab leaves the station-ID box, Delete and the editing
// shortcuts work in it (a paste keeps digits only), and the window is a normal top-level window (with its
// taskbar entry) while it is the only one.
#include "app/ui/TfrmLogin.h"
#include "net/ServerAddress.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QToolTip>
#include <QLineEdit>
#include <QtTest>

// Each private slot is a test function. A slot ending in _data fills the rows that its namesake
// runs once each, and the namesake fetches the columns by name with QFETCH.
class TestLoginKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stationIdEditKeys_data();
    void stationIdEditKeys();
    void stationIdShortcuts_data();
    void stationIdShortcuts();
    void stationIdMenuPaste_data();
    void stationIdMenuPaste();
    void tabMovesOn();
    void normalTopLevelWindow();
};

// Runs once before all test functions. No test in this class sets the address again, so every
// window built below tests its connection against a port with no listener.
void TestLoginKeys::initTestCase()
{
    velktest::IsolateSettings();
    // Nobody listens: the connection test fails and nothing is looked up.
    SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
}

// Each row puts text in the station-ID box, places a caret or a selection, sends one key and names
// the text expected after it.
void TestLoginKeys::stationIdEditKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selLength"); // selection from cursor on
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result");
    // Delete removes the character after the caret: with the caret at 0 in "12345" the '1' goes,
    // which leaves "2345".
    QTest::newRow("delete after the caret")
        << QStringLiteral("12345") << 0 << 0 << int(Qt::Key_Delete) << QStringLiteral("2345");
    QTest::newRow("delete in the middle")
        << QStringLiteral("12345") << 2 << 0 << int(Qt::Key_Delete) << QStringLiteral("1245");
    // A selection from 1 of length 2 covers "23", so Delete leaves "145".
    QTest::newRow("delete a selection") << QStringLiteral("12345") << 1 << 2 << int(Qt::Key_Delete)
                                        << QStringLiteral("145");
    // At position 5 nothing follows the caret, so the text stays as it is.
    QTest::newRow("delete at the end") << QStringLiteral("12345") << 5 << 0 << int(Qt::Key_Delete)
                                       << QStringLiteral("12345");
    // The filter still holds for typed characters.
    QTest::newRow("letter still refused") << QStringLiteral("123") << 3 << 0 << int(Qt::Key_A) << QStringLiteral("123");
    // The box already holds five digits, so a sixth one is dropped.
    QTest::newRow("sixth digit still refused")
        << QStringLiteral("12345") << 5 << 0 << int(Qt::Key_6) << QStringLiteral("12345");
}

void TestLoginKeys::stationIdEditKeys()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, selLength);
    QFETCH(int, key);
    QFETCH(QString, result);
    // The window is shown and exposed, and the box is given focus, before any key arrives, as a
    // user would have it.
    TfrmLogin w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.edtStationID->setFocus();
    w.edtStationID->setText(text);
    // A positive selLength selects from cursor onward; otherwise only the caret moves to cursor.
    if (selLength > 0)
        w.edtStationID->setSelection(cursor, selLength);
    else
        w.edtStationID->setCursorPosition(cursor);
    // With the text the X server gives each key: Delete carries DEL (0x7f).
    const QString typed = key == Qt::Key_Delete             ? QString(QChar(0x7f))
                          : QTest::keyToAscii(Qt::Key(key)) ? QString(QLatin1Char(QTest::keyToAscii(Qt::Key(key))))
                                                            : QString();
    // Press and release are both sent, as one real keystroke gives them. sendEvent delivers each
    // one at once, so the text can be compared right after the release without waiting on the
    // event loop.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(w.edtStationID, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    QApplication::sendEvent(w.edtStationID, &release);
    QCOMPARE(w.edtStationID->text(), result);
}

// Each row gives the start text, a caret or a selection, the clipboard before, a key string, and
// then the text, the clipboard and the hint state expected after.
void TestLoginKeys::stationIdShortcuts_data()
{
    // Keys as "A" for Ctrl+A; a digit types it. The X server gives Ctrl+letter its control character.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<bool>("hint");
    // Ctrl+A then Ctrl+C puts the whole text on the clipboard and leaves the box unchanged.
    QTest::newRow("select all, copy") << QStringLiteral("10001") << 0 << 0 << QString() << QStringLiteral("AC")
                                      << QStringLiteral("10001") << QStringLiteral("10001") << false;
    QTest::newRow("copy a selection") << QStringLiteral("10001") << 1 << 3 << QString() << QStringLiteral("C")
                                      << QStringLiteral("10001") << QStringLiteral("000") << false;
    // Cutting the selection "23" from "12345" leaves "145" and puts "23" on the clipboard.
    QTest::newRow("cut") << QStringLiteral("12345") << 1 << 2 << QString() << QStringLiteral("X")
                         << QStringLiteral("145") << QStringLiteral("23") << false;
    QTest::newRow("paste digits") << QStringLiteral("12") << 2 << 0 << QStringLiteral("345") << QStringLiteral("V")
                                  << QStringLiteral("12345") << QStringLiteral("345") << false;
    QTest::newRow("paste over a selection") << QStringLiteral("19999") << 1 << 4 << QStringLiteral("0001")
                                            << QStringLiteral("V") << QStringLiteral("10001")
                                            << QStringLiteral("0001") << false;
    // Ctrl+V drops every non-digit of the clipboard text, giving "10001". The clipboard keeps its
    // own text, and the hint tip shows.
    QTest::newRow("paste keeps digits only") << QString() << 0 << 0 << QStringLiteral("站点 10-001")
                                             << QStringLiteral("V") << QStringLiteral("10001")
                                             << QStringLiteral("站点 10-001") << true;
    // With "1" already in the box only four more digits fit, so "2345" is taken from "23456789",
    // giving "12345".
    QTest::newRow("paste stops at five digits") << QStringLiteral("1") << 1 << 0 << QStringLiteral("23456789")
                                                << QStringLiteral("V") << QStringLiteral("12345")
                                                << QStringLiteral("23456789") << false;
    // Typing 3 makes "123", and Ctrl+Z takes it back to "12".
    QTest::newRow("undo a typed digit") << QStringLiteral("12") << 2 << 0 << QString() << QStringLiteral("3Z")
                                        << QStringLiteral("12") << QString() << false;
    // Select all and cut empties the box; Ctrl+Z then restores "12345" while the clipboard keeps
    // the cut text.
    QTest::newRow("undo a cut") << QStringLiteral("12345") << 0 << 5 << QString() << QStringLiteral("XZ")
                                << QStringLiteral("12345") << QStringLiteral("12345") << false;
    // A lower-case letter is typed as a plain key. It is refused, and the hint tip is expected.
    QTest::newRow("a letter shows the hint") << QStringLiteral("12") << 2 << 0 << QString() << QStringLiteral("q")
                                             << QStringLiteral("12") << QString() << true;
}

void TestLoginKeys::stationIdShortcuts()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, keys);
    QFETCH(QString, result);
    QFETCH(QString, clipboardAfter);
    QFETCH(bool, hint);
    // A tip left visible by an earlier row would make the hint check pass wrongly, so the tip is
    // hidden and its disappearance is awaited first.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QGuiApplication::clipboard()->setText(clipboardBefore);
    // The count is read before the window exists, so the rise of one expected at the end belongs
    // to this window's own failed connection test.
    const int tests = TfrmLogin::ConnectFailureCount();
    TfrmLogin w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.edtStationID->setFocus();
    w.edtStationID->setText(text);
    if (selLength > 0)
        w.edtStationID->setSelection(selStart, selLength);
    else
        w.edtStationID->setCursorPosition(selStart);
    // Upper-case letters become Ctrl+letter and digits type themselves. Any other character is
    // mapped from 'a' as a plain letter key.
    for (const QChar c : keys) {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString typed;
        if (c.isUpper()) {
            // For 'V', 'V' - 'A' = 21, so the key is Key_V and its text character is 21 + 1 = 22
            // (0x16).
            key = Qt::Key(Qt::Key_A + (c.unicode() - 'A'));
            modifiers = Qt::ControlModifier;
            typed = QString(QChar(c.unicode() - 'A' + 1)); // Ctrl+A is 0x01
        } else if (c.isDigit()) {
            key = Qt::Key(Qt::Key_0 + (c.unicode() - '0'));
            typed = QString(c);
        } else {
            key = Qt::Key(Qt::Key_A + (c.unicode() - 'a'));
            typed = QString(c);
        }
        QKeyEvent press(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(w.edtStationID, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, typed);
        QApplication::sendEvent(w.edtStationID, &release);
    }
    QCOMPARE(w.edtStationID->text(), result);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    // The hint counts as shown only when a tip is visible and its text is the window's station-ID
    // hint; any other tip reads as false.
    QCOMPARE(QToolTip::isVisible() && QToolTip::text() == TfrmLogin::StationIdHint, hint);
    QTRY_COMPARE(TfrmLogin::ConnectFailureCount(), tests + 1); // its worker ends before the window goes
}

// The box's own context menu pastes without a key: what is not five plain digits at most stays out.
void TestLoginKeys::stationIdMenuPaste_data()
{
    // A direct paste refuses the whole text where Ctrl+V would filter it. Here "100011" leaves the
    // box empty, while Ctrl+V of "23456789" after "1" gives "12345" in stationIdShortcuts.
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("result");
    QTest::newRow("digits") << QStringLiteral("10001") << QStringLiteral("10001");
    QTest::newRow("a letter among them") << QStringLiteral("100a1") << QString();
    // Full-width digits count as digits to Unicode but are not plain ASCII ones, so the whole text
    // is refused.
    QTest::newRow("full-width digits") << QStringLiteral("１０００１") << QString();
    QTest::newRow("six digits") << QStringLiteral("100011") << QString();
}

void TestLoginKeys::stationIdMenuPaste()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    QGuiApplication::clipboard()->setText(clipboard);
    const int tests = TfrmLogin::ConnectFailureCount();
    TfrmLogin w;
    // paste() is called on a window that was never shown. This is the same slot that the standard
    // line-edit context menu's Paste action calls.
    w.edtStationID->paste();
    QCOMPARE(w.edtStationID->text(), result);
    // The window's connection test ends before the window goes (nobody listens: it fails at once).
    QTRY_COMPARE(TfrmLogin::ConnectFailureCount(), tests + 1);
}

// Tab and Shift+Tab must move focus between the station-ID and user-name boxes rather than reach
// the station-ID filter as typed text.
void TestLoginKeys::tabMovesOn()
{
    TfrmLogin w;
    w.show();
    w.activateWindow();
    // Key-driven focus changes need the active window, so activation is awaited before any key is
    // sent.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.edtStationID->setFocus();
    // The compare retries until focus has arrived, so the first key goes to the station-ID box.
    QTRY_COMPARE(QApplication::focusWidget(), w.edtStationID);
    // With four digits no key release here meets the five-digit text that would start a
    // station-name lookup.
    w.edtStationID->setText(QStringLiteral("1000"));
    QTest::keyClick(w.edtStationID, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.edtUserName);
    QCOMPARE(w.edtStationID->text(), QStringLiteral("1000")); // Tab typed nothing
    // Backtab is sent with Shift held, as a keyboard produces it.
    QTest::keyClick(w.edtUserName, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.edtStationID);
}

void TestLoginKeys::normalTopLevelWindow()
{
    // A tool window gets no taskbar entry; once covered by another program the login could not be
    // brought back.
    TfrmLogin w;
    // The type is checked before show and again after it, so showing must not turn the window into
    // another window type. The frameless flag is set, yet the type stays a plain Window.
    QCOMPARE(w.windowType(), Qt::Window);
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!w.windowTitle().isEmpty()); // the entry's text
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.isWindow());
    QCOMPARE(w.windowType(), Qt::Window);
}

QTEST_MAIN(TestLoginKeys)
#include "tst_login_keys.moc"

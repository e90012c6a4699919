// The login window as a keyboard user meets it: Tab leaves the station-ID box, Delete works in it, and
// the window is a normal top-level window (with its taskbar entry) while it is the only one.
#include "app/ui/TfrmLogin.h"
#include "net/ServerAddress.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

class TestLoginKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stationIdEditKeys_data();
    void stationIdEditKeys();
    void tabMovesOn();
    void normalTopLevelWindow();
};

void TestLoginKeys::initTestCase()
{
    velktest::IsolateSettings();
    // Nobody listens: the connection test fails and nothing is looked up.
    SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
}

void TestLoginKeys::stationIdEditKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selLength"); // selection from cursor on
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("result");
    QTest::newRow("delete after the caret")
        << QStringLiteral("12345") << 0 << 0 << int(Qt::Key_Delete) << QStringLiteral("2345");
    QTest::newRow("delete in the middle")
        << QStringLiteral("12345") << 2 << 0 << int(Qt::Key_Delete) << QStringLiteral("1245");
    QTest::newRow("delete a selection") << QStringLiteral("12345") << 1 << 2 << int(Qt::Key_Delete)
                                        << QStringLiteral("145");
    QTest::newRow("delete at the end") << QStringLiteral("12345") << 5 << 0 << int(Qt::Key_Delete)
                                       << QStringLiteral("12345");
    // The filter still holds for typed characters.
    QTest::newRow("letter still refused") << QStringLiteral("123") << 3 << 0 << int(Qt::Key_A) << QStringLiteral("123");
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
    TfrmLogin w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.edtStationID->setFocus();
    w.edtStationID->setText(text);
    if (selLength > 0)
        w.edtStationID->setSelection(cursor, selLength);
    else
        w.edtStationID->setCursorPosition(cursor);
    // With the text the X server gives each key: Delete carries DEL (0x7f).
    const QString typed = key == Qt::Key_Delete             ? QString(QChar(0x7f))
                          : QTest::keyToAscii(Qt::Key(key)) ? QString(QLatin1Char(QTest::keyToAscii(Qt::Key(key))))
                                                            : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(w.edtStationID, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    QApplication::sendEvent(w.edtStationID, &release);
    QCOMPARE(w.edtStationID->text(), result);
}

void TestLoginKeys::tabMovesOn()
{
    TfrmLogin w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.edtStationID->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.edtStationID);
    w.edtStationID->setText(QStringLiteral("1000"));
    QTest::keyClick(w.edtStationID, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.edtUserName);
    QCOMPARE(w.edtStationID->text(), QStringLiteral("1000")); // Tab typed nothing
    QTest::keyClick(w.edtUserName, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.edtStationID);
}

void TestLoginKeys::normalTopLevelWindow()
{
    // A tool window gets no taskbar entry; once covered by another program the login could not be
    // brought back.
    TfrmLogin w;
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

// The shipped client ended from outside while it runs against the reference server, as a service
// manager, a closing terminal or the desktop would: whatever modal window is open, it ends with status 0
// and its login is gone from the server's session table.
#include "support/ClientProcess.h"
#include "support/StationServerProcess.h"
#include "support/XvfbDisplay.h"

#include <QtTest>
#include <csignal>

class TestClientExit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signalWithWindowOpen_data();
    void signalWithWindowOpen();
    void signalBeforeTree();
    void signalAtRefusedLogin(); // last: the wrong password starts the server's back-off for this address

private:
    XvfbDisplay m_display;
    StationServerProcess m_server;
};

void TestClientExit::initTestCase()
{
    // The client's web engine needs a real display; the client inherits this one.
    QVERIFY2(m_display.start(), qPrintable(m_display.error()));
    QVERIFY(m_server.start(QStringLiteral("demo")));
    QCOMPARE(ServerSessions(m_server, QStringLiteral("admin")), 0);
}

void TestClientExit::signalWithWindowOpen_data()
{
    QTest::addColumn<QString>("modal"); // VELK_TEST_MODAL
    QTest::addColumn<QString>("shown"); // its class
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, station information") << QStringLiteral("station") << QStringLiteral("TfrmStationInfo")
                                                  << int(SIGTERM);
    QTest::newRow("SIGINT, the exit question") << QStringLiteral("exit") << QStringLiteral("TfrmShowMessage")
                                               << int(SIGINT);
    QTest::newRow("SIGHUP, a message box") << QStringLiteral("box") << QStringLiteral("QMessageBox") << int(SIGHUP);
    QTest::newRow("SIGTERM, nothing open") << QString() << QString() << int(SIGTERM);
}

void TestClientExit::signalWithWindowOpen()
{
    QFETCH(QString, modal);
    QFETCH(QString, shown);
    QFETCH(int, signalNumber);
    ClientProcess client(m_server);
    client.setEnv(QStringLiteral("VELK_TEST_MODAL"), modal);
    QVERIFY(client.start());
    QVERIFY(client.waitForLine(QStringLiteral("VELK_TEST data shown")));
    QCOMPARE(ServerSessions(m_server, QStringLiteral("admin")), 1);
    if (!modal.isEmpty())
        QVERIFY(client.waitForLine(QStringLiteral("VELK_TEST modal ") + shown, 30000));

    client.signal(signalNumber);
    QVERIFY(client.waitForExit());
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY2(!client.errors().contains(QStringLiteral("ERROR: AddressSanitizer")), "a sanitizer report");
    QVERIFY2(!client.errors().contains(QStringLiteral("runtime error:")), "an undefined-behaviour report");
    QCOMPARE(ServerSessions(m_server, QStringLiteral("admin")), 0);
}

// Stopped while the tree is not built yet (no data channel exists): the login still goes.
void TestClientExit::signalBeforeTree()
{
    ClientProcess client(m_server);
    QVERIFY(client.start(QStringLiteral("oper")));
    QVERIFY(client.waitForLine(QStringLiteral("VELK_TEST main window shown")));
    QCOMPARE(ServerSessions(m_server, QStringLiteral("oper")), 1);
    client.signal(SIGTERM);
    QVERIFY(client.waitForExit());
    QVERIFY2(!client.output().contains(QStringLiteral("VELK_TEST data shown")), "the tree was already there");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QCOMPARE(ServerSessions(m_server, QStringLiteral("oper")), 0);
}

// Still at the login window, with its refusal box open: the program ends at once, with status 0.
void TestClientExit::signalAtRefusedLogin()
{
    ClientProcess client(m_server);
    QVERIFY(client.start(QStringLiteral("guest"), QStringLiteral("654321")));
    QVERIFY(client.waitForLine(QStringLiteral("VELK_TEST modal TfrmLogin")));
    QVERIFY(client.waitForLine(QStringLiteral("VELK_TEST modal TfrmShowMessage"), 60000)); // "登录不成功!"
    client.signal(SIGTERM);
    QVERIFY(client.waitForExit());
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(!client.output().contains(QStringLiteral("VELK_TEST main window shown")));
    QCOMPARE(ServerSessions(m_server, QStringLiteral("guest")), 0);
}

QTEST_MAIN(TestClientExit)
#include "tst_client_exit.moc"

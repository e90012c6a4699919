// The server launcher the other tests rely on: it must report what a test cannot see for itself.
#include "support/StationServerProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestServerProcess : public QObject
{
    Q_OBJECT
private slots:
    void stopReadsTheEnd_data();
    void stopReadsTheEnd();
    void failedQueryFails();
};

// A stand-in server: announces its ports like the real one, then ends on SIGTERM as the row says.
void TestServerProcess::stopReadsTheEnd_data()
{
    QTest::addColumn<QByteArray>("onTerm");
    QTest::addColumn<bool>("fails");
    QTest::newRow("orderly stop") << QByteArray("exit 0") << false;
    QTest::newRow("exit code 3") << QByteArray("exit 3") << true;
    QTest::newRow("undefined behaviour report")
        << QByteArray("echo 'store.cpp:12:5: runtime error: signed integer overflow' >&2; exit 0") << true;
    QTest::newRow("leak report") << QByteArray("echo '==1==ERROR: LeakSanitizer: detected memory leaks' >&2; exit 0")
                                 << true;
    QTest::newRow("killed") << QByteArray("kill -9 $$") << true;
}

void TestServerProcess::stopReadsTheEnd()
{
    QFETCH(QByteArray, onTerm);
    QFETCH(bool, fails);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("fake-server"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntrap '" + onTerm +
                 "' TERM\n"
                 "echo '{\"port\":1,\"instrumentPort\":2,\"mapPort\":3,\"versionPort\":4,\"geoPort\":5}'\n"
                 "while :; do sleep 0.05; done\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    StationServerProcess s;
    s.setProgram(program);
    QVERIFY(s.start());
    if (fails)
        QEXPECT_FAIL("", "the launcher reports this end", Continue);
    s.stop();
    // Passes only when stop() said nothing; under the expected failure above it would count as unexpected.
    QVERIFY(!s.isRunning());
}

void TestServerProcess::failedQueryFails()
{
    StationServerProcess s;
    QVERIFY(s.start());
    QVERIFY(!s.dbRows(QStringLiteral("SELECT user_id FROM users")).isEmpty());
    QEXPECT_FAIL("", "a query that cannot run is a failure, not an empty answer", Continue);
    QVERIFY(s.dbRows(QStringLiteral("SELECT user_id FROM no_such_table")).isEmpty());
}

QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_server_process.moc"

/*
 * Checks the logging layer: the shape of one formatted line, that Log stays silent when no sink is
 * set, that lines written from several threads reach the sink whole, and that the log file keeps
 * errors and warnings within a size allowance shared by the file and its ".1" companion. The sink
 * and the enabled switch are process-wide, set through SetLogSink and SetLogEnabled. The test that
 * installs a sink removes it before it ends, and the file test clears the sink before it writes.
 */
#include <QtTest>

#include "platform/Log.h"
#include "platform/LogFile.h"

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("GPS2号通道>>通道连接成功!");
        QTest::newRow("fifty") << QString(50, QLatin1Char('x'));
    }
    void lineFormat()
    {
        QFETCH(QString, text);
        const QString line = FormatLogLine(text);
        const int tabs = line.indexOf(QStringLiteral("\t\t"));
        // The text is padded to at least 40 characters before the two tabs: the short row gets its
        // tabs at 40, and the fifty-character row at 50.
        QCOMPARE(tabs, qMax(40, int(text.size())));
        QVERIFY(line.startsWith(text)); // never cut
        // After the tabs come 25 characters, and the first 19 of them must parse as the timestamp
        // checked next.
        QCOMPARE(line.size(), tabs + 2 + 25);
        QVERIFY(QDateTime::fromString(line.mid(tabs + 2, 19), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
    }

    void silentWithoutListener()
    {
        SetLogSink(nullptr, {});
        QCOMPARE(Log(QStringLiteral("x"), LogNetTest), 0);
    }

    void wholeLinesFromManyThreads()
    {
        QObject receiver;
        QStringList lines;
        // QTRY_COMPARE below turns the event loop while it polls, so lines that the sink delivers
        // later are still counted.
        SetLogSink(&receiver, [&](const QString &line, int) { lines << line; });
        SetLogEnabled(true);
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread writes 100 lines tagged with its index and padded with 80 copies of its
            // own letter, 'w' + t, so that w, x, y and z each belong to one thread.
            threads << QThread::create([t] {
                for (int i = 0; i < 100; ++i)
                    Log(QStringLiteral("thread%1-line%2-").arg(t).arg(i) + QString(80, QLatin1Char('w' + t)), 5);
            });
            threads.last()->start();
        }
        for (QThread *th : threads) {
            th->wait();
            delete th;
        }
        QTRY_COMPARE(lines.size(), 400);
        for (const QString &l : lines) {
            // The search starts at 10 to skip the dash after "threadN". In "thread2-line7-yyy…" it
            // finds the dash at 13, so c is 'y'.
            const QChar c = l.at(l.indexOf(QLatin1Char('-'), 10) + 1);
            QCOMPARE(l.count(c), 80); // no foreign characters mixed in
        }
        SetLogSink(nullptr, {});
    }

    // Errors and warnings reach the file with or without the debug window; the two files together
    // never pass the allowance, however much is written, and the newest lines survive.
    void logFileKeepsErrorsWithinItsLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs/VelkClient.log"));
        // The allowance of 65536 bytes covers the file and ".1" together.
        const qint64 limit = 64 * 1024;
        QVERIFY(OpenLogFile(path, limit));
        SetLogSink(nullptr, {});
        // Errors reach the file even though no sink is set.
        QCOMPARE(Log(QStringLiteral("通道>>读取服务器数据出错:网络断开"), LogServerIoError), 0);
        // This level is below what the file keeps, so the text must be absent.
        Log(QStringLiteral("not an error"), LogNetTest);
        // Qt's own warnings reach the file with a "warning: " prefix.
        qWarning("a warning from Qt");
        QFile first(path);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(first.readAll());
        first.close();
        QVERIFY(text.contains(QStringLiteral("读取服务器数据出错:网络断开")));
        QVERIFY(text.contains(QStringLiteral("warning: a warning from Qt")));
        QVERIFY(!text.contains(QStringLiteral("not an error")));

        // At roughly 70 characters each, 3000 lines come to about 210000 characters, far past 64
        // KiB, so the file must roll over.
        for (int i = 0; i < 3000; ++i)
            Log(QStringLiteral("error %1 ").arg(i) + QString(60, QLatin1Char('e')), LogServerIoError);
        WriteLogFile(QString(200000, QLatin1Char('x'))); // one line longer than a whole file
        Log(QStringLiteral("the last error"), LogServerIoError);
        CloseLogFile();
        // QFileInfo reports 0 for a file that does not exist.
        const qint64 total = QFileInfo(path).size() + QFileInfo(path + QStringLiteral(".1")).size();
        QVERIFY2(total <= limit, qPrintable(QString::number(total)));
        // A non-empty ".1" shows that the rollover took place.
        QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() > 0);
        QFile last(path);
        QVERIFY(last.open(QIODevice::ReadOnly));
        QVERIFY(last.readAll().contains("the last error"));
        // Reopening appends to the file there is and keeps to the same limit.
        QVERIFY(OpenLogFile(path, limit));
        WriteLogFile(QStringLiteral("after a restart"));
        CloseLogFile();
        QVERIFY(QFileInfo(path).size() + QFileInfo(path + QStringLiteral(".1")).size() <= limit);
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"

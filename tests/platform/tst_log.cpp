#include <QtTest>

#include "platform/Log.h"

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
        QCOMPARE(tabs, qMax(40, int(text.size())));
        QVERIFY(line.startsWith(text)); // never cut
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
        SetLogSink(&receiver, [&](const QString &line, int) { lines << line; });
        SetLogEnabled(true);
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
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
            const QChar c = l.at(l.indexOf(QLatin1Char('-'), 10) + 1);
            QCOMPARE(l.count(c), 80); // no foreign characters mixed in
        }
        SetLogSink(nullptr, {});
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"

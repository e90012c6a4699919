// The one clock: a test's clock is seen by every thread, and replacing a test's clock (as a fixture
// made anew for each test function does) keeps the new one in force.
#include "net/DayNumber.h"
#include "platform/Now.h"

#include <QThread>
#include <QtTest>
#include <memory>

class TestNow : public QObject
{
    Q_OBJECT
private slots:
    void testClockSeenEverywhere();
    void replacedClockStaysInForce();
};

void TestNow::testClockSeenEverywhere()
{
    const QDateTime start(QDate(2026, 3, 1), QTime(6, 0));
    {
        TTestClock clock(start);
        QCOMPARE(Now(), start);
        QDateTime seen;
        std::unique_ptr<QThread> worker(QThread::create([&seen] { seen = Now(); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QCOMPARE(seen, start);
        clock.AddSecs(90);
        QCOMPARE(Now(), start.addSecs(90));
        QCOMPARE(NowDayNumber(), DateTimeToDayNumber(start.addSecs(90)));
    }
    // Gone: the wall clock again.
    QVERIFY(qAbs(Now().secsTo(QDateTime::currentDateTime())) <= 1);
}

void TestNow::replacedClockStaysInForce()
{
    const QDateTime first(QDate(2026, 3, 1), QTime(6, 0));
    const QDateTime second(QDate(2027, 1, 1), QTime(12, 0));
    auto clock = std::make_unique<TTestClock>(first);
    // Assigning a new clock makes the new one before the old one goes.
    clock = std::make_unique<TTestClock>(second);
    QCOMPARE(Now(), second);
    clock.reset();
    QVERIFY(qAbs(Now().secsTo(QDateTime::currentDateTime())) <= 1);
}

QTEST_GUILESS_MAIN(TestNow)
#include "tst_now.moc"

/*
 * Tests the alarm manager's rules: how long a handled alarm holds back a new offer, which kinds
 * are listed and which tune they choose, the limit of twenty open alarms, and ids that carry
 * blanks. The handled list is kept in a cache file; the tests check it byte for byte, read other
 * value forms and damaged files, and act out restarts by building a new manager on the same path.
 * Each test gets its own cache path in a temporary directory, so no test sees another's handled
 * list. Settings are isolated once for the whole run.
 */
#include <QtTest>

#include "AlarmTestSupport.h"
#include "alarms/SerialWarnMessageUnit.h"
#include "net/WireText.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

class TestWarnMessageManage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counter that gives each cachePath call a new file name.
    int m_n = 0;
    // The first call gives velk1.cache, the next velk2.cache, all inside m_dir, which is removed
    // with the test object.
    QString cachePath() { return m_dir.filePath(QStringLiteral("velk%1.cache").arg(++m_n)); }

private slots:
    // Isolates settings so that SoundEnable reads from the test's own store.
    void initTestCase() { velktest::IsolateSettings(); }

    // A handled alarm is suppressed for 2 h (ignored) or 1 day (shielded) from its raise time.
    void suppression_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("handledAfter"); // minutes after the raise
        QTest::addColumn<int>("offeredAfter");
        QTest::addColumn<bool>("listed");
        // Two hours is 120 minutes: an ignored alarm offered again at 119 minutes is held back, at
        // 121 minutes it is listed.
        QTest::newRow("ignored, 1 h 59 m") << 1 << 5 << 119 << false;
        QTest::newRow("ignored, 2 h 01 m") << 1 << 5 << 121 << true;
        // Handled 100 minutes after the raise, yet listed again at 121 minutes, because the time
        // runs from the raise, not from the handling.
        QTest::newRow("ignored late, counted from the raise") << 1 << 100 << 121 << true;
        QTest::newRow("shielded, 2 h 01 m") << 2 << 5 << 121 << false;
        // One day is 1440 minutes, so a shielded alarm is still held back at 1439 minutes.
        QTest::newRow("shielded, 23 h 59 m") << 2 << 5 << 1439 << false;
        QTest::newRow("shielded, 1 day 1 m") << 2 << 5 << 1441 << true;
        // An offer 121 minutes before the raise time falls outside the window as well and is
        // listed.
        QTest::newRow("clock set back 2 h 01 m") << 1 << 0 << -121 << true;
    }
    void suppression()
    {
        QFETCH(int, state);
        QFETCH(int, handledAfter);
        QFETCH(int, offeredAfter);
        QFETCH(bool, listed);
        TManagerFixture f(cachePath());
        const double raised = f.now;
        f.offer(3, QStringLiteral("1001"));
        f.offer(3, QStringLiteral("1002")); // someone else's alarm stays open throughout
        f.now = raised + handledAfter * Minute;
        f.manager->HandleWarnMessage(QStringLiteral("1001"), state);
        QCOMPARE(f.manager->HandledList().size(), 1);
        // The handled entry keeps the raise time, not the time it was handled.
        QCOMPARE(f.manager->HandledList().first().Time, raised);
        // Throws away the counts from the setup so that only the re-offer's count is compared.
        f.receiver.take();

        f.now = raised + offeredAfter * Minute;
        f.offer(3, QStringLiteral("1001"));
        QCOMPARE(f.openIds().contains(QStringLiteral("1001")), listed);
        // When the entry has expired it is removed as the alarm is listed again.
        QCOMPARE(f.manager->HandledList().size(), listed ? 0 : 1); // an expired entry goes
        // Listing again posts 2 because "1002" is still open.
        QCOMPARE(f.receiver.take(), listed ? QList<qint64>{2} : QList<qint64>{});
        // another kind for the same unit is never held back by the entry
        f.offer(5, QStringLiteral("1001"));
        const QList<STWarnMessage> open = f.manager->OpenList();
        QVERIFY(std::any_of(open.begin(), open.end(),
                            [](const STWarnMessage &m) { return m.Kind == 5 && m.gpsId() == QStringLiteral("1001"); }));
    }

    // What an offer of each kind does to the list, the count and the tune.
    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("shortagePaused");
        QTest::addColumn<bool>("faultPaused");
        QTest::addColumn<QString>("kindText");
        QTest::newRow("0") << 0 << false << true << true << QString();
        QTest::newRow("1") << 1 << false << true << true << QString();
        QTest::newRow("2") << 2 << false << true << true << QString();
        QTest::newRow("3 shortage tune") << 3 << true << false << true << QStringLiteral("缺料告警");
        QTest::newRow("4 tune unchanged") << 4 << true << true << true << QStringLiteral("设备故障");
        QTest::newRow("5 fault tune") << 5 << true << true << false << QStringLiteral("欠费锁定");
        QTest::newRow("6 tune unchanged") << 6 << true << true << true << QStringLiteral("永久停用");
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(bool, listed);
        QFETCH(bool, shortagePaused);
        QFETCH(bool, faultPaused);
        QFETCH(QString, kindText);
        TManagerFixture f(cachePath());
        // Pauses both tunes, so the flags show only what this offer changed.
        f.sound->Stop();
        f.offer(kind, QStringLiteral("2001"));
        // Kinds 0 to 2 are neither listed nor counted, and they leave both tunes paused.
        QCOMPARE(f.manager->Count(), listed ? 1 : 0);
        QCOMPARE(f.receiver.take(), listed ? QList<qint64>{1} : QList<qint64>{});
        QCOMPARE(f.sound->ShortagePaused(), shortagePaused);
        QCOMPARE(f.sound->FaultPaused(), faultPaused);
        if (listed) {
            const STWarnMessage &m = f.manager->Item(0);
            QCOMPARE(m.kindText(), kindText);
            QCOMPARE(m.State, 0);
            // The first open alarm gets serial 0.
            QCOMPARE(m.Serial, 0);
        }
    }

    // The oldest open alarm chooses the tune; a later one of another kind does not take over.
    void oldestChoosesTune()
    {
        TManagerFixture f(cachePath());
        // The fault alarm is oldest, so its tune plays while the later shortage alarm waits.
        f.offer(5, QStringLiteral("1"));
        f.offer(3, QStringLiteral("2"));
        QVERIFY(f.sound->ShortagePaused());
        QVERIFY(!f.sound->FaultPaused());
        // Handling "1" leaves "2" as the oldest, so the shortage tune takes over.
        f.manager->HandleWarnMessage(QStringLiteral("1"), 1);
        QVERIFY(!f.sound->ShortagePaused());
        QVERIFY(f.sound->FaultPaused());
        // With no open alarm left, both tunes are paused.
        f.manager->HandleWarnMessage(QStringLiteral("2"), 1);
        QVERIFY(f.sound->ShortagePaused());
        QVERIFY(f.sound->FaultPaused());
        // silencing after the last alarm is not the operator's switch-off
        QCOMPARE(ReadSettingInt(SettingName::SoundEnable), std::nullopt);
    }

    void duplicatesAndCap()
    {
        TManagerFixture f(cachePath());
        // Twenty different units fill the list, and each offer posts the new count, 1 to 20.
        for (int i = 0; i < 20; ++i)
            f.offer(3, QString::number(3000 + i));
        QList<qint64> expected;
        for (int i = 1; i <= 20; ++i)
            expected << i;
        QCOMPARE(f.receiver.take(), expected);
        // The serial matches the place in the list, 0 to 19.
        QCOMPARE(f.manager->Item(19).Serial, 19);

        // The twenty-first is refused whatever the unit, and posts no count.
        f.offer(3, QStringLiteral("3999")); // 21st: dropped, even for a new unit
        f.offer(3, QStringLiteral("3005"));
        QCOMPARE(f.manager->Count(), 20);
        QCOMPARE(f.receiver.take(), QList<qint64>{});

        // Handling one frees a place; the list is down to 19.
        f.manager->HandleWarnMessage(QStringLiteral("3007"), 1);
        // "3005" is already open, so this offer adds nothing and the list stays at 19.
        f.offer(3, QStringLiteral("3005")); // still open: one entry per unit and kind
        QCOMPARE(f.manager->Count(), 19);
        f.offer(3, QStringLiteral("3999"));
        QCOMPARE(f.manager->Count(), 20);
        QCOMPARE(f.manager->Item(19).gpsId(), QStringLiteral("3999"));
        // The newcomer sits last with serial 19, its place in the list, and the count posted is
        // 20.
        QCOMPARE(f.manager->Item(19).Serial, 19);
        QCOMPARE(f.receiver.take(), QList<qint64>{20});
    }

    // Stored ids may carry blanks; they still match.
    void blanksAroundId()
    {
        TManagerFixture f(cachePath());
        f.offer(3, QStringLiteral(" 77 "));
        // " 77 " and "77" count as one unit, so the second offer is a duplicate.
        f.offer(3, QStringLiteral("77"));
        QCOMPARE(f.manager->Count(), 1);
        // Shielding removes the open alarm, and the handled entry then holds back the bare "77".
        f.manager->HandleWarnMessage(QStringLiteral("77"), 2);
        QCOMPARE(f.manager->Count(), 0);
        f.offer(3, QStringLiteral("77"));
        QCOMPARE(f.manager->Count(), 0);
    }

    void handleUnknownStillSavesAndFollowsTune()
    {
        const QString path = cachePath();
        {
            // A file the manager cannot read, so the manager starts with an empty handled list.
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("not a cache");
        }
        TManagerFixture f(path);
        f.offer(5, QStringLiteral("55"));
        // Pauses both tunes, so the test can see whether handling chooses the tune again.
        f.sound->Stop();
        // No open alarm has this id, yet handling still chooses the tune from the open list and
        // saves the handled list.
        f.manager->HandleWarnMessage(QStringLiteral("nobody"), 1);
        // The open fault alarm "55" unpauses the fault tune again.
        QVERIFY(!f.sound->FaultPaused());
        QCOMPARE(f.manager->Count(), 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The garbage is replaced by the four-byte file written for an empty handled list.
        QCOMPARE(file.readAll(), QByteArray("\0\0\0\0", 4));
    }

    // Byte for byte: a Chinese tank name goes as UTF-8 (20), a digit GPS ID as a short string (6).
    void cacheBytes()
    {
        const QString path = cachePath();
        TManagerFixture f(path);
        // A fixed time, so the time bytes in the file are known.
        f.now = 45000.5;
        f.offer(3, QStringLiteral("123456789"), QStringLiteral("一号罐"));
        // Handling with state 1 writes the single record.
        f.manager->HandleWarnMessage(QStringLiteral("123456789"), 1);

        const QByteArray expected = QByteArray::fromHex("01000000"
                                                        "54504630" // TPF0
                                                        "12"
                                                        "5453657269616c5761726e4d657373616765" // class
                                                        "00"                                   // no name
                                                        "04"
                                                        "574d7367" // WMsg
                                                        "0203"     // kind 3
                                                        "0609"
                                                        "313233343536373839" // GPS ID
                                                        "1409000000"
                                                        "e4b880e58fb7e7bd90" // 一号罐
                                                        "11"
                                                        "00000000"
                                                        "10f9e540" // 45000.5
                                                        "0201"     // ignored
                                                        "140c000000"
                                                        "e7bcbae69699e5918ae8ada6" // 缺料告警
                                                        "0200"                     // serial 0
                                                        "0000");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().toHex(), expected.toHex());

        // A second manager reads the file back just as a restart would.
        auto again = f.makeManager(path);
        QCOMPARE(again->HandledList().size(), 1);
        const STWarnMessage &m = again->HandledList().first();
        QCOMPARE(m.Kind, qint8(3));
        QCOMPARE(GetBytes(m.GpsID), QByteArray("123456789"));
        QCOMPARE(GetBytes(m.TankName), ToGbk(QStringLiteral("一号罐"))); // back to GBK in memory
        QCOMPARE(m.Time, 45000.5);
        QCOMPARE(m.State, 1);
        QCOMPARE(m.kindText(), QStringLiteral("缺料告警"));
        QCOMPARE(m.Serial, 0);
    }

    void integerWidths_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("127") << 127 << QByteArray::fromHex("027f");
        QTest::newRow("-128") << -128 << QByteArray::fromHex("0280");
        // The rows sit on either side of the signed 8-bit and 16-bit limits.
        QTest::newRow("128") << 128 << QByteArray::fromHex("038000");
        QTest::newRow("-129") << -129 << QByteArray::fromHex("037fff");
        QTest::newRow("32767") << 32767 << QByteArray::fromHex("03ff7f");
        QTest::newRow("32768") << 32768 << QByteArray::fromHex("0400800000");
        QTest::newRow("-32769") << -32769 << QByteArray::fromHex("04ff7fffff");
    }
    void integerWidths()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, bytes);
        STWarnMessage m = MakeAlarm(3, QStringLiteral("1"), QStringLiteral("a"), 1.0);
        m.Serial = value;
        QByteArray out;
        TSerialWarnMessage(m).WriteTo(out);
        // The serial is the last value of the record, followed by the two zero bytes that end it.
        QVERIFY(out.endsWith(bytes + QByteArray(2, '\0')));
        qsizetype pos = 0;
        TSerialWarnMessage back;
        QVERIFY(back.ReadFrom(out, pos));
        // Reading stops exactly at the end of the bytes written.
        QCOMPARE(pos, out.size());
        QCOMPARE(back.WMsg.Serial, value);
    }

    // Other writers may use the long string and wider integer forms; they read the same.
    void readsOtherValueForms()
    {
        QByteArray rec = QByteArray::fromHex("54504630"
                                             "12") +
                         "TSerialWarnMessage" +
                         QByteArray::fromHex("00"
                                             "04") +
                         "WMsg" + QByteArray::fromHex("0405000000")                              // kind 5 as int32
                         + QByteArray::fromHex("0c04000000") + "0042"                            // GPS ID, long string
                         + QByteArray::fromHex("06") + char(6) + ToGbk(QStringLiteral("二号罐")) // code-page text
                         + QByteArray::fromHex("11"
                                               "0000000010f9e540"
                                               "030200"
                                               "0600"
                                               "0400000100"
                                               "0000");
        // The four bytes in front hold the record count, here one record.
        QByteArray file = QByteArray::fromHex("01000000") + rec;
        const THandledListRead read = DecodeHandledList(file);
        // Complete is true only when all the records the count promises have been read.
        QVERIFY(read.Complete);
        QCOMPARE(read.Items.size(), 1);
        const STWarnMessage &m = read.Items.first();
        QCOMPARE(m.Kind, qint8(5));
        QCOMPARE(m.gpsId(), QStringLiteral("0042"));
        QCOMPARE(m.tankName(), QStringLiteral("二号罐"));
        QCOMPARE(m.State, 2);
        QCOMPARE(m.kindText(), QString());
        QCOMPARE(m.Serial, 65536);
    }

    // A damaged file never stops the program: what can be read is kept, the rest is skipped.
    void damagedCache_data()
    {
        QTest::addColumn<QByteArray>("damage"); // applied to a good file of three records
        QTest::addColumn<int>("kept");
        QTest::newRow("empty file") << QByteArray("empty") << 0;
        QTest::newRow("count only") << QByteArray("countonly") << 0;
        QTest::newRow("last record cut") << QByteArray("cut") << 2;
        QTest::newRow("second signature broken") << QByteArray("sig2") << 1;
        QTest::newRow("unknown value type") << QByteArray("type1") << 0;
        QTest::newRow("count larger than records") << QByteArray("count9") << 3;
        QTest::newRow("negative count") << QByteArray("negative") << 0;
    }
    void damagedCache()
    {
        QFETCH(QByteArray, damage);
        QFETCH(int, kept);
        QList<STWarnMessage> list;
        for (int i = 0; i < 3; ++i) {
            STWarnMessage m = MakeAlarm(3, QString::number(100 + i), QStringLiteral("罐%1").arg(i), 45000 + i);
            m.State = 1;
            list << m;
        }
        QByteArray data = EncodeHandledList(list);
        // The three records are the same length, since ids 100 to 102 and names 罐0 to 罐2 are the
        // same size, so what follows the four-byte count splits into three equal parts.
        const qsizetype recordSize = (data.size() - 4) / 3;
        if (damage == "empty")
            data.clear();
        else if (damage == "countonly")
            data.truncate(4);
        else if (damage == "cut")
            data.chop(5);
        else if (damage == "sig2")
            data[4 + recordSize] = 'X';
        else if (damage == "type1")
            data[4 + 4 + 19 + 1 + 5] = char(5); // kind written as an extended float
        else if (damage == "count9")
            data[0] = 9;
        else if (damage == "negative")
            data.replace(0, 4, QByteArray::fromHex("ffffffff"));

        const QString path = cachePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();

        QObject logReceiver;
        QStringList lines;
        // Collects every log line so the test can check that the damage is reported.
        SetLogSink(&logReceiver, [&](const QString &line, int) { lines << line; });
        SetLogEnabled(true);
        TManagerFixture f(path);
        QCOMPARE(f.manager->HandledList().size(), kept);
        for (int i = 0; i < kept; ++i)
            QCOMPARE(f.manager->HandledList().at(i).gpsId(), QString::number(100 + i));
        // Every damaged case, an empty file included, logs exactly one line; QTRY_COMPARE waits in
        // case the line is delivered late.
        QTRY_COMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("告警缓存文件")));
        // Removes the sink before the lambda's captured lines goes out of scope.
        SetLogSink(nullptr, {});

        // the next save writes a whole file again
        f.manager->HandleWarnMessage(QStringLiteral("none"), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const THandledListRead read = DecodeHandledList(file.readAll());
        QVERIFY(read.Complete);
        // The saved file reads in full and holds just the records that were kept.
        QCOMPARE(read.Items.size(), kept);
    }

    void missingCacheIsNormal()
    {
        // The directory does not exist either; a missing file is not an error and leaves the
        // handled list empty.
        TManagerFixture f(m_dir.filePath(QStringLiteral("absent/velk.cache")));
        QVERIFY(f.manager->HandledList().isEmpty());
        QVERIFY(f.manager->LoadHandledList());
    }

    // After a restart the cache holds back the same alarms, counted from their raise times.
    void restartSuppression()
    {
        const QString path = cachePath();
        double raised = 0;
        {
            // The scope destroys this manager before the restart.
            TManagerFixture before(path);
            raised = before.now;
            before.offer(3, QStringLiteral("8001"));
            before.offer(3, QStringLiteral("8002"));
            before.now += 30 * Minute;
            before.manager->HandleWarnMessage(QStringLiteral("8001"), 1);
            before.manager->HandleWarnMessage(QStringLiteral("8002"), 2);
        }
        // The new manager starts 100 minutes after the raise and reads both handled entries from
        // the file.
        TManagerFixture after(path, raised + 100 * Minute);
        // Open alarms are not kept across the restart; only the handled list is.
        QCOMPARE(after.manager->Count(), 0);
        after.offer(3, QStringLiteral("8001"));
        after.offer(3, QStringLiteral("8002"));
        // At 100 minutes the ignored and the shielded alarm are both held back.
        QCOMPARE(after.manager->Count(), 0);
        // At 121 minutes the ignored entry has run out, while the shielded one holds for a day.
        after.now = raised + 121 * Minute;
        after.offer(3, QStringLiteral("8001"));
        after.offer(3, QStringLiteral("8002"));
        QCOMPARE(after.openIds(), QStringList{QStringLiteral("8001")});
        // removing an expired entry does not rewrite the file
        QCOMPARE(DecodeHandledList([&] {
                     QFile file(path);
                     return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                 }())
                     .Items.size(),
                 2);
    }

    // The tree hands over its raw record bytes.
    void offerFromTree()
    {
        TManagerFixture f(cachePath());
        // Offers through the sink interface, which takes raw bytes rather than an STWarnMessage.
        ITankAlarmSink *sink = f.manager.get();
        STTankAlarmOffer offer;
        offer.Kind = 3;
        offer.GpsId = "4711";
        // The tree's tank names are GBK bytes.
        offer.TankName = ToGbk(QStringLiteral("三号砂浆罐"));
        offer.Time = 45001.75;
        sink->AddWarnMessage(offer);
        // The same offer twice is one alarm.
        sink->AddWarnMessage(offer);
        QCOMPARE(f.manager->Count(), 1);
        // The GBK bytes read back as the same Chinese text.
        QCOMPARE(f.manager->Item(0).tankName(), QStringLiteral("三号砂浆罐"));
        QCOMPARE(f.manager->Item(0).Time, 45001.75);
    }
};

QTEST_GUILESS_MAIN(TestWarnMessageManage)
#include "tst_warnmessagemanage.moc"

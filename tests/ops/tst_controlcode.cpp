/*
 * Unit tests for TControlCode and the frame helpers next to it, run through QtTest. The parameter
 * table is checked in memory. Each entry is a "$"-letter prefix followed by up to six bytes of the
 * parameter text, stored reversed and right-filled with '0'. Refused input leaves the entry as it
 * was. The frame builders and the keyboard-answer parser are compared byte for byte. The
 * operation-record and history exchanges run against a ScriptedPeer on localhost, whose port is
 * installed with SetServerAddress before the connecting TControlCode is built; initTestCase fills
 * the login info once, and those values come back in the records the wire tests read.
 */
#include "net/CommandTable.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "ops/InstrumentFrame.h"
#include "ops/TControlCode.h"
#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

#include <QtTest>
#include <cstring>

using namespace velktest;

namespace {
// Builds a history record in memory. The value-initialisation zeroes the whole struct before
// SetText writes the three text fields, and the time is stored as given.
STOperationLogItem Item(const QString &name, const QString &id, const QString &text, double time)
{
    STOperationLogItem item{};
    SetText(item.userName, name);
    SetText(item.userId, id);
    SetText(item.operationText, text);
    item.time = time;
    return item;
}
} // namespace

class TestControlCode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void initialTable();
    void setParameter_data();
    void setParameter();
    void parameterOverwritesEarlierOne();
    void instrumentFrame_data();
    void instrumentFrame();
    void lockAllFrame_data();
    void lockAllFrame();
    void keyboardState_data();
    void keyboardState();
    void operationRecordOnTheWire();
    void operationHistoryExchange_data();
    void operationHistoryExchange();
    void historyLineFormat();
    void connectionModes();
};

void TestControlCode::initTestCase()
{
    velktest::IsolateSettings();
    // These values reach the wire record: the station ID lands in the 10-byte field at offset 4
    // and the GBK user name at offset 14, as operationRecordOnTheWire checks.
    LoginInfo().StationId = QStringLiteral("10001");
    LoginInfo().UserName = QStringLiteral("张三");
    LoginInfo().UserId = QStringLiteral("101");
}

void TestControlCode::initialTable()
{
    // One initial code per index, CodeCount in order. Indexes 8 to 10 share the "$I" prefix and
    // differ only in the third byte, which is the byte KeyboardStateOf reads.
    const char *expected[] = {"$A000000", "$B005400", "$C000000", "$D000000", "$E053200", "$F0000.2",
                              "$G000080", "$H600080", "$I100000", "$I200000", "$I300000"};
    // With false as the second argument the table is used without opening a connection, like the
    // deferred case in connectionModes.
    TControlCode code(TControlCode::ModeInstrument, false);
    for (int i = 0; i < TControlCode::CodeCount; ++i)
        QCOMPARE(code.GetCode(i), QByteArray(expected[i]));
    // An out-of-range index on either side gives an empty code rather than an error, and
    // SetParameter refuses an index equal to CodeCount.
    QVERIFY(code.GetCode(-1).isEmpty());
    QVERIFY(code.GetCode(TControlCode::CodeCount).isEmpty());
    QVERIFY(!code.SetParameter(TControlCode::CodeCount, QStringLiteral("1")));
}

void TestControlCode::setParameter_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("code");

    // Worked example: "45000" reversed is "00054"; right-filled with '0' to six bytes it becomes
    // "000540", placed after index 1's "$B" prefix.
    QTest::newRow("full range 45000") << 1 << QStringLiteral("45000") << true << QByteArray("$B000540");
    QTest::newRow("empty weight 2350") << 4 << QStringLiteral("2350") << true << QByteArray("$E053200");
    QTest::newRow("sensitivity 2.0000") << 5 << QStringLiteral("2.0000") << true << QByteArray("$F0000.2");
    QTest::newRow("total range 80000") << 6 << QStringLiteral("80000") << true << QByteArray("$G000080");
    QTest::newRow("zero range 30") << 7 << QStringLiteral("30") << true << QByteArray("$H030000");
    // The text is not parsed as a number. Any bytes are accepted and reversed like digits, so
    // "abc" becomes "cba000".
    QTest::newRow("not a number") << 2 << QStringLiteral("abc") << true << QByteArray("$Ccba000");
    QTest::newRow("six characters") << 1 << QStringLiteral("123456") << true << QByteArray("$B654321");
    // A leading blank is kept, and after reversal it sits behind the digit.
    QTest::newRow("blank kept") << 1 << QStringLiteral(" 1") << true << QByteArray("$B1 0000");
    // Refused rows keep the initial code, so the expected value equals InitialCode for that index.
    QTest::newRow("seven characters") << 1 << QStringLiteral("1234567") << false << QByteArray("$B005400");
    QTest::newRow("empty") << 4 << QString() << false << QByteArray("$E053200");
    // Instruments count bytes: three Chinese characters and a digit are seven.
    QTest::newRow("seven bytes") << 1 << QStringLiteral("重量值1") << false << QByteArray("$B005400");
}

void TestControlCode::setParameter()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, code);
    TControlCode table(TControlCode::ModeInstrument, false);
    // The return value and the resulting code are checked together, so a refusal must also leave
    // the code unchanged.
    QCOMPARE(table.SetParameter(index, text), accepted);
    QCOMPARE(table.GetCode(index), code);
    // Only the addressed code changes.
    for (int i = 0; i < TControlCode::CodeCount; ++i) {
        if (i != index)
            QCOMPARE(table.GetCode(i), TControlCode::InitialCode(i));
    }
}

void TestControlCode::parameterOverwritesEarlierOne()
{
    TControlCode table(TControlCode::ModeInstrument, false);
    QVERIFY(table.SetParameter(1, QStringLiteral("123456")));
    // A shorter value replaces the whole earlier one: "12" gives "210000", with nothing left of
    // "654321".
    QVERIFY(table.SetParameter(1, QStringLiteral("12")));
    QCOMPARE(table.GetCode(1), QByteArray("$B210000"));
    // A refusal after an accepted value keeps the last accepted code, not the initial one.
    QVERIFY(!table.SetParameter(1, QStringLiteral("9999999")));
    QCOMPARE(table.GetCode(1), QByteArray("$B210000"));
}

void TestControlCode::instrumentFrame_data()
{
    QTest::addColumn<QString>("gpsId");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("frame");

    // A frame is '?', then six bytes of GPS ID, then the eight-byte code: 1 + 6 + 8 = 15 bytes.
    QTest::newRow("six characters") << QStringLiteral("123456") << QByteArray("$B000540")
                                    << QByteArray("?123456$B000540");
    QTest::newRow("longer id cut to six")
        << QStringLiteral("GX12345678") << QByteArray("$A000000") << QByteArray("?GX1234$A000000");
    // The explicit length of 15 keeps the embedded zero bytes; a three-byte ID leaves three zeros
    // in the ID slot.
    QTest::newRow("short id zero-filled")
        << QStringLiteral("123") << QByteArray("$I300000") << QByteArray("?123\0\0\0$I300000", 15);
}

void TestControlCode::instrumentFrame()
{
    QFETCH(QString, gpsId);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, frame);
    char field[10];
    SetText(field, gpsId);
    const QByteArray built = InstrumentFrame(field, code);
    // Every frame has InstrumentFrameSize bytes whatever the ID length, because longer IDs are cut
    // and shorter ones zero-filled, as the rows show.
    QCOMPARE(built.size(), InstrumentFrameSize);
    QCOMPARE(built, frame);
}

void TestControlCode::lockAllFrame_data()
{
    QTest::addColumn<QString>("stationId");
    QTest::addColumn<QByteArray>("frame");
    // The lock-all frame is the two bytes '?' and '@', then up to five bytes of station ID, then
    // zero fill to 15 bytes. This row writes the two leading bytes in hex.
    QTest::newRow("five digits") << QStringLiteral("10001")
                                 << QByteArray("\x3F\x40"
                                               "10001\0\0\0\0\0\0\0\0",
                                               15);
    QTest::newRow("longer id cut to five") << QStringLiteral("1234567") << QByteArray("?@12345\0\0\0\0\0\0\0\0", 15);
    // An empty station ID still yields a full 15-byte frame, with 13 zero bytes after the prefix.
    QTest::newRow("no station") << QString() << QByteArray("?@\0\0\0\0\0\0\0\0\0\0\0\0\0", 15);
}

void TestControlCode::lockAllFrame()
{
    QFETCH(QString, stationId);
    QFETCH(QByteArray, frame);
    QCOMPARE(LockAllFrame(stationId), frame);
}

void TestControlCode::keyboardState_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("state");
    QTest::newRow("locked") << QByteArray("$I100000") << int(KeyboardStateLocked);
    QTest::newRow("unlocked") << QByteArray("$I200000") << int(KeyboardStateUnlocked);
    QTest::newRow("other third byte") << QByteArray("$I300000") << int(KeyboardStateUnknown);
    // Only the third byte decides: '1' means locked, '2' unlocked, and anything else unknown.
    QTest::newRow("only the third byte counts") << QByteArray("xx1") << int(KeyboardStateLocked);
    // An answer shorter than three bytes, the empty one included, has no third byte and is
    // unknown.
    QTest::newRow("two bytes") << QByteArray("$I") << int(KeyboardStateUnknown);
    QTest::newRow("nothing") << QByteArray() << int(KeyboardStateUnknown);
}

void TestControlCode::keyboardState()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, state);
    QCOMPARE(int(KeyboardStateOf(answer)), state);
}

void TestControlCode::operationRecordOnTheWire()
{
    // The peer reads exactly one record frame: a 2-byte command code plus a 156-byte record.
    ScriptedPeer peer({ScriptedPeer::Read(2 + 156)});
    QVERIFY(peer.Port() != 0);
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port(), ScriptedPeer::UnusedPort());
    const QString text = QStringLiteral("GPSID:GX12345678设置满量程:1234567kg");
    {
        // The inner scope ends the TControlCode's lifetime before the peer's result is read.
        TControlCode code(TControlCode::ModeData);
        QVERIFY(code.Channel().IsConnected());
        // The full ten-character GPS ID is passed here and comes back whole in the record's
        // 12-byte GPS field, unlike the six bytes an instrument frame keeps.
        QVERIFY(code.SendOperationLog(OperationLogRecord(OpFullRange, text, QStringLiteral("GX12345678"))));
    }
    QVERIFY(peer.WaitFinished(1, 5000));
    const QByteArray got = peer.Received();
    // Exactly 158 bytes arrived, so one record went out on this connection.
    QCOMPARE(got.size(), 158);
    QCOMPARE(got.left(2), Code(9834));
    const QByteArray r = got.mid(2);
    // Layout traced from the offsets: type 4 bytes at 0 (4 for OpFullRange), station ID 10 at 4,
    // user name 20 at 14, user ID 10 at 34, text 100 at 44, GPS ID 12 at 144, ending at 156.
    QCOMPARE(r.mid(0, 4), Int32(4));
    QCOMPARE(r.mid(4, 10), QByteArray("10001\0\0\0\0\0", 10));
    // Text fields are compared after GBK decoding, because each Chinese character in the user name
    // and text takes two bytes.
    QCOMPARE(FromGbk(r.constData() + 14, 20), QStringLiteral("张三"));
    QCOMPARE(r.mid(34, 10), QByteArray("101\0\0\0\0\0\0\0", 10));
    QCOMPARE(FromGbk(r.constData() + 44, 100), text);
    QCOMPARE(r.mid(144, 12), QByteArray("GX12345678\0\0", 12));
}

void TestControlCode::operationHistoryExchange_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("texts");

    // A reply is a 32-bit count followed by the raw struct bytes of each record, built here with
    // Bytes.
    const QByteArray a = Bytes(Item(QStringLiteral("admin"), QStringLiteral("101"), QStringLiteral("GPSID:A置零"), 1));
    const QByteArray b = Bytes(Item(QStringLiteral("oper"), QStringLiteral("102"), QStringLiteral("一键还原"), 2));
    QTest::newRow("two records") << Int32(2) + a + b << 2
                                 << QStringList{QStringLiteral("GPSID:A置零"), QStringLiteral("一键还原")};
    // A zero count with no records gives zero and an empty list.
    QTest::newRow("none") << Int32(0) << 0 << QStringList{};
    // The count stands as announced; the list ends where the records stop.
    QTest::newRow("fewer than announced") << Int32(3) + a << 3 << QStringList{QStringLiteral("GPSID:A置零")};
}

void TestControlCode::operationHistoryExchange()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, count);
    QFETCH(QStringList, texts);
    // Station ID with one zero byte: 6 bytes, not a 10-byte field.
    ScriptedPeer peer({ScriptedPeer::Expect(Code(9835) + QByteArray("10001\0", 6)), ScriptedPeer::Send(reply),
                       ScriptedPeer::Close()});
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port(), ScriptedPeer::UnusedPort());
    QList<STOperationLogItem> items;
    TControlCode code(TControlCode::ModeData);
    // The return value is the count announced in the reply, not the number of records parsed.
    QCOMPARE(code.QueryOperationLog(QStringLiteral("10001"), &items), count);
    QStringList got;
    for (const STOperationLogItem &item : items)
        got << GetText(item.operationText);
    QCOMPARE(got, texts);
    QVERIFY(peer.WaitFinished(1, 5000));
    // No script step failed, so the request matched the expected bytes exactly.
    QCOMPARE(peer.Failures(), QStringList{});
    // No acknowledgements travel in this exchange.
    QCOMPARE(peer.Received().size(), 8);
}

void TestControlCode::historyLineFormat()
{
    // The time is stored as a day number and printed back with zero-padded month, day, hour,
    // minute and second.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const STOperationLogItem item = Item(QStringLiteral("管理员"), QStringLiteral("101"),
                                         QStringLiteral("GPSID:GX123456置零"), DateTimeToDayNumber(when));
    QCOMPARE(OperationHistoryLine(item),
             QStringLiteral("用户ID:101 用户名:管理员>>操作:GPSID:GX123456置零 (时间:2024-03-05 14:07:09)"));
    // The closing line carries the count exactly as given, zero included.
    QCOMPARE(OperationHistoryClosing(0), QStringLiteral("------最近0条记录"));
    QCOMPARE(OperationHistoryClosing(25), QStringLiteral("------最近25条记录"));
}

void TestControlCode::connectionModes()
{
    // Each peer runs a one-step script that reads a single byte, and the test only needs its
    // accepted-connection count.
    ScriptedPeer data({ScriptedPeer::Read(1)});
    ScriptedPeer instrument({ScriptedPeer::Read(1)});
    SetServerAddress(QStringLiteral("127.0.0.1"), data.Port(), instrument.Port());
    {
        TControlCode zero(TControlCode::ModeInstrument);
        QCOMPARE(zero.Channel().Port(), instrument.Port());
        QVERIFY(zero.Channel().IsConnected());
        TControlCode one(TControlCode::ModeData);
        QCOMPARE(one.Channel().Port(), data.Port());
        QVERIFY(one.Channel().IsConnected());
        // Passing false defers the connection; with the default second argument the constructor
        // connects at once.
        TControlCode deferred(TControlCode::ModeData, false);
        QVERIFY(!deferred.Channel().IsConnected());
    }
    // One accepted connection per peer: the deferred object never connected, and the two connected
    // objects each used their own port.
    QTRY_COMPARE(instrument.Accepted(), 1);
    QTRY_COMPARE(data.Accepted(), 1);
}

QTEST_GUILESS_MAIN(TestControlCode)
#include "tst_controlcode.moc"

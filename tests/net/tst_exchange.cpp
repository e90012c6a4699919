// The exchange steps against a scripted peer: request bytes, fixed replies with defaults, markers and
// counted lists with limits and acknowledgements.
#include "net/Exchange.h"
#include "net/Records.h"
#include "support/ScriptedPeer.h"
#include "support/WireBytes.h"

#include <QTest>
#include <QtEndian>
#include <memory>

using namespace velktest;

namespace {
// A whole serialised SiteRecord with the given id and the name "site<id>"; missingRecord cuts one
// down to send half a record.
QByteArray SiteBytes(qint32 dataId)
{
    SiteRecord r{};
    r.dataId = dataId;
    SetText(r.siteName, QStringLiteral("site%1").arg(dataId));
    return RecordBytes(r);
}

// A nameless channel with a 300 ms time-out by default; the result of Open is left for the test to
// check.
std::unique_ptr<TSocketClientTool> Connect(const ScriptedPeer &peer, int timeoutMs = 300)
{
    auto channel = std::make_unique<TSocketClientTool>();
    channel->TimeoutMs = timeoutMs;
    channel->Setup(QStringLiteral("127.0.0.1"), peer.Port());
    channel->Open();
    return channel;
}
} // namespace

// Lets AckKind be used as a QTest data column.
Q_DECLARE_METATYPE(AckKind)

class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes();
    void fixedReplyKeepsDefault_data();
    void fixedReplyKeepsDefault();
    void marker_data();
    void marker();
    void countedList_data();
    void countedList();
    void missingRecord_data();
    void missingRecord();
    void listByCommand_data();
    void listByCommand();
};

// The expected stream follows the order of the calls below: each code is a 2-byte value, SendId10
// pads the ID with zeros to 10 bytes, SendBareText adds one zero byte only when passed true,
// SendFloat64 writes 8 bytes and SendInt32 writes 4.
void TestExchange::requestBytes()
{
    // 9840 with a 5-digit station ID: bytes 5-9 of the field are zero. 9835 sends the ID bare plus a
    // zero byte; 9830 the ID bare.
    QByteArray expected;
    expected += QByteArray::fromHex("7026") + QByteArray("51001\0\0\0\0\0", 10);
    expected += QByteArray::fromHex("6b26") + QByteArray("51001\0", 6);
    expected += QByteArray::fromHex("6626");
    expected += QByteArray::fromHex("000000000000e03f") + QByteArray("51001");
    expected += QByteArray::fromHex("5e26") + Int32(-2);
    ScriptedPeer peer({ScriptedPeer::Expect(expected), ScriptedPeer::Stall()});
    auto channel = Connect(peer);
    // One exchange covers the whole request sequence.
    ChannelExchange exchange(*channel);
    QVERIFY(SendCode(*channel, CmdDownloadSites));
    QVERIFY(SendId10(*channel, QStringLiteral("51001")));
    QVERIFY(SendCode(*channel, CmdQueryOperations));
    QVERIFY(SendBareText(*channel, QStringLiteral("51001"), true));
    QVERIFY(SendCode(*channel, CmdMonthProduction));
    QVERIFY(SendFloat64(*channel, 0.5));
    QVERIFY(SendBareText(*channel, QStringLiteral("51001")));
    QVERIFY(SendCode(*channel, CmdDeleteSite));
    QVERIFY(SendInt32(*channel, -2));
    // Waits until every byte has arrived; an empty failure list then means the Expect step matched
    // them all.
    QTRY_COMPARE(peer.Received().size(), expected.size());
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

// ReceiveInt32 gives back the caller's default (-1 here) unless all 4 bytes arrive; half a value
// is never used, whether the peer stalls or closes.
void TestExchange::fixedReplyKeepsDefault_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("whole value") << Int32(-100) << false << -100;
    QTest::newRow("nothing then time-out") << QByteArray() << false << -1;
    QTest::newRow("half a value then time-out") << QByteArray("\x05\x00", 2) << false << -1;
    QTest::newRow("half a value then close") << QByteArray("\x05\x00", 2) << true << -1;
}

void TestExchange::fixedReplyKeepsDefault()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, closeAfter);
    QFETCH(qint32, expected);
    QList<ScriptedPeer::Step> script;
    // With an empty reply the peer sends nothing, and the read ends by time-out.
    if (!reply.isEmpty())
        script << ScriptedPeer::Send(reply);
    script << (closeAfter ? ScriptedPeer::Close() : ScriptedPeer::Stall());
    ScriptedPeer peer(script);
    auto channel = Connect(peer);
    QCOMPARE(ReceiveInt32(*channel, -1), expected);
}

// The marker must match exactly: "ok" for LowerOk and "OK" for UpperOk; the other case, mixed
// case, "o" followed by a zero byte and no reply at all are each refused.
void TestExchange::marker_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<AckKind>("expected");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ok where ok") << QByteArray("ok") << AckKind::LowerOk << true;
    QTest::newRow("OK where ok") << QByteArray("OK") << AckKind::LowerOk << false;
    QTest::newRow("OK where OK") << QByteArray("OK") << AckKind::UpperOk << true;
    QTest::newRow("ok where OK") << QByteArray("ok") << AckKind::UpperOk << false;
    QTest::newRow("Ok") << QByteArray("Ok") << AckKind::LowerOk << false;
    QTest::newRow("o and zero") << QByteArray("o\0", 2) << AckKind::LowerOk << false;
    QTest::newRow("nothing") << QByteArray() << AckKind::LowerOk << false;
}

void TestExchange::marker()
{
    QFETCH(QByteArray, reply);
    QFETCH(AckKind, expected);
    QFETCH(bool, accepted);
    ScriptedPeer peer({ScriptedPeer::Send(reply), ScriptedPeer::Stall()});
    auto channel = Connect(peer);
    QCOMPARE(ReceiveMarker(*channel, expected), accepted);
}

// Sites allow at most 300 and tanks at most 400; a count of 0, a negative count or one over the
// limit reads no records and sends no ack; sites acknowledge each record with "ok", tank
// statistics with "OK", roles not at all, and warnings have no limit.
void TestExchange::countedList_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<int>("recordsSent");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<QByteArray>("acks");

    // The peer sends records even when the count is refused; the client must leave them unread.
    QTest::newRow("sites, 2 records") << int(CmdDownloadSites) << 2 << 2 << 2 << QByteArray("okok");
    QTest::newRow("sites, 300 is the limit")
        << int(CmdDownloadSites) << 300 << 300 << 300 << QByteArray("ok").repeated(300);
    // One record is still sent after the refused count; the test later reads it itself to prove
    // the list left it unread.
    QTest::newRow("sites, 301 reads none") << int(CmdDownloadSites) << 301 << 1 << 0 << QByteArray();
    QTest::newRow("sites, 0 reads none") << int(CmdDownloadSites) << 0 << 1 << 0 << QByteArray();
    QTest::newRow("sites, negative reads none") << int(CmdDownloadSites) << -1 << 1 << 0 << QByteArray();
    QTest::newRow("tanks, 401 reads none") << int(CmdDownloadTanks) << 401 << 1 << 0 << QByteArray();
    QTest::newRow("tank statistics ack OK") << int(CmdTankStatistics) << 2 << 2 << 2 << QByteArray("OKOK");
    QTest::newRow("roles, no ack, no limit") << int(CmdQueryRoles) << 3 << 3 << 3 << QByteArray();
    QTest::newRow("warnings, no limit") << int(CmdQueryWarnings) << 450 << 450 << 450 << QByteArray("ok").repeated(450);
}

// Each record is replySize bytes: the first 4 hold its 1-based index in little-endian order, the
// rest are zero.
void TestExchange::countedList()
{
    QFETCH(int, code);
    QFETCH(qint32, count);
    QFETCH(int, recordsSent);
    QFETCH(int, delivered);
    QFETCH(QByteArray, acks);

    // FindCommand can return null for an unknown code, so this checks before replySize is read.
    const CommandInfo *command = FindCommand(code);
    QVERIFY(command);
    const int size = command->replySize;
    QByteArray records;
    for (int i = 0; i < recordsSent; ++i) {
        QByteArray r(size, '\0');
        qToLittleEndian<qint32>(i + 1, r.data());
        records += r;
    }
    ScriptedPeer peer(
        {ScriptedPeer::Send(Int32(count) + records), ScriptedPeer::Read(int(acks.size())), ScriptedPeer::Stall()});
    auto channel = Connect(peer);

    QList<qint32> firstInts;
    ListOutcome outcome;
    // The table's reply size picks the record type; if a size in the table changes, the default
    // branch fails the row instead of reading with the wrong type.
    switch (size) {
    case 176:
        outcome = ReceiveList<SiteRecord>(*channel, ListOptionsFor(*command),
                                          [&](const SiteRecord &r) { firstInts << r.dataId; });
        break;
    case 272:
        outcome = ReceiveList<STTankInfo>(*channel, ListOptionsFor(*command),
                                          [&](const STTankInfo &r) { firstInts << r.dataId; });
        break;
    case 88:
        outcome = ReceiveList<STStatisticsOfTank>(*channel, ListOptionsFor(*command), [&](const STStatisticsOfTank &r) {
            // This record's first field is text, so its first 4 bytes are read as an integer to
            // recover the index.
            firstInts << qFromLittleEndian<qint32>(r.siteName);
        });
        break;
    case 240:
        outcome = ReceiveList<STRoleManage>(*channel, ListOptionsFor(*command),
                                            [&](const STRoleManage &r) { firstInts << r.recordId; });
        break;
    case 80:
        outcome = ReceiveList<STWarnMessageServer>(*channel, ListOptionsFor(*command),
                                                   [&](const STWarnMessageServer &r) { firstInts << r.recordId; });
        break;
    default:
        QFAIL("no record type for this size");
    }
    // The announced count is reported even when it is refused.
    QCOMPARE(outcome.count, count);
    QCOMPARE(outcome.delivered, delivered);
    QCOMPARE(firstInts.size(), delivered);
    // Indices 1..delivered in order show that no record was skipped or read twice.
    for (int i = 0; i < firstInts.size(); ++i)
        QCOMPARE(firstInts.at(i), i + 1);
    QTRY_COMPARE(peer.Received(), acks);
    // Only refused rows that still had a record sent check that it is left unread.
    if (delivered == 0 && recordsSent > 0) {
        // Nothing was read past the count: the first record is still waiting.
        QByteArray next(size, '\0');
        QCOMPARE(channel->Receive(next.data(), size), size);
        QCOMPARE(qFromLittleEndian<qint32>(next.constData()), 1);
    }
    // After a short wait the acks are compared again, so a stray extra ack sent after the list
    // ended would show.
    QTest::qWait(20);
    QCOMPARE(peer.Received(), acks);
}

void TestExchange::missingRecord_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("stop") << true;
    QTest::newRow("go on") << false;
}

void TestExchange::missingRecord()
{
    // Three records announced, one and a half sent, then the peer stalls.
    QFETCH(bool, stop);
    // Three records are announced, but only id 7 arrives whole and id 8 only in its first 50
    // bytes; the peer then reads 2 bytes, room for one ack.
    ScriptedPeer peer({ScriptedPeer::Send(Int32(3) + SiteBytes(7) + SiteBytes(8).left(50)), ScriptedPeer::Read(2),
                       ScriptedPeer::Stall()});
    auto channel = Connect(peer);
    QList<qint32> ids;
    // Takes the sites command's options, with the stop-on-missing-record choice taken from the
    // row.
    ListOptions options = ListOptionsFor(*FindCommand(CmdDownloadSites), stop);
    QElapsedTimer clock;
    clock.start();
    const ListOutcome outcome =
        ReceiveList<SiteRecord>(*channel, options, [&](const SiteRecord &r) { ids << r.dataId; });
    // Going on ends too: after the time-out the channel is closed and nothing more can come.
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(outcome.count, 3);
    // Only the whole record reaches the callback; the half record is dropped in both modes.
    QCOMPARE(ids, QList<qint32>{7});
    QVERIFY(!channel->IsConnected());
    // Exactly one "ok": the whole record is acknowledged and the partial one is not.
    QTRY_COMPARE(peer.Received(), QByteArray("ok"));
}

void TestExchange::listByCommand_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<int>("recordsSent");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<QByteArray>("acks");

    // Only the command is named: record size, count limit and acknowledgement come from the table.
    QTest::newRow("sites") << int(CmdDownloadSites) << 3 << 3 << 3 << QByteArray("okokok");
    QTest::newRow("sites over the limit") << int(CmdDownloadSites) << 301 << 1 << 0 << QByteArray();
    QTest::newRow("GPS units") << int(CmdDownloadGps) << 2 << 2 << 2 << QByteArray("okok");
    QTest::newRow("GPS units over the limit") << int(CmdDownloadGps) << 401 << 1 << 0 << QByteArray();
    QTest::newRow("tank moves ack OK") << int(CmdQueryTankMoves) << 2 << 2 << 2 << QByteArray("OKOK");
    QTest::newRow("operations, no ack") << int(CmdQueryOperations) << 3 << 3 << 3 << QByteArray();
    QTest::newRow("year statistics, short record") << int(CmdYearStatistics) << 4 << 4 << 4 << QByteArray();
}

void TestExchange::listByCommand()
{
    QFETCH(int, code);
    QFETCH(qint32, count);
    QFETCH(int, recordsSent);
    QFETCH(int, delivered);
    QFETCH(QByteArray, acks);

    // The table size is used only to build the peer's bytes; ReceiveList<Cmd> takes its own record
    // type from the command.
    const int size = FindCommand(code)->replySize;
    QByteArray records;
    for (int i = 0; i < recordsSent; ++i) {
        QByteArray r(size, '\0');
        qToLittleEndian<qint32>(i + 1, r.data());
        records += r;
    }
    ScriptedPeer peer(
        {ScriptedPeer::Send(Int32(count) + records), ScriptedPeer::Read(int(acks.size())), ScriptedPeer::Stall()});
    auto channel = Connect(peer);

    // Each record's first 4 bytes: a reader that took another size would see other values.
    QList<qint32> firstInts;
    // The generic lambda works with every record type and reads its first 4 bytes, where the index
    // sits.
    const auto keep = [&](const auto &record) {
        firstInts << qFromLittleEndian<qint32>(reinterpret_cast<const char *>(&record));
    };
    ListOutcome outcome;
    switch (code) {
    case CmdDownloadSites:
        outcome = ReceiveList<CmdDownloadSites>(*channel, keep);
        break;
    case CmdDownloadGps:
        outcome = ReceiveList<CmdDownloadGps>(*channel, keep);
        break;
    case CmdQueryTankMoves:
        outcome = ReceiveList<CmdQueryTankMoves>(*channel, keep);
        break;
    case CmdQueryOperations:
        outcome = ReceiveList<CmdQueryOperations>(*channel, keep);
        break;
    case CmdYearStatistics:
        outcome = ReceiveList<CmdYearStatistics>(*channel, keep);
        break;
    default:
        QFAIL("no such row");
    }
    QCOMPARE(outcome.count, count);
    // outOfRange is set just when a positive count is refused, which in these rows is each
    // over-limit count.
    QCOMPARE(outcome.outOfRange, delivered == 0 && count > 0);
    QCOMPARE(outcome.delivered, delivered);
    QList<qint32> expected;
    for (int i = 1; i <= delivered; ++i)
        expected << i;
    QCOMPARE(firstInts, expected);
    QTRY_COMPARE(peer.Received(), acks);
    // The second comparison after a pause shows that no ack came after the list returned.
    QTest::qWait(20);
    QCOMPARE(peer.Received(), acks);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"

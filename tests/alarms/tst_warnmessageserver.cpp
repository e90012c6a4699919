/*
 * Tests TWarnMessageServer in two ways. One test runs a full report, read-back and delete round
 * against a started station server. The others use a ScriptedPeer that plays a fixed byte script,
 * so each request's exact bytes and the handling of each kind of answer can be pinned. The
 * ScriptedPeer tests construct the client with an explicit host and port. The station-server test
 * instead sets the global address with SetServerAddress and uses the default constructor.
 */
#include <QtTest>

#include "alarms/TWarnMessageServer.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "platform/Log.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

#include <cstring>

using namespace velktest;

namespace {
QByteArray Bytes(const void *p, int n)
{
    return QByteArray(static_cast<const char *>(p), n);
}
// Builds a zero-filled 10-byte field with the id copied to its front; the id must be at most 10
// bytes, since strlen bytes are copied with no bound.
QByteArray Id10(const char *id)
{
    QByteArray b(10, '\0');
    std::memcpy(b.data(), id, std::strlen(id));
    return b;
}
// Copies the record's raw memory, so the bytes follow the struct's packed layout, which
// reportBytes pins as the wire layout.
QByteArray RecordBytes(const STWarnMessageServer &r)
{
    return Bytes(&r, int(sizeof r));
}
} // namespace

class TestWarnMessageServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { velktest::IsolateSettings(); }

    // The history round against the reference server: report, read back, delete.
    void historyAgainstStationServer()
    {
        StationServerProcess server;
        QVERIFY2(server.start(QStringLiteral("empty")), qPrintable(server.serverLog()));
        QVERIFY(server.login() != 0);
        SetServerAddress(server.host(), server.protocolPort(), server.instrumentPort());

        // One hour back in day numbers (1/24 of a day), so the later ranges t0 ± 0.5 surely hold
        // both reports.
        const double t0 = NowDayNumber() - 1.0 / 24;
        TWarnMessageServer warn;
        QVERIFY(!warn.IsConnected()); // the first exchange connects
        QVERIFY(warn.ReportHandled(MakeWarnReport(QStringLiteral("860001"), QStringLiteral("一号砂浆罐"), 3,
                                                  QStringLiteral("缺料告警"), t0, 1, QStringLiteral("10001"))));
        QVERIFY(warn.IsConnected());
        QVERIFY(warn.ReportHandled(MakeWarnReport(QStringLiteral("860002"), QStringLiteral("B2"), 5,
                                                  QStringLiteral("欠费锁定"), t0 + 0.01, 2, QStringLiteral("10001"))));
        // another station's alarm is refused: this peer holds no login of it
        QVERIFY(!warn.ReportHandled(MakeWarnReport(QStringLiteral("860003"), QStringLiteral("C"), 3,
                                                   QStringLiteral("缺料告警"), t0, 1, QStringLiteral("10002"))));

        // The checks below expect the two rows in the order they were reported, the one at t0
        // first and the one at t0 + 0.01 second.
        const QList<STWarnMessageServer> rows = warn.QueryHistory(t0 - 0.5, t0 + 0.5, QStringLiteral("10001"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(GetText(rows[0].gpsId), QStringLiteral("860001"));
        QCOMPARE(GetText(rows[0].tankName), QStringLiteral("一号砂浆罐"));
        QCOMPARE(GetText(rows[0].kindText), QStringLiteral("缺料告警"));
        QCOMPARE(qint32(rows[0].kind), 3); // packed record: copies, no references
        QCOMPARE(qint32(rows[0].state), 1);
        QCOMPARE(double(rows[0].raisedAt), t0);
        QVERIFY(qint32(rows[0].recordId) != 0);
        QCOMPARE(GetText(rows[1].gpsId), QStringLiteral("860002"));
        QCOMPARE(qint32(rows[1].state), 2);

        // The lower bound t0 + 0.005 falls between the two reports, so only the second matches.
        // Deleting that range removes just it, and the full range then holds one row.
        QCOMPARE(warn.QueryHistory(t0 + 0.005, t0 + 0.5, QStringLiteral("10001")).size(), 1);
        QCOMPARE(warn.DeleteHistory(t0 + 0.005, t0 + 0.5, QStringLiteral("10001")), 1);
        QCOMPARE(warn.QueryHistory(t0 - 0.5, t0 + 0.5, QStringLiteral("10001")).size(), 1);
    }

    // The report record carries the alarm's fields in the wire layout.
    void reportBytes()
    {
        const STWarnMessageServer r = MakeWarnReport(QStringLiteral("1234567890"), QStringLiteral("砂浆罐"), 3,
                                                     QStringLiteral("缺料告警"), 45000.5, 2, QStringLiteral("10001"));
        // The report is 82 bytes: a 2-byte code plus an 80-byte record. The peer answers "ok" once
        // it has read them.
        ScriptedPeer peer({ScriptedPeer::Read(82), ScriptedPeer::Send("ok")});
        TWarnMessageServer warn(QStringLiteral("127.0.0.1"), peer.Port());
        QVERIFY(warn.ReportHandled(r));
        QVERIFY(peer.WaitFinished(1, 5000));
        // Text fields are GBK, zero-padded to 20 bytes each: the 6 bytes of the tank name plus 14
        // zeros, and the 8 bytes of the kind text plus 12. The sum is 2+4+10+20+4+20+8+4+10 = 82.
        QByteArray expected = Code(9831) + Int32(0) + QByteArray("1234567890") + ToGbk(QStringLiteral("砂浆罐")) +
                              QByteArray(14, '\0') + Int32(3) + ToGbk(QStringLiteral("缺料告警")) +
                              QByteArray(12, '\0') + Float64(45000.5) + Int32(2) + Id10("10001");
        QCOMPARE(peer.Received().toHex(), expected.toHex());
    }

    // Only the exact lower-case two bytes "ok" count as success. Any other answer, a close, or a
    // one-byte answer followed by a close gives false.
    void reportAnswers_data()
    {
        QTest::addColumn<QList<ScriptedPeer::Step>>("script");
        QTest::addColumn<bool>("result");
        QTest::newRow("ok") << QList<ScriptedPeer::Step>{ScriptedPeer::Read(82), ScriptedPeer::Send("ok")} << true;
        QTest::newRow("OK is not ok") << QList<ScriptedPeer::Step>{ScriptedPeer::Read(82), ScriptedPeer::Send("OK")}
                                      << false;
        QTest::newRow("no") << QList<ScriptedPeer::Step>{ScriptedPeer::Read(82), ScriptedPeer::Send("no")} << false;
        QTest::newRow("closed before the answer")
            << QList<ScriptedPeer::Step>{ScriptedPeer::Read(82), ScriptedPeer::Close()} << false;
        QTest::newRow("half an answer") << QList<ScriptedPeer::Step>{ScriptedPeer::Read(82), ScriptedPeer::Send("o"),
                                                                     ScriptedPeer::Close()}
                                        << false;
    }
    void reportAnswers()
    {
        QFETCH(QList<ScriptedPeer::Step>, script);
        QFETCH(bool, result);
        ScriptedPeer peer(script);
        TWarnMessageServer warn(QStringLiteral("127.0.0.1"), peer.Port());
        // An all-zero record is enough, since only the handling of the answer is under test.
        QCOMPARE(warn.ReportHandled(STWarnMessageServer{}), result);
    }

    // Every record is acknowledged; a list that breaks off keeps what arrived.
    void historyList()
    {
        // The reply is an Int32 count (3) followed by records, and the client must send "ok" after
        // each whole record. The third record is cut to 30 bytes and then the connection closes,
        // so only the two whole records come back.
        STWarnMessageServer a{}, b{};
        a.recordId = 7;
        SetText(a.gpsId, QStringLiteral("11"));
        b.recordId = 8;
        SetText(b.gpsId, QStringLiteral("22"));
        // The query request is 28 bytes: the 2-byte code, the 10-byte station id, then the begin
        // and end day numbers.
        const QByteArray request = Code(9832) + Id10("10001") + Float64(45000.0) + Float64(45001.0);
        ScriptedPeer peer({ScriptedPeer::Expect(request), ScriptedPeer::Send(Int32(3) + RecordBytes(a)),
                           ScriptedPeer::Expect("ok"), ScriptedPeer::Send(RecordBytes(b)), ScriptedPeer::Expect("ok"),
                           ScriptedPeer::Send(RecordBytes(a).left(30)), ScriptedPeer::Close()});
        TWarnMessageServer warn(QStringLiteral("127.0.0.1"), peer.Port());
        const QList<STWarnMessageServer> rows = warn.QueryHistory(45000.0, 45001.0, QStringLiteral("10001"));
        QVERIFY(peer.WaitFinished(1, 5000));
        // An empty failure list means every Expect step matched the bytes the client sent.
        QCOMPARE(peer.Failures(), QStringList{});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(qint32(rows[0].recordId), 7);
        QCOMPARE(qint32(rows[1].recordId), 8);
    }

    // More rows than the cap: the first HistoryRowCap are read and acknowledged, a log line says so, and
    // the connection closes since the rest of the reply is left unread.
    void historyCapped()
    {
        QStringList lines;
        QObject receiver;
        SetLogSink(&receiver, [&lines](const QString &line, int) { lines << line; });
        SetLogEnabled(true);
        // The peer announces cap + 5 rows but sends only cap. The trailing Read(1) can end only by
        // the client closing, since the total received must stay at 28 + 2*cap bytes.
        const int cap = TWarnMessageServer::HistoryRowCap;
        STWarnMessageServer r{};
        r.kind = 3;
        QByteArray records;
        // 80 bytes per record, as the report layout shows.
        records.reserve(qsizetype(cap) * 80);
        for (int i = 0; i < cap; ++i) {
            r.recordId = i + 1;
            records += RecordBytes(r);
        }
        ScriptedPeer peer({ScriptedPeer::Read(2 + 10 + 16), ScriptedPeer::Send(Int32(cap + 5) + records),
                           ScriptedPeer::Read(2 * cap), ScriptedPeer::Read(1)});
        TWarnMessageServer warn(QStringLiteral("127.0.0.1"), peer.Port());
        TWarnHistoryOutcome outcome;
        const QList<STWarnMessageServer> rows = warn.QueryHistory(45000.0, 45001.0, QStringLiteral("10001"), &outcome);
        QCOMPARE(rows.size(), cap);
        QCOMPARE(qint32(rows.last().recordId), cap);
        QCOMPARE(outcome.announced, cap + 5);
        QVERIFY(outcome.capped);
        QVERIFY(!outcome.complete);
        QVERIFY(!warn.IsConnected());
        QVERIFY(peer.WaitFinished(1, 5000)); // every acknowledgement came, then the close
        QCOMPARE(peer.Received().size(), qsizetype(2 + 10 + 16 + 2 * cap));
        // Polled rather than checked once, in case the log line reaches the sink after the call
        // returns.
        QTRY_VERIFY(!lines.filter(QStringLiteral("超过上限10000条")).isEmpty());
        // The sink captures the local list by reference, so it is detached before that list goes
        // out of scope, and logging is switched back off.
        SetLogSink(nullptr, {});
        SetLogEnabled(false);

        // A whole list under the cap is complete.
        ScriptedPeer small(
            {ScriptedPeer::Read(28), ScriptedPeer::Send(Int32(1) + RecordBytes(r)), ScriptedPeer::Read(2)});
        // A new client is needed, since each client is tied to the port it was built with.
        TWarnMessageServer again(QStringLiteral("127.0.0.1"), small.Port());
        QCOMPARE(again.QueryHistory(45000.0, 45001.0, QStringLiteral("10001"), &outcome).size(), 1);
        QVERIFY(outcome.complete);
        QVERIFY(!outcome.capped);
    }

    void deleteRequest()
    {
        // The delete request has the query's layout under code 9833. The client returns the Int32
        // answer as the deleted count.
        const QByteArray request = Code(9833) + Id10("10001") + Float64(45000.25) + Float64(45000.75);
        ScriptedPeer peer({ScriptedPeer::Expect(request), ScriptedPeer::Send(Int32(4))});
        TWarnMessageServer warn(QStringLiteral("127.0.0.1"), peer.Port());
        QCOMPARE(warn.DeleteHistory(45000.25, 45000.75, QStringLiteral("10001")), 4);
        QCOMPARE(peer.Failures(), QStringList{});
    }

    // Nobody listening: every call gives its default result at once.
    void noServer()
    {
        // No one listens on UnusedPort, so each call fails to connect and returns false, an empty
        // list or 0.
        TWarnMessageServer warn(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        QVERIFY(!warn.IsConnected());
        QVERIFY(!warn.ReportHandled(STWarnMessageServer{}));
        QVERIFY(warn.QueryHistory(0, 1, QStringLiteral("10001")).isEmpty());
        QCOMPARE(warn.DeleteHistory(0, 1, QStringLiteral("10001")), 0);
    }
};

QTEST_GUILESS_MAIN(TestWarnMessageServer)
#include "tst_warnmessageserver.moc"

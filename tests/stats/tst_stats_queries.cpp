// The statistics and weight-curve exchanges against scripted peers: request bytes, reply handling,
// shortened and oversized replies.
#include <QtTest>

#include "net/ServerAddress.h"
#include "session/Session.h"
#include "stats/TGetWeightCurveFromServer.h"
#include "stats/TStatisticsSocketServer.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

using namespace velktest;

namespace {
// Builds a site record from a UTF-8 literal; value-initialisation leaves every other field zero
// when the peer sends it.
STStatisticsOfConstruction Site(const char *name, qint32 fill, qint32 discharge, qint32 remaining)
{
    STStatisticsOfConstruction r{};
    SetText(r.siteName, QString::fromUtf8(name));
    r.fill = fill;
    r.discharge = discharge;
    r.remaining = remaining;
    return r;
}

// Only the site name, tank number and fill are set; the rest stay zero.
STStatisticsOfTank Tank(const char *site, const char *tank, qint32 fill)
{
    STStatisticsOfTank r{};
    SetText(r.siteName, QString::fromUtf8(site));
    SetText(r.tankNumber, QString::fromUtf8(tank));
    r.fill = fill;
    return r;
}

// Concatenates the samples' bytes in order, as the reply carries them after its count. Each sample
// takes 12 bytes, as the 4096-record row assumes, so three samples make 36.
QByteArray Samples(const std::vector<std::pair<qint32, double>> &samples)
{
    QByteArray out;
    for (const auto &[v, t] : samples) {
        STWeightSample s{v, t};
        out += Bytes(s);
    }
    return out;
}
} // namespace

class TestStatsQueries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        velktest::IsolateSettings();
        // Every request below carries this station id as text.
        LoginInfo().StationId = QStringLiteral("10086");
    }

    void siteStatistics()
    {
        const double start = 45400.0, end = 45401.75;
        const auto a = Site("东城工地", 1500, -2000, -300);
        const auto b = Site("西城", 1, -1, 0);
        // Request: command code, station id, then start and end as doubles. Reply: a count of 2
        // and two records. Stall keeps the socket open, so the client cannot rely on a close to
        // end the reply.
        ScriptedPeer peer({ScriptedPeer::Expect(Code(9844) + "10086" + Bytes(start) + Bytes(end)),
                           ScriptedPeer::Send(Bytes(qint32(2)) + Bytes(a) + Bytes(b)), ScriptedPeer::Stall()});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        TStatisticsSocketServer server;
        // The statistics channel's time-out is 80000 ms.
        QCOMPARE(server.Channel().TimeoutMs, 80000);
        const auto rows = server.QuerySiteStatistics(start, end);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(GetText(rows[0].siteName), QStringLiteral("东城工地"));
        QCOMPARE(rows[0].discharge, -2000);
        QCOMPARE(rows[1].fill, 1);
        QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(u'\n')));
    }

    // Views of one window share the connection: the second object neither reconnects nor resets it.
    void sharedConnectionAndYears()
    {
        STStatisticsOfYear y{};
        SetText(y.year, QStringLiteral("2024"));
        y.fill = 1999;
        y.discharge = -2500;
        // The year request sends the two years as int32 after the id, while the month request puts
        // the day number before the id.
        ScriptedPeer peer({ScriptedPeer::Expect(Code(9845) + "10086" + Bytes(qint32(2019)) + Bytes(qint32(2026))),
                           ScriptedPeer::Send(Bytes(qint32(1)) + Bytes(y)),
                           ScriptedPeer::Expect(Code(9830) + Bytes(45000.5) + "10086"),
                           ScriptedPeer::Send(QByteArray(100, '\x01')), ScriptedPeer::Stall()});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        auto first = std::make_unique<TStatisticsSocketServer>();
        // Built on the first object's socket, so both objects share one connection.
        TStatisticsSocketServer second(first->Socket());
        const auto years = first->QueryYearStatistics(2019, 2026);
        QCOMPARE(years.size(), size_t(1));
        QCOMPARE(years[0].fill, 1999);
        const STStatisticsOfMonth month = second.QueryMonthStatistics(45000.5);
        // Every byte of the 100-byte month reply is 0x01, so each int32 field taken from it reads
        // 0x01010101, from fill[0] through remaining.
        QCOMPARE(month.fill[0], 0x01010101);
        QCOMPARE(month.remaining, 0x01010101);
        // A single accepted connection shows that the second object neither reconnected nor opened
        // its own.
        QCOMPARE(peer.Accepted(), 1);
        QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(u'\n')));
    }

    // 9846: "OK" after every record, also after one that did not come; the count is kept.
    void tankStatisticsAcknowledged()
    {
        const auto site = Tank("南区", "", 0);
        const auto tank = Tank("", "1号罐", 1500);
        // The peer alternates records and the client's OK. After the 40-byte piece it closes
        // instead of waiting for a third OK.
        ScriptedPeer peer({ScriptedPeer::Expect(Code(9846) + "10086" + Bytes(1.0) + Bytes(2.0)),
                           ScriptedPeer::Send(Bytes(qint32(3)) + Bytes(site)), ScriptedPeer::Expect("OK"),
                           ScriptedPeer::Send(Bytes(tank)), ScriptedPeer::Expect("OK"),
                           ScriptedPeer::Send(Bytes(tank).left(40)), ScriptedPeer::Close()});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        TStatisticsSocketServer server;
        const auto rows = server.QueryTankStatistics(1.0, 2.0);
        QCOMPARE(rows.size(), size_t(2)); // the half record is left out
        QCOMPARE(GetText(rows[1].tankNumber), QStringLiteral("1号罐"));
        // The announced count, 3, is kept even though only two records were read.
        QCOMPARE(server.TankRecordCount(), 3);
        QVERIFY(peer.WaitFinished(1, 5000));
        QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(u'\n')));
    }

    void dayStatistics_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint32>("fill3");
        QTest::addColumn<qint32>("remaining");
        STStatisticsOfDay d{};
        d.fill[3] = 18000;
        d.discharge[4] = -2500;
        d.remaining = 777;
        QTest::newRow("whole record") << Bytes(d) << 18000 << 777;
        // 150 bytes fall short of a day record; the client then returns an all-zero record, not
        // the part it got.
        QTest::newRow("short record: all zero") << Bytes(d).left(150) << 0 << 0;
    }
    void dayStatistics()
    {
        QFETCH(QByteArray, reply);
        // The day request sends the id as a fixed 10-byte field, five characters and five zero
        // bytes, unlike the other requests.
        char id[10] = "10086";
        ScriptedPeer peer({ScriptedPeer::Expect(Code(9829) + Bytes(45123.25) + QByteArray(id, 10)),
                           ScriptedPeer::Send(reply), ScriptedPeer::Close()});
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        TStatisticsSocketServer server;
        const STStatisticsOfDay day = server.QueryDayStatistics(45123.25);
        QTEST(day.fill[3], "fill3");
        QTEST(day.remaining, "remaining");
        QVERIFY(peer.WaitFinished(1, 5000));
        QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(u'\n')));
    }

    void noServer()
    {
        // An unused port makes every connection fail; each query then yields its empty or zero
        // result.
        SetServerAddress(QStringLiteral("127.0.0.1"), ScriptedPeer::UnusedPort());
        TStatisticsSocketServer server;
        QVERIFY(server.QuerySiteStatistics(1, 2).empty());
        QVERIFY(server.QueryTankStatistics(1, 2).empty());
        const STStatisticsOfMonth m = server.QueryMonthStatistics(1);
        QCOMPARE(m.fill[11], 0);
        TGetWeightCurveFromServer curve;
        // The curve query reports 0 samples when it cannot connect.
        QCOMPARE(curve.QueryChangeCurve(172, 1, 2, QStringLiteral("10086"), QStringLiteral("20001")), 0);
    }

    void curveReplies_data()
    {
        QTest::addColumn<qint16>("command");
        QTest::addColumn<QList<ScriptedPeer::Step>>("reply");
        QTest::addColumn<qint32>("result");
        QTest::addColumn<bool>("connectedAfter");
        // Three samples of 12 bytes each: 36 bytes after the count.
        const QByteArray three = Samples({{1500, 45000.25}, {-800, 45000.5}, {20, 45000.75}});
        QTest::newRow("changes, three samples")
            << qint16(9836) << QList<ScriptedPeer::Step>{ScriptedPeer::Send(Bytes(qint32(3)) + three)} << 3 << true;
        // The reply arrives in pieces; the records are read until complete.
        QTest::newRow("real-time, split reply")
            << qint16(9838)
            << QList<ScriptedPeer::Step>{ScriptedPeer::Send(Bytes(qint32(3)) + three.left(5)), ScriptedPeer::Sleep(200),
                                         ScriptedPeer::SendSlowly(three.mid(5), 5)}
            << 3 << true;
        QTest::newRow("count 0") << qint16(9836) << QList<ScriptedPeer::Step>{ScriptedPeer::Send(Bytes(qint32(0)))} << 0
                                 << true;
        // A negative count is returned unchanged, and the connection stays open.
        QTest::newRow("negative count returned as is")
            << qint16(9836) << QList<ScriptedPeer::Step>{ScriptedPeer::Send(Bytes(qint32(-2)))} << -2 << true;
        // Only two of the four count bytes arrive before the close: result 0, disconnected.
        QTest::newRow("short count") << qint16(9836)
                                     << QList<ScriptedPeer::Step>{ScriptedPeer::Send("\x03\x00"), ScriptedPeer::Close()}
                                     << 0 << false;
        // 30 of the 36 record bytes arrive before the close: result 0, disconnected.
        QTest::newRow("records cut short")
            << qint16(9836)
            << QList<ScriptedPeer::Step>{ScriptedPeer::Send(Bytes(qint32(3)) + three.left(30)), ScriptedPeer::Close()}
            << 0 << false;
        // More than the buffer holds: refused, and the rest of the reply cannot be framed any more.
        QTest::newRow("count above 4096")
            << qint16(9836) << QList<ScriptedPeer::Step>{ScriptedPeer::Send(Bytes(qint32(4097)) + three)} << 0 << false;
        // The largest accepted count: 4096 * 12 = 49152 zero bytes follow it.
        QTest::newRow("count of exactly 4096")
            << qint16(9838)
            << QList<ScriptedPeer::Step>{ScriptedPeer::Send(Bytes(qint32(4096)) + QByteArray(4096 * 12, '\0'))} << 4096
            << true;
    }
    void curveReplies()
    {
        QFETCH(qint16, command);
        QFETCH(QList<ScriptedPeer::Step>, reply);
        QFETCH(qint32, result);
        // Every curve request is the command, the capacity 172 as int32, start and end doubles,
        // then the station id and the tank id.
        QList<ScriptedPeer::Step> script{ScriptedPeer::Expect(Code(command) + Bytes(qint32(172)) + Bytes(45000.0) +
                                                              Bytes(45000.99999) + "10086" + "20001")};
        script << reply << ScriptedPeer::Stall();
        ScriptedPeer peer(script);
        SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
        TGetWeightCurveFromServer curve;
        // Curve exchanges time out after 15000 ms, shorter than the statistics channel's 80000.
        QCOMPARE(curve.Channel().TimeoutMs, 15000);
        const qint32 got =
            command == 9836
                ? curve.QueryChangeCurve(172, 45000.0, 45000.99999, QStringLiteral("10086"), QStringLiteral("20001"))
                : curve.QueryRealtimeCurve(172, 45000.0, 45000.99999, QStringLiteral("10086"), QStringLiteral("20001"));
        QCOMPARE(got, result);
        // The connection state tells the outcomes apart: after a short or oversized reply the
        // channel is closed, otherwise it stays open.
        QTEST(curve.Channel().IsConnected(), "connectedAfter");
        // Only the three-sample rows leave known sample values to check.
        if (result == 3) {
            QCOMPARE(curve.Samples()[0].value, 1500);
            QCOMPARE(curve.Samples()[1].value, -800);
            const double lastTime = curve.Samples()[2].time; // packed field: copy first
            QCOMPARE(lastTime, 45000.75);
        }
        QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestStatsQueries)
#include "tst_stats_queries.moc"

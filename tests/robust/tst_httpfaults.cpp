// Bad web replies for the three places the client fetches over HTTP (version check, coordinate
// conversion, address lookup): each one fails cleanly within its time-outs, keeps what it held, reads no
// more than its cap and leaves no connection behind; and the main window keeps running its timers while a
// version check hangs on a silent server.
#include "app/ui/TfrmMain.h"
#include "map/TBDCoord.h"
#include "platform/HttpFetch.h"
#include "robust/RobustSupport.h"
#include "support/FakeHttpPeer.h"
#include "support/TestSupport.h"
#include "update/TUpdateSoftware.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace robust;

namespace {
constexpr int TimeoutMs = 500; // per wait; the whole transfer is capped at three times this
constexpr qint64 TenMegabytes = 10 * 1024 * 1024;

enum Client { Version, Convert, Address };

QByteArray GoodBody(Client client)
{
    switch (client) {
    case Version:
        return R"({"AppVer":"9.5","AppUrl":"http://127.0.0.1/download/VelkClient.exe","AppDescript":"(1)x",)"
               R"("UpdateTime":"2021-01-02T03:04:05"})";
    case Convert:
        return R"({"status":0,"result":[{"x":121.5,"y":29.8}]})";
    case Address:
        return R"(renderReverse&&renderReverse({"status":0,"result":{"formatted_address":"A","business":"",)"
               R"("sematic_description":"D","cityCode":1}}))";
    }
    return {};
}

enum Fault {
    Good,
    Status500,
    NotFoundHtml,
    HtmlInsteadOfJson,
    CutShortAndClosed,
    TruncatedJson,
    HugeDeclared,
    HugeUndeclared,
    SilentFromStart,
    SilentMidBody,
    Trickle
};

FakeHttpPeer::Reply ReplyFor(Fault fault, Client client)
{
    const QByteArray body = GoodBody(client);
    const QByteArray html = "<html><body><h1>系统维护中</h1></body></html>";
    FakeHttpPeer::Reply r;
    switch (fault) {
    case Good:
        r.bytes = FakeHttpPeer::Head(200, "application/json", body.size()) + body;
        break;
    case Status500:
        r.bytes = FakeHttpPeer::Head(500, "application/json", body.size()) + body;
        break;
    case NotFoundHtml:
        r.bytes = FakeHttpPeer::Head(404, "text/html", html.size()) + html;
        break;
    case HtmlInsteadOfJson:
        r.bytes = FakeHttpPeer::Head(200, "text/html", html.size()) + html;
        break;
    case CutShortAndClosed:
        r.bytes = FakeHttpPeer::Head(200, "application/json", body.size()) + body.left(body.size() / 2);
        break;
    case TruncatedJson:
        r.bytes = FakeHttpPeer::Head(200, "application/json", body.size() / 2) + body.left(body.size() / 2);
        break;
    case HugeDeclared:
        r.bytes = FakeHttpPeer::Head(200, "application/json", TenMegabytes) + "{\"AppVer\":\"";
        r.fillBytes = TenMegabytes;
        break;
    case HugeUndeclared:
        r.bytes = FakeHttpPeer::Head(200, "application/json", -1) + "{\"AppVer\":\"";
        r.fillBytes = TenMegabytes;
        break;
    case SilentFromStart:
        r.hold = true;
        break;
    case SilentMidBody:
        r.bytes = FakeHttpPeer::Head(200, "application/json", 1000) + body.left(10);
        r.hold = true;
        break;
    case Trickle: // never quiet for a whole wait, so only the cap on the whole transfer ends it
        r.bytes = FakeHttpPeer::Head(200, "application/json", 50000) + "{";
        r.trickleMs = TimeoutMs / 5;
        break;
    }
    return r;
}

struct Outcome
{
    bool good = false; // the client took the reply as good
    // After a failure the client still holds what it held before (the version texts, the positions it
    // had converted) and took nothing from the bad reply (no position, no address).
    bool kept = false;
};

Outcome RunClient(Client client, quint16 port)
{
    switch (client) {
    case Version: {
        TUpdateSoftware update(QStringLiteral("127.0.0.1"), port);
        update.SetTimeoutMs(TimeoutMs);
        update.SetReply(R"({"AppVer":"1.0","AppUrl":"u","AppDescript":"d","UpdateTime":"2020-01-01"})");
        if (!update.ParseVersionInfo())
            return {false, false};
        const auto versions = update.QueryVersions();
        if (!versions)
            return {false, update.AppVer() == QStringLiteral("1.0") &&
                               update.UpdateTime() == QStringLiteral("2020-01-01 00:00:00")};
        return {versions->second == 9500 && update.AppVer() == QStringLiteral("9.5"), true};
    }
    case Convert: {
        TBDCoord coord(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("K"));
        coord.SetTimeoutMs(TimeoutMs);
        // A position converted earlier, by a fetch that does not touch the peer.
        const STCoord earlier{QStringLiteral("120.654321"), QStringLiteral("30.654321")};
        coord.SetFetcher([](const QString &, bool *ok) {
            *ok = true;
            return QByteArray(R"({"status":0,"result":[{"x":120.5,"y":30.5}]})");
        });
        coord.AddPending(earlier);
        coord.ConvertPending();
        coord.SetFetcher({});
        coord.ClearLists();
        const STCoord raw{QStringLiteral("121.123456"), QStringLiteral("29.123456")};
        coord.AddPending(raw);
        coord.ConvertPending();
        const bool good = coord.IsCached(raw) && coord.Lookup(raw).Lng == QStringLiteral("121.500000");
        const bool kept = coord.Lookup(earlier).Lng == QStringLiteral("120.500000") &&
                          coord.Lookup(earlier).Lat == QStringLiteral("30.500000") && (good || !coord.IsCached(raw));
        return {good, kept};
    }
    case Address: {
        TBDCoord coord(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("K"));
        coord.SetTimeoutMs(TimeoutMs);
        const QString address = coord.LookupAddress({QStringLiteral("121.5"), QStringLiteral("29.8")});
        const bool good = address == QStringLiteral("A(D)");
        // The address of the last lookup is all it holds: after a failure, none rather than a piece.
        return {good, good || (address.isEmpty() && coord.LastAddress().isEmpty())};
    }
    }
    return {};
}
} // namespace

class TestHttpFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { velktest::IsolateSettings(); }
    void badReplies_data();
    void badReplies();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void mainWindowKeepsRunningDuringVersionCheck();
};

void TestHttpFaults::badReplies_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("fault");
    const QList<QPair<const char *, Client>> clients = {
        {"version", Version}, {"convert", Convert}, {"address", Address}};
    const QList<QPair<const char *, Fault>> faults = {
        {"good reply", Good},
        {"500 with a good body", Status500},
        {"404 page", NotFoundHtml},
        {"HTML instead of JSON", HtmlInsteadOfJson},
        {"cut short and closed", CutShortAndClosed},
        {"truncated JSON of its declared length", TruncatedJson},
        {"10 MB declared", HugeDeclared},
        {"10 MB without a length", HugeUndeclared},
        {"silent from the start", SilentFromStart},
        {"silent mid-body", SilentMidBody},
        {"trickle", Trickle},
    };
    for (const auto &[clientName, client] : clients)
        for (const auto &[faultName, fault] : faults)
            QTest::addRow("%s: %s", clientName, faultName) << int(client) << int(fault);
}

void TestHttpFaults::badReplies()
{
    QFETCH(int, client);
    QFETCH(int, fault);
    const int filesBefore = OpenFileCount();
    {
        FakeHttpPeer peer;
        QVERIFY(peer.Port() != 0);
        peer.SetReply(ReplyFor(Fault(fault), Client(client)));
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = RunClient(Client(client), peer.Port());
        QCOMPARE(outcome.good, fault == Good);
        QVERIFY(outcome.kept);
        // Bounded by the time-outs (the whole transfer at most 3 x 500 ms), with room for a loaded machine.
        QVERIFY2(clock.elapsed() < 3 * TimeoutMs + 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(peer.Requests() >= 1);
        // The client let go of the connection, so a held or trickling peer sees it close.
        QTRY_COMPARE(peer.Live(), 0);
    }
    QCOMPARE(OpenFileCount(), filesBefore);
}

void TestHttpFaults::failureSaysWhy_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("500") << int(Status500) << QStringLiteral("HTTP状态500");
    QTest::newRow("404") << int(NotFoundHtml) << QStringLiteral("HTTP状态404");
    QTest::newRow("declared too large") << int(HugeDeclared) << QStringLiteral("应答过大:10485760字节");
    QTest::newRow("too large") << int(HugeUndeclared) << QStringLiteral("应答超过65536字节");
    QTest::newRow("silent") << int(SilentFromStart) << QStringLiteral("传输超时");
    QTest::newRow("trickle") << int(Trickle) << QStringLiteral("传输超时");
    QTest::newRow("cut short") << int(CutShortAndClosed) << QStringLiteral("网络错误:");
    QTest::newRow("refused") << -1 << QStringLiteral("网络错误:ConnectionRefusedError");
}

void TestHttpFaults::failureSaysWhy()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    FakeHttpPeer peer;
    if (fault >= 0)
        peer.SetReply(ReplyFor(Fault(fault), Version));
    HttpFetchOptions options;
    options.timeoutMs = TimeoutMs;
    // Map-service addresses carry the access key; a reason goes to the log and must not repeat it.
    const HttpFetchResult result =
        HttpFetch(QStringLiteral("http://127.0.0.1:%1/v?ak=Secret4711").arg(fault >= 0 ? peer.Port() : 1), options);
    QVERIFY(!result.ok);
    QVERIFY(result.body.isEmpty());
    QVERIFY2(result.error.startsWith(reason), qPrintable(result.error));
    QVERIFY(!result.error.contains(QStringLiteral("Secret4711")));

    // Only web addresses are fetched.
    const HttpFetchResult file = HttpFetch(QStringLiteral("file:///etc/passwd?ak=Secret4711"), options);
    QVERIFY(!file.ok);
    QVERIFY(file.body.isEmpty());
    QVERIFY(!file.error.contains(QStringLiteral("Secret4711")));
}

void TestHttpFaults::mainWindowKeepsRunningDuringVersionCheck()
{
    FakeHttpPeer peer;
    peer.SetReply(ReplyFor(SilentFromStart, Version));
    TMainWindowOptions options;
    options.WebMap = false;
    options.Alarms.CachePath = velktest::IsolateSettings() + QStringLiteral("/velk.cache");
    TfrmMain main(options);
    auto update = std::make_shared<TUpdateSoftware>(QStringLiteral("127.0.0.1"), peer.Port());
    update->SetTimeoutMs(3000);
    main.SetVersionQuery([update] { return update->QueryVersions(); });
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTest::qWait(200); // first paints done before measuring

    // A 5 ms timer on the GUI thread: a check that blocked the thread would leave a gap of its time-out.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = qMax(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(5);
    main.DailyVersionCheck();
    QVERIFY(main.VersionCheckRunning());
    QTRY_VERIFY_WITH_TIMEOUT(peer.Requests() == 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!main.VersionCheckRunning(), 15000);
    // A blocked thread would show a gap of the whole 3 s time-out; a loaded machine may pause it briefly.
    QVERIFY2(longestGap < 1500, qPrintable(QString::number(longestGap)));
    QCOMPARE(update->AppVer(), QString()); // nothing was read, nothing was invented
}

QTEST_MAIN(TestHttpFaults)
#include "tst_httpfaults.moc"

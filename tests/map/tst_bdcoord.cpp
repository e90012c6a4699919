/*
 * Tests TBDCoord's position conversion, its cache and its address lookup against loopback HTTP
 * peers, so no real map service is needed. FakeMapService records every request URL and answers
 * through a handler that each test supplies. ShiftReply builds a conversion reply that adds 1 to
 * each coordinate, so every result can be traced back to its input. Raw(i) makes distinct inputs.
 * Most tests follow the same order: AddPending for each position, ConvertPending to send the
 * batches, then Lookup or IsCached, with ClearLists before the next cycle. The checks read the
 * fake's request record right after ConvertPending or LookupAddress returns, on the same thread,
 * so they rely on those calls serving the whole exchange before they return.
 */
#include "map/MapServiceUrl.h"
#include "map/TBDCoord.h"
#include "support/FakeHttpPeer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <functional>

namespace {
// Loopback web peer standing in for the map service; answers each GET with whatever the test says.
class FakeMapService : public QObject
{
public:
    using Handler = std::function<QByteArray(const QUrl &url, int *status)>;
    // Listens on a free loopback port; port 0 lets the system pick one, and host() reports it.
    // Each accepted socket is read by onRead and deleted once it disconnects.
    explicit FakeMapService(Handler handler) : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // The loop drains every queued connection, because several can be waiting when the
            // signal fires once.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    // Each parsed request URL, in the order they arrived. When stall is true, requests are
    // buffered but never answered, so the client can only end on its own time-out.
    QList<QUrl> requests;
    bool stall = false;

private:
    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n") || stall)
            return;
        const QByteArray path = buffer.split(' ').value(1);
        const QUrl url(QStringLiteral("http://x") + QString::fromLatin1(path));
        requests.append(url);
        int status = 200;
        const QByteArray body = m_handler(url, &status);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    Handler m_handler;
    QTcpServer m_server;
    // Bytes received so far for each socket, because one request can arrive over several reads.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

QStringList CoordsOf(const QUrl &url)
{
    // One entry for each position, of the form "first,second", split on ';'. ShiftReply reads the
    // first number as the longitude.
    return QUrlQuery(url).queryItemValue(QStringLiteral("coords")).split(QLatin1Char(';'));
}

// A reply that shifts every position by +1/+1, dropping `drop` pairs at the end.
QByteArray ShiftReply(const QUrl &url, int drop = 0)
{
    // Each value is written with six decimals. For example, Raw(1) = ("110.1123", "22.01") comes
    // back as {"x":111.112300,"y":23.010000}.
    QByteArray json = "{\"status\":0,\"result\":[";
    const QStringList coords = CoordsOf(url);
    // drop leaves out the last pairs. With three positions and drop 1, the reply holds only two
    // pairs.
    for (qsizetype i = 0; i < coords.size() - drop; ++i) {
        const QStringList p = coords.at(i).split(QLatin1Char(','));
        json += (i ? "," : "") + QStringLiteral("{\"x\":%1,\"y\":%2}")
                                     .arg(p.at(0).toDouble() + 1, 0, 'f', 6)
                                     .arg(p.at(1).toDouble() + 1, 0, 'f', 6)
                                     .toUtf8();
    }
    return json + "]}";
}

// The tens and units digits of i go into the longitude and the hundreds digit into the latitude.
// For example, Raw(57) = ("115.7123", "22.01") and Raw(120) = ("112.0123", "22.11"). Every i from
// 0 to 999 gives a different pair.
STCoord Raw(int i)
{
    // Distinct cache keys: the 6th character of the longitude varies, then the latitude.
    return {QStringLiteral("11%1.%2").arg(i / 10 % 10).arg(i % 10) + QStringLiteral("123"),
            QStringLiteral("22.%1").arg(i / 100) + QStringLiteral("1")};
}
} // namespace

class TestBDCoord : public QObject
{
    Q_OBJECT
private slots:
    void batches_data();
    void batches();
    void keySharing();
    void mismatchedReplyStoresNothing_data();
    void mismatchedReplyStoresNothing();
    void failedBatchDoesNotStopOthers();
    void replyLimits();
    void address_data();
    void address();
    void cancelledLookupEndsAtOnce_data();
    void cancelledLookupEndsAtOnce();
    void keyStaysInItsParameter_data();
    void keyStaysInItsParameter();
};

// A batch holds at most 50 positions, so 51 splits into 50 and 1, and 120 into 50, 50 and 20. With
// no positions, no request is sent at all.
void TestBDCoord::batches_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("none") << 0 << QList<int>{};
    QTest::newRow("50") << 50 << QList<int>{50};
    QTest::newRow("51") << 51 << QList<int>{50, 1};
    QTest::newRow("120") << 120 << QList<int>{50, 50, 20};
}

void TestBDCoord::batches()
{
    QFETCH(int, count);
    QFETCH(QList<int>, sizes);
    FakeMapService service([](const QUrl &url, int *) { return ShiftReply(url); });
    TBDCoord coord(service.host(), QStringLiteral("KEY32"));
    for (int i = 0; i < count; ++i)
        coord.AddPending(Raw(i));
    coord.ConvertPending();

    QList<int> seen;
    // Every request must use the conversion path, the from value 1, the to value 5 and the
    // configured key in ak.
    for (const QUrl &url : std::as_const(service.requests)) {
        seen.append(int(CoordsOf(url).size()));
        QCOMPARE(url.path(), QStringLiteral("/geoconv/v1/"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("from")), QStringLiteral("1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("to")), QStringLiteral("5"));
        QCOMPARE(query.queryItemValue(QStringLiteral("ak")), QStringLiteral("KEY32"));
    }
    QCOMPARE(seen, sizes);
    // Every position landed under its own key with its own result.
    for (int i = 0; i < count; ++i) {
        const STCoord mapped = coord.Lookup(Raw(i));
        QCOMPARE(mapped.Lng.toDouble(), Raw(i).Lng.toDouble() + 1);
        QCOMPARE(mapped.Lat.toDouble(), Raw(i).Lat.toDouble() + 1);
        QVERIFY(coord.IsCached(Raw(i)));
    }
    // A position that was never converted gives "-1" for both coordinates.
    const STCoord absent = coord.Lookup({QStringLiteral("1.0"), QStringLiteral("2.0")});
    QCOMPARE(absent.Lng, QStringLiteral("-1"));
    QCOMPARE(absent.Lat, QStringLiteral("-1"));
}

void TestBDCoord::keySharing()
{
    FakeMapService service([](const QUrl &url, int *) { return ShiftReply(url); });
    TBDCoord coord(service.host(), QStringLiteral("K"));
    const STCoord a{QStringLiteral("113.121000"), QStringLiteral("22.5401")};
    const STCoord b{QStringLiteral("113.128000"), QStringLiteral("22.5409")};
    // a and b differ only in characters that the key leaves out. From these two checks, the key is
    // the first six characters of each coordinate, joined together.
    QCOMPARE(TBDCoord::CacheKey(a), QStringLiteral("113.1222.540"));
    QCOMPARE(TBDCoord::CacheKey({QStringLiteral("113.123456"), QStringLiteral("22.5432")}),
             QStringLiteral("113.1222.543"));
    coord.AddPending(a);
    coord.ConvertPending();
    // Converting a also answers for b, because they share one key.
    QVERIFY(coord.IsCached(b));
    coord.ClearLists();
    coord.AddPending(b);
    // AddPending sends b even though its key is already cached, and the new result replaces the
    // old one. That is why a now reads b's shifted value, 114.128000, and not its own, 114.121000.
    coord.ConvertPending();
    // Both units share the result stored last.
    QCOMPARE(coord.Lookup(a).Lng, QStringLiteral("114.128000"));
    QCOMPARE(coord.Lookup(a).Lat, QStringLiteral("23.540900"));
    // A position without a fix converts and caches like any other.
    coord.ClearLists();
    coord.AddPending({QStringLiteral("0"), QStringLiteral("0")});
    coord.ConvertPending();
    QCOMPARE(coord.Lookup({QStringLiteral("0"), QStringLiteral("0")}).Lng, QStringLiteral("1.000000"));
}

void TestBDCoord::mismatchedReplyStoresNothing_data()
{
    // The first reply for a batch of three positions; whole: it holds exactly one pair per position.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("whole");
    // An empty reply stands for ShiftReply with one pair dropped, so two pairs come back for three
    // positions.
    QTest::newRow("one pair short") << QByteArray() << false;
    QTest::newRow("one pair extra")
        << QByteArray("{\"result\":[{\"x\":1,\"y\":2},{\"x\":3,\"y\":4},{\"x\":5,\"y\":6},{\"x\":7,\"y\":8}]}")
        << false;
    // The result array may sit inside a nested object and is still accepted. Its three pairs then
    // become the cached values.
    QTest::newRow("nested object")
        << QByteArray("{\"data\":{\"result\":[{\"x\":1,\"y\":2},{\"x\":3,\"y\":4},{\"x\":5,\"y\":6}]},\"status\":0}")
        << true;
    QTest::newRow("broken element") << QByteArray("{\"result\":[{\"x\":1,\"y\":2},{\"x\":\"a\"},{\"x\":5,\"y\":6}]}")
                                    << false;
    // A number beyond the double range reads as infinite: no position, like a text.
    QTest::newRow("overflowing number")
        << QByteArray("{\"result\":[{\"x\":1,\"y\":2},{\"x\":1e999,\"y\":4},{\"x\":5,\"y\":6}]}") << false;
    // An error status with no result array stores nothing.
    QTest::newRow("error reply") << QByteArray("{\"status\":24,\"message\":\"bad\"}") << false;
    QTest::newRow("not json") << QByteArray("<html>busy</html>") << false;
}

void TestBDCoord::mismatchedReplyStoresNothing()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, whole);
    int calls = 0;
    // Only the first request gets the row's reply. Every later request gets a correct shifted
    // reply.
    FakeMapService service([&](const QUrl &url, int *) {
        if (calls++ > 0)
            return ShiftReply(url);
        return reply.isEmpty() ? ShiftReply(url, 1) : reply;
    });
    TBDCoord coord(service.host(), QStringLiteral("K"));
    for (int i = 0; i < 3; ++i)
        coord.AddPending(Raw(i));
    coord.ConvertPending();
    // Pairs that cannot be matched to their positions put no tank anywhere.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(coord.IsCached(Raw(i)), whole);

    // The next cycle asks again for what is not cached, and each position gets its own result.
    coord.ClearLists();
    // Only positions that are not cached go back into the pending list.
    for (int i = 0; i < 3; ++i)
        if (!coord.IsCached(Raw(i)))
            coord.AddPending(Raw(i));
    coord.ConvertPending();
    // When the first reply was whole, nothing is pending, so no second request is sent.
    QCOMPARE(calls, whole ? 1 : 2);
    for (int i = 0; i < 3; ++i) {
        const STCoord mapped = coord.Lookup(Raw(i));
        // A whole reply gives the pairs (1,2), (3,4) and (5,6) from the row's text. Otherwise the
        // second cycle supplies each input plus 1.
        QCOMPARE(mapped.Lng.toDouble(), whole ? 2.0 * i + 1 : Raw(i).Lng.toDouble() + 1);
        QCOMPARE(mapped.Lat.toDouble(), whole ? 2.0 * i + 2 : Raw(i).Lat.toDouble() + 1);
    }
}

// 60 positions make two batches, of 50 and 10. Only the first request gets status 500. Positions 0
// to 49 therefore stay uncached, while 55, in the second batch, is stored. Exactly two calls show
// that the failed batch is not retried in the same cycle.
void TestBDCoord::failedBatchDoesNotStopOthers()
{
    int calls = 0;
    FakeMapService service([&](const QUrl &url, int *status) {
        if (++calls == 1)
            *status = 500;
        return ShiftReply(url);
    });
    TBDCoord coord(service.host(), QStringLiteral("K"));
    for (int i = 0; i < 60; ++i)
        coord.AddPending(Raw(i));
    coord.ConvertPending();
    QCOMPARE(calls, 2);
    QVERIFY(!coord.IsCached(Raw(0)));
    QVERIFY(coord.IsCached(Raw(55)));

    // Nobody listening: the batch adds nothing and the call returns.
    TBDCoord nowhere(QStringLiteral("127.0.0.1:1"), QStringLiteral("K"));
    nowhere.AddPending(Raw(1));
    nowhere.ConvertPending();
    QVERIFY(!nowhere.IsCached(Raw(1)));
}

void TestBDCoord::replyLimits()
{
    FakeMapService big([](const QUrl &, int *) { return QByteArray(3 * 1024 * 1024, 'x'); });
    // ok starts as true, so the checks show that HttpGet itself sets it to false.
    bool ok = true;
    // A 3 MiB body against a third argument of 1 MiB gives an empty result and a failure.
    QVERIFY(TBDCoord::HttpGet(QStringLiteral("http://") + big.host() + QStringLiteral("/a"), 5000, 1024 * 1024, &ok)
                .isEmpty());
    QVERIFY(!ok);

    FakeMapService silent([](const QUrl &, int *) { return QByteArray(); });
    silent.stall = true;
    QElapsedTimer timer;
    timer.start();
    // The stalled peer never answers. With 300 ms as the second argument, the call must give up
    // well before 5 seconds.
    QVERIFY(
        TBDCoord::HttpGet(QStringLiteral("http://") + silent.host() + QStringLiteral("/a"), 300, 1024, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(timer.elapsed() < 5000);
}

// The reply text is a callback wrapper around JSON. The expected address is formatted_address
// followed by sematic_description in parentheses. An empty formatted_address leaves only "(D)".
// Missing keys give an empty address, and so do the same keys in another order without the
// wrapper.
void TestBDCoord::address_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("address");
    const QByteArray head =
        "renderReverse&&renderReverse({\"status\":0,\"result\":{\"location\":{\"lng\":1,\"lat\":2},";
    QTest::newRow("normal") << head + QStringLiteral("\"formatted_address\":\"浙江省宁波市江北区\",\"business\":\"\","
                                                     "\"addressComponent\":{},\"sematic_description\":\"创业园内\","
                                                     "\"cityCode\":180}})")
                                          .toUtf8()
                            << QStringLiteral("浙江省宁波市江北区(创业园内)");
    QTest::newRow("empty formatted address")
        << head + QByteArray(
                      "\"formatted_address\":\"\",\"business\":\"\",\"sematic_description\":\"D\",\"cityCode\":1}})")
        << QStringLiteral("(D)");
    QTest::newRow("keys missing") << QByteArray("renderReverse&&renderReverse({\"status\":302})") << QString();
    QTest::newRow("keys out of order")
        << QByteArray("{\"business\":\"\",\"formatted_address\":\"A\",\"cityCode\":1,\"sematic_description\":\"D\"}")
        << QString();
}

void TestBDCoord::address()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, address);
    FakeMapService service([&](const QUrl &, int *) { return reply; });
    TBDCoord coord(service.host(), QStringLiteral("AK"));
    // The same text is also kept as the last address.
    QCOMPARE(coord.LookupAddress({QStringLiteral("121.5"), QStringLiteral("29.8")}), address);
    QCOMPARE(coord.LastAddress(), address);
    const QUrlQuery query(service.requests.value(0));
    QCOMPARE(service.requests.value(0).path(), QStringLiteral("/geocoder/v2/"));
    // The location parameter puts latitude first: the input 121.5, 29.8 is sent as "29.8,121.5".
    QCOMPARE(query.queryItemValue(QStringLiteral("location")), QStringLiteral("29.8,121.5"));
    QCOMPARE(query.queryItemValue(QStringLiteral("callback")), QStringLiteral("renderReverse"));
    QCOMPARE(query.queryItemValue(QStringLiteral("ak")), QStringLiteral("AK"));
}

// The details window's lookup is cancelled when the window closes: against a service that never
// answers (or trickles) the lookup ends well inside its time-out and its connection is closed.
void TestBDCoord::cancelledLookupEndsAtOnce_data()
{
    QTest::addColumn<int>("cancelAfterMs");
    QTest::addColumn<int>("trickleMs");
    QTest::newRow("cancelled before it starts") << 0 << 0;
    QTest::newRow("cancelled while the service is silent") << 300 << 0;
    QTest::newRow("cancelled while the service trickles") << 300 << 50;
}

void TestBDCoord::cancelledLookupEndsAtOnce()
{
    QFETCH(int, cancelAfterMs);
    QFETCH(int, trickleMs);
    FakeHttpPeer peer;
    FakeHttpPeer::Reply reply;
    // The lookup's own time-out is 10000 ms, far beyond the cancel point. Ending early can
    // therefore only come from the cancel callback, which returns true once cancelAfterMs has
    // passed.
    reply.bytes = FakeHttpPeer::Head(200, "application/json", 100000);
    reply.trickleMs = trickleMs;
    reply.hold = trickleMs == 0;
    peer.SetReply(reply);
    TBDCoord coord(QStringLiteral("127.0.0.1:%1").arg(peer.Port()), QStringLiteral("AK"));
    coord.SetTimeoutMs(10000);
    QElapsedTimer timer;
    timer.start();
    const QString address = coord.LookupAddress({QStringLiteral("121.5"), QStringLiteral("29.8")},
                                                [&] { return timer.elapsed() >= cancelAfterMs; });
    QVERIFY(address.isEmpty());
    // The bound is cancelAfterMs plus one second: 1000 ms for the first row and 1300 ms for the
    // others.
    QVERIFY2(timer.elapsed() < cancelAfterMs + 1000, qPrintable(QString::number(timer.elapsed())));
    // Within two seconds the peer must see no open connection, meaning the cancelled lookup closed
    // its socket.
    QTRY_COMPARE_WITH_TIMEOUT(peer.Live(), 0, 2000);
    // When the cancel holds from the very start, the request count is left unchecked.
    if (cancelAfterMs > 0)
        QCOMPARE(peer.Requests(), 1);
}

void TestBDCoord::keyStaysInItsParameter_data()
{
    // Each key holds characters that have a meaning in a query: &, =, +, a space, /, # and ;. Each
    // must still arrive as the exact configured key.
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << QStringLiteral("Qm7RtXw2");
    QTest::newRow("ampersand adds no parameter") << QStringLiteral("AK&ak=other&output=xml");
    QTest::newRow("plus is not a space") << QStringLiteral("a+b c/d=e");
    QTest::newRow("hash does not end the query") << QStringLiteral("k#1;2");
}

// Both requests of the map service (conversion and reverse geocoding, the latter also built for the
// renewal list) carry the key as it was configured, in its own parameter.
void TestBDCoord::keyStaysInItsParameter()
{
    QFETCH(QString, key);
    FakeMapService service([](const QUrl &url, int *) {
        return url.path() == QLatin1String("/geoconv/v1/") ? ShiftReply(url) : QByteArray("{}");
    });
    // The host is given with a trailing slash. The conversion still reaches /geoconv/v1/, as the
    // cached result shows.
    TBDCoord coord(service.host() + QLatin1Char('/'), key);
    coord.AddPending(Raw(1));
    coord.ConvertPending();
    QVERIFY(coord.IsCached(Raw(1)));
    coord.LookupAddress({QStringLiteral("121.5"), QStringLiteral("29.8")});
    // ReverseGeocodeUrl builds the renewal list's request. The lookup's request, the second one
    // recorded, must match its path and its encoded query exactly.
    const QUrl renewal(ReverseGeocodeUrl(service.host(), key, {QStringLiteral("121.5"), QStringLiteral("29.8")}));
    QCOMPARE(service.requests.size(), 2);
    QCOMPARE(service.requests.value(1).path(), renewal.path());
    QCOMPARE(service.requests.value(1).query(QUrl::FullyEncoded), renewal.query(QUrl::FullyEncoded));
    for (const QUrl &url : {service.requests.value(0), renewal}) {
        const QUrlQuery query(url);
        // Exactly one ak value, which decodes to the key, so an ampersand in the key did not add
        // parameters.
        QCOMPARE(query.allQueryItemValues(QStringLiteral("ak"), QUrl::FullyDecoded), QStringList{key});
        // A literal plus must be percent-encoded, because a plus in a query is commonly read as a
        // space.
        QVERIFY2(!url.query(QUrl::FullyEncoded).contains(QLatin1Char('+')), qPrintable(url.toString()));
        // Only the reverse geocoding request carries an output parameter; the conversion request
        // has none.
        QCOMPARE(query.queryItemValue(QStringLiteral("output")).isEmpty(), url.path() == QLatin1String("/geoconv/v1/"));
    }
    QCOMPARE(QUrlQuery(renewal).queryItemValue(QStringLiteral("location")), QStringLiteral("29.8,121.5"));
}

QTEST_GUILESS_MAIN(TestBDCoord)
#include "tst_bdcoord.moc"

// The station server's other faces: hostile peers on the command port, the instrument port, the map
// page, the version handler and the map-service stand-in.
#include "net/Exchange.h"
#include "net/Records.h"
#include "net/TSocketClientTool.h"
#include "support/StationServerProcess.h"
#include "support/WireBytes.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using namespace velktest;

namespace {

const QString kAk = QStringLiteral("Qm7RtXw2LpZk9VbNc4HsJd8FgYe3Ua6T");

// Blocks on a local event loop until the reply finishes or 15 s pass, whichever comes first, and
// returns whatever body had arrived by then. After a time-out that body is usually empty, so a
// caller's comparison fails instead of the test hanging.
QByteArray Get(const QString &url, int *status = nullptr)
{
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    // The status is read only when a pointer is given. A reply that never got an HTTP status reads
    // as 0 here, which no caller's expected code matches.
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// A second, well-behaved client: the station name and the user count still come back.
bool ServedNormally(quint16 port)
{
    // Any failed step returns false, so hostilePeers reports it through QVERIFY. The count of
    // exactly 1 is the single station login hostilePeers holds in m_login.
    TSocketClientTool c;
    c.TimeoutMs = 5000;
    c.Setup(QStringLiteral("127.0.0.1"), port);
    if (!c.Open())
        return false;
    SendCode(c, CmdStationName);
    SendId10(c, QStringLiteral("10001"));
    if (ReceiveText(c, 30) != QStringLiteral("宁波砂浆站"))
        return false;
    SendCode(c, CmdUserCount);
    SendId10(c, QStringLiteral("10001"));
    return ReceiveInt32(c, -1) == 1;
}

// Builds '?', then the first six characters of the unit id, then the command. For example,
// ("100002", "$I100000") gives "?100002$I100000", fifteen bytes. A longer id is cut to six
// characters and a shorter one gives a shorter packet.
QByteArray InstrumentPacket(const QByteArray &gps, const QByteArray &code)
{
    return QByteArray("?") + gps.left(6) + code;
}

} // namespace

class tst_StationServerServices : public QObject
{
    Q_OBJECT
private:
    // Shared by every test that does not start its own server; started once in initTestCase.
    StationServerProcess m_server;
    // Stays 0 until the first hostilePeers row logs in, and is then reused by the later rows.
    qint32 m_login = 0;

private slots:
    void initTestCase()
    {
        // The short read time-out lets the stalling rows of hostilePeers see their connection
        // dropped well inside that test's 10 s wait.
        QVERIFY(m_server.start(QStringLiteral("empty"), {QStringLiteral("--read-timeout"), QStringLiteral("1500")}));
    }

    void stationDataNeedsALogin()
    {
        // A server of its own, so no login has been taken yet: the same request answers 0 before
        // the login and 1 after it.
        StationServerProcess fresh;
        QVERIFY(fresh.start(QStringLiteral("empty")));
        TSocketClientTool c;
        c.TimeoutMs = 5000;
        c.Setup(QStringLiteral("127.0.0.1"), fresh.protocolPort());
        QVERIFY(c.Open());
        SendCode(c, CmdUserCount);
        SendId10(c, QStringLiteral("10001"));
        QCOMPARE(ReceiveInt32(c, -1), 0);
        QVERIFY(fresh.login() > 0);
        SendCode(c, CmdUserCount);
        SendId10(c, QStringLiteral("10001"));
        QCOMPARE(ReceiveInt32(c, -1), 1);
        // The passwords never reach the server's log.
        QVERIFY(!fresh.serverLog().contains(QStringLiteral("123456")));
    }

    void hostilePeers_data()
    {
        // "bytes" are written raw by the bad peer. "thenStall" marks rows whose bytes leave the
        // server waiting for more, so it can only close them on its read time-out.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("thenStall");
        // An unknown code followed by filler; the row expects the server to close without waiting.
        QTest::newRow("unknown code") << Code(1234) + QByteArray(40, 'x') << false;
        QTest::newRow("garbage") << QByteArray("GET / HTTP/1.0\r\n\r\n") << false;
        // The add-user code is followed by 100 zero bytes, which the row name calls a truncated
        // record. The server waits for the rest, and the user count must not change.
        QTest::newRow("truncated record") << Code(CmdAddUser) + QByteArray(100, 0) << true;
        // A single byte where a whole code is expected.
        QTest::newRow("half a code") << QByteArray(1, char(0x53)) << true;
        // A site is created, then the site list is asked for and its record never acknowledged.
        SiteRecord site{};
        SetText(site.stationId, QStringLiteral("10001"));
        SetText(site.siteName, QStringLiteral("无人确认工地"));
        // The explicit length of 10 keeps the five trailing NULs of the id. Without it, the
        // QByteArray built from a char pointer would stop at the first NUL.
        QTest::newRow("list never acknowledged")
            << Code(CmdCreateSite) + RecordBytes(site) + Code(CmdDownloadSites) + QByteArray("10001\0\0\0\0\0", 10)
            << true;
    }
    void hostilePeers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, thenStall);
        // A live login of the station, taken once: a second login of the same user would be refused.
        if (m_login == 0)
            m_login = m_server.login();
        QVERIFY(m_login > 0);
        // Taken before the bad bytes go out and compared again at the end, so no row, in
        // particular the truncated add-user, may create a user.
        const int users = m_server.dbValue(QStringLiteral("SELECT COUNT(*) FROM users")).toInt();
        // A plain socket sends the bytes exactly as given, without any framing from the client
        // tool.
        QTcpSocket bad;
        bad.connectToHost(m_server.host(), m_server.protocolPort());
        QVERIFY(bad.waitForConnected(5000));
        bad.write(bytes);
        QVERIFY(bad.waitForBytesWritten(5000));
        // While the bad peer holds its connection, another client is served.
        QVERIFY(ServedNormally(m_server.protocolPort()));
        // The server closes the bad connection itself: at once, or after its read time-out for a staller.
        QElapsedTimer timer;
        timer.start();
        // Polls in 200 ms slices, discarding anything the server sends, until the close is seen or
        // 10 s have passed. waitForReadyRead is what lets the socket notice the disconnect.
        while (bad.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
            bad.waitForReadyRead(200);
            bad.readAll();
        }
        QCOMPARE(bad.state(), QAbstractSocket::UnconnectedState);
        // The bound sits well under the 1500 ms read time-out because the timer starts only after
        // ServedNormally has run, so part of the time-out may already be spent.
        if (thenStall)
            QVERIFY(timer.elapsed() >= 500);
        QVERIFY(ServedNormally(m_server.protocolPort()));
        QCOMPARE(m_server.dbValue(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), users);
        // The log is written by the server process on its own schedule, so this polls rather than
        // checking once.
        QTRY_VERIFY(m_server.serverLog().contains(QStringLiteral("closed connection")));
    }

    void manyClientsAtOnce()
    {
        // All 40 connections are opened first, then all requests are sent, then all replies are
        // read. The server must therefore hold 40 live clients at once instead of finishing each
        // one before accepting the next.
        std::vector<std::unique_ptr<TSocketClientTool>> clients;
        for (int i = 0; i < 40; ++i) {
            auto c = std::make_unique<TSocketClientTool>();
            c->TimeoutMs = 5000;
            c->Setup(QStringLiteral("127.0.0.1"), m_server.protocolPort());
            QVERIFY(c->Open());
            clients.push_back(std::move(c));
        }
        for (auto &c : clients) {
            SendCode(*c, CmdStationName);
            SendId10(*c, QStringLiteral("10001"));
        }
        for (auto &c : clients)
            QCOMPARE(ReceiveText(*c, 30), QStringLiteral("宁波砂浆站"));
    }

    void instrumentPort()
    {
        StationServerProcess demo;
        // The demo seed provides unit 100002 and the other units of station 10001 that the queries
        // below rely on.
        QVERIFY(demo.start(QStringLiteral("demo")));
        QVERIFY(demo.login() > 0);
        // Each call uses a fresh connection that closes when the lambda returns. With answer false
        // it returns right after the write. Otherwise it reads until 8 bytes have come or 5 s pass
        // with no data.
        const auto exchange = [&demo](const QByteArray &packet, bool answer) {
            QTcpSocket s;
            s.connectToHost(demo.host(), demo.instrumentPort());
            s.waitForConnected(5000);
            s.write(packet);
            s.waitForBytesWritten(5000);
            QByteArray reply;
            while (answer && reply.size() < 8 && s.waitForReadyRead(5000))
                reply += s.readAll();
            return reply;
        };
        // Bit 32 of the unit's status: $I1 sets it, $I2 clears it, and $I3 asks, answering 8 bytes
        // whose third byte is '1' while the bit is set and '2' while it is clear.
        const QString status =
            QStringLiteral("SELECT CAST(status AS INTEGER) & 32 FROM gps_units WHERE gps_id = '100002'");
        exchange(InstrumentPacket("100002", "$I100000"), false);
        QTRY_COMPARE(demo.dbValue(status).toInt(), 32);
        QByteArray reply = exchange(InstrumentPacket("100002", "$I300000"), true);
        QCOMPARE(reply.size(), 8);
        QCOMPARE(reply[2], '1');
        // Each packet comes on its own connection: wait until the unlock is applied before asking.
        exchange(InstrumentPacket("100002", "$I200000"), false);
        QTRY_COMPARE(demo.dbValue(status).toInt(), 0);
        reply = exchange(InstrumentPacket("100002", "$I300000"), true);
        QCOMPARE(reply[2], '2');
        // Parameters arrive reversed and padded; zeroing empties the weight.
        exchange(InstrumentPacket("100002", "$B000540"), false);
        exchange(InstrumentPacket("100002", "$A000000"), false);
        QTRY_COMPARE(
            demo.dbValue(QStringLiteral("SELECT full_range FROM instruments WHERE gps_id = '100002'")).toString(),
            QStringLiteral("45000"));
        QTRY_COMPARE(demo.dbValue(QStringLiteral("SELECT weight FROM gps_units WHERE gps_id = '100002'")).toString(),
                     QStringLiteral("0"));
        // Lock all: every unit of the station.
        exchange(QByteArray("?@10001") + QByteArray(8, 0), false);
        QTRY_COMPARE(
            demo.dbValue(QStringLiteral("SELECT COUNT(*) FROM gps_units WHERE (CAST(status AS INTEGER) & 32) = 0"))
                .toInt(),
            0);
        // Seven packets were sent in this test, one per exchange call, and each is expected to be
        // logged.
        QVERIFY(demo.dbValue(QStringLiteral("SELECT COUNT(*) FROM instrument_packets")).toInt() >= 7);
    }

    // Packets on connections of their own, applied at the same moment: each one's change stays (a
    // parameter write must not bring back the weight a zeroing just cleared).
    void concurrentPacketsKeepEachChange()
    {
        StationServerProcess demo;
        QVERIFY(demo.start(QStringLiteral("demo")));
        QVERIFY(demo.login() > 0);
        const QString weight = QStringLiteral("SELECT weight FROM gps_units WHERE gps_id = '100002'");
        // All sockets connect before any of them writes, so the packets reach the server as close
        // together as possible. The sockets are destroyed when the lambda returns, once their
        // writes are flushed.
        const auto send = [&demo](const QList<QByteArray> &packets) {
            std::vector<std::unique_ptr<QTcpSocket>> sockets;
            for (int i = 0; i < packets.size(); ++i) {
                sockets.push_back(std::make_unique<QTcpSocket>());
                sockets.back()->connectToHost(demo.host(), demo.instrumentPort());
                QVERIFY(sockets.back()->waitForConnected(5000));
            }
            for (int i = 0; i < packets.size(); ++i)
                sockets[size_t(i)]->write(packets[i]);
            for (auto &s : sockets)
                s->waitForBytesWritten(5000);
        };
        // A loaded machine may take its time; only a change that never comes is a fault. A failure says
        // which packets the server recorded, so a lost one tells apart from one that came back.
        const auto becomes = [&demo](const QString &sql, const QString &value) {
            // Polls the query for up to 20 s and returns false if the value never appears.
            return QTest::qWaitFor([&] { return demo.dbValue(sql).toString() == value; }, 20000);
        };
        // Twelve rows cover the ten packets of one round plus the two before it; each line is the
        // row id and the packet bytes as text.
        const auto recorded = [&demo] {
            QStringList lines;
            for (const QVariantList &row : demo.dbRows(
                     QStringLiteral("SELECT id, bytes FROM instrument_packets ORDER BY id DESC LIMIT 12")))
                lines << row.value(0).toString() + QLatin1Char(' ') + QString::fromLatin1(row.value(1).toByteArray());
            return QStringLiteral("last packets recorded, newest first: ") + lines.join(QStringLiteral("; "));
        };
        const QString fullRange = QStringLiteral("SELECT full_range FROM instruments WHERE gps_id = '100002'");
        // Each round starts from an empty unit, so that seeing the weight proves the round's first packet
        // applied (the demo seed holds this very weight, and a late first packet once undid the zeroing).
        send({InstrumentPacket("100002", "$A000000")});
        QVERIFY2(becomes(weight, QStringLiteral("0")), qPrintable(recorded()));
        for (int round = 0; round < 20; ++round) {
            // The digits 000530 read backwards give 035000, so the weight becomes 35000.
            send({InstrumentPacket("100002", "$C000530")});
            QVERIFY2(becomes(weight, QStringLiteral("35000")), qPrintable(recorded()));
            // Several parameter writes around the zeroing widen the moment in which they meet.
            QList<QByteArray> packets(8, InstrumentPacket("100002", "$B000540"));
            packets.insert(4, InstrumentPacket("100002", "$A000000"));
            send(packets);
            QVERIFY2(becomes(fullRange, QStringLiteral("45000")), qPrintable(recorded()));
            QVERIFY2(becomes(weight, QStringLiteral("0")), qPrintable(QStringLiteral("round %1, ").arg(round) + recorded()));
            // Both applied: nothing may come back afterwards.
            QTest::qWait(50);
            QCOMPARE(demo.dbValue(weight).toString(), QStringLiteral("0"));
        }
    }

    void coordinateConversion_data()
    {
        QTest::addColumn<QString>("coords");
        // The list is flat, so a reply with n points must match 2n expected values.
        QTest::addColumn<QList<double>>("expected"); // x, y pairs in the map datum
        // Reference values of the published WGS-84 -> GCJ-02 -> BD-09 formulas.
        QTest::newRow("Ningbo, two points")
            << QStringLiteral("121.55,29.87;121.6,29.9") << QList<double>{121.560561, 29.873762, 121.610669, 29.903127};
        QTest::newRow("Beijing") << QStringLiteral("116.404,39.915") << QList<double>{116.416627, 39.922700};
        QTest::newRow("outside China: only the BD-09 step")
            << QStringLiteral("139.6917,35.6895") << QList<double>{139.698123, 35.695845};
        QTest::newRow("no fix") << QStringLiteral("0.000000,0.000000") << QList<double>{0.0065, 0.006};
    }
    void coordinateConversion()
    {
        QFETCH(QString, coords);
        QFETCH(QList<double>, expected);
        // A single arg call fills %2 and %3 in order with coords and the key, after %1 has taken
        // the port.
        const QJsonObject o =
            QJsonDocument::fromJson(Get(QStringLiteral("http://127.0.0.1:%1/geoconv/v1/?coords=%2&from=1&to=5&ak=%3")
                                            .arg(m_server.geoPort())
                                            .arg(coords, kAk)))
                .object();
        QCOMPARE(o.value(QStringLiteral("status")).toInt(-1), 0);
        const QJsonArray result = o.value(QStringLiteral("result")).toArray();
        QCOMPARE(result.size() * 2, expected.size());
        for (int i = 0; i < result.size(); ++i) {
            // The expected values carry six decimals, so 2e-6 allows for their rounding and little
            // more.
            QVERIFY2(qAbs(result[i][QStringLiteral("x")].toDouble() - expected[2 * i]) < 2e-6, qPrintable(coords));
            QVERIFY2(qAbs(result[i][QStringLiteral("y")].toDouble() - expected[2 * i + 1]) < 2e-6, qPrintable(coords));
        }
    }

    void mapServiceErrors_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // The statuses are codes inside the JSON body, not HTTP codes. A lone number is not a pair
        // and gives 24, while 101 pairs give 25.
        QTest::newRow("wrong ak") << QStringLiteral("coords=121.5,29.8&from=1&to=5&ak=nope") << 200;
        QTest::newRow("bad coords") << QStringLiteral("coords=121.5&from=1&to=5&ak=") + kAk << 24;
        QTest::newRow("too many") << QStringLiteral("coords=") + QStringLiteral("1,1;").repeated(101) +
                                         QStringLiteral("&ak=") + kAk
                                  << 25;
    }
    void mapServiceErrors()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        const QJsonObject o =
            QJsonDocument::fromJson(
                Get(QStringLiteral("http://127.0.0.1:%1/geoconv/v1/?").arg(m_server.geoPort()) + query))
                .object();
        QCOMPARE(o.value(QStringLiteral("status")).toInt(), status);
        // No error reply may carry a result array, whatever its status.
        QVERIFY(!o.contains(QStringLiteral("result")));
    }

    void reverseGeocoding()
    {
        const QString text = QString::fromUtf8(
            Get(QStringLiteral("http://127.0.0.1:%1/geocoder/v2/?callback=renderReverse&location=29.83,121.59"
                               "&output=json&pois=0&latest_admin=1&ak=%2")
                    .arg(m_server.geoPort())
                    .arg(kAk)));
        // The callback name appears twice: once as the guard before &&, then as the call that
        // wraps the JSON object.
        QVERIFY(text.startsWith(QStringLiteral("renderReverse&&renderReverse({")));
        QVERIFY(text.endsWith(QStringLiteral("})")));
        // Readers cut the values out between neighbouring keys: the order is part of the reply.
        QVERIFY(
            text.contains(QStringLiteral("\"formatted_address\":\"浙江省宁波市鄞州区天童南路588号\",\"business\"")));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("\"sematic_description\":\"[^\"]+\",\"cityCode\""))));
        const QStringList order{QStringLiteral("\"province\""),   QStringLiteral("\"city\""),
                                QStringLiteral("\"city_level\""), QStringLiteral("\"district\""),
                                QStringLiteral("\"town\""),       QStringLiteral("\"adcode\""),
                                QStringLiteral("\"street\""),     QStringLiteral("\"street_number\"")};
        // Each key must be found strictly after the previous one. The first search starts at 0,
        // and the callback prefix guarantees a later match for the first key.
        qsizetype at = 0;
        for (const QString &key : order) {
            const qsizetype next = text.indexOf(key, at);
            QVERIFY2(next > at, qPrintable(key));
            at = next;
        }
        const QString wrongAk = QString::fromUtf8(
            Get(QStringLiteral("http://127.0.0.1:%1/geocoder/v2/?callback=renderReverse&location=29.83,121.59&ak=x")
                    .arg(m_server.geoPort())));
        // A wrong key still yields the callback form, now carrying status 200 and no address.
        QVERIFY(wrongAk.contains(QStringLiteral("\"status\":200")));
        QVERIFY(!wrongAk.contains(QStringLiteral("formatted_address")));
        // A callback name that is not a plain identifier is not echoed into the script.
        const QString hostile = QString::fromUtf8(
            Get(QStringLiteral("http://127.0.0.1:%1/geocoder/v2/?callback=alert(1)//&location=29.83,121.59&ak=%2")
                    .arg(m_server.geoPort())
                    .arg(kAk)));
        // The rejected name is replaced by renderReverse rather than echoed.
        QVERIFY(hostile.startsWith(QStringLiteral("renderReverse&&renderReverse(")));
    }

    void versionHandler()
    {
        const QJsonObject o = QJsonDocument::fromJson(
                                  Get(QStringLiteral("http://127.0.0.1:%1/Handler/HandlerGetVerInfo.ashx?AppType=client"
                                                     "&t1=20240101120000")
                                          .arg(m_server.versionPort())))
                                  .object();
        // All four fields must be present as JSON strings, not just present.
        for (const char *key : {"AppVer", "AppUrl", "AppDescript", "UpdateTime"})
            QVERIFY2(o.value(QLatin1String(key)).isString(), key);
        QVERIFY(o.value(QStringLiteral("AppUrl")).toString().endsWith(QStringLiteral("/VelkClient.exe")));
        int status = 0;
        // The ".." plus an encoded slash would climb out of the download directory toward the
        // database file; the handler must answer 404.
        Get(QStringLiteral("http://127.0.0.1:%1/download/..%2Fstation.db").arg(m_server.versionPort()), &status);
        QCOMPARE(status, 404);
    }

    void programFileIsServed()
    {
        // The temporary directory and the fake program inside it are removed when the test
        // returns.
        QTemporaryDir dir;
        QFile exe(dir.filePath(QStringLiteral("VelkClient.exe")));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.write(QByteArray("MZ-program-bytes"));
        exe.close();
        StationServerProcess s;
        QVERIFY(s.start(QStringLiteral("empty"), {QStringLiteral("--app-url"), exe.fileName(),
                                                  QStringLiteral("--app-version"), QStringLiteral("1.80")}));
        const QJsonObject o =
            QJsonDocument::fromJson(
                Get(QStringLiteral("http://127.0.0.1:%1/Handler/HandlerGetVerInfo.ashx?AppType=client")
                        .arg(s.versionPort())))
                .object();
        QCOMPARE(o.value(QStringLiteral("AppVer")).toString(), QStringLiteral("1.80"));
        // The advertised URL is fetched as given, so the server must serve the file named by
        // --app-url byte for byte.
        QCOMPARE(Get(o.value(QStringLiteral("AppUrl")).toString()), QByteArray("MZ-program-bytes"));
    }

    void mapPage()
    {
        const QString page = QString::fromUtf8(
            Get(QStringLiteral("http://127.0.0.1:%1/index.html?t1=20240101120000").arg(m_server.mapPort())));
        QVERIFY(page.contains(QStringLiteral("id=\"CodeType\"")));
        const QString script =
            QString::fromUtf8(Get(QStringLiteral("http://127.0.0.1:%1/static/map.js").arg(m_server.mapPort())));
        for (const char *fn :
             {"window.clear", "window.deletePoint", "window.SetCenter", "window.CenterPoint", "window.tanks"})
            QVERIFY2(script.contains(QLatin1String(fn)), fn);
        // Every marker picture the tree can name.
        for (int i = 0; i < 24; ++i) {
            int status = 0;
            const QByteArray svg =
                Get(QStringLiteral("http://127.0.0.1:%1/icons/%2.gif").arg(m_server.mapPort()).arg(i), &status);
            QCOMPARE(status, 200);
            QVERIFY(svg.contains("<svg"));
        }
        // The map library comes from scripts/setup (npm); without it the page has no map.
        QVERIFY2(QFile::exists(QStringLiteral(VELK_SOURCE_DIR "/server/web/node_modules/leaflet/dist/leaflet.js")),
                 "server/web/node_modules is missing: run scripts/setup");
        int status = 0;
        Get(QStringLiteral("http://127.0.0.1:%1/leaflet/leaflet.js").arg(m_server.mapPort()), &status);
        QCOMPARE(status, 200);
    }

    void gracefulStopKeepsTheData()
    {
        StationServerProcess s;
        // A server of its own, so the data checked after stop comes only from this test.
        QVERIFY(s.start(QStringLiteral("empty")));
        QVERIFY(s.login() > 0);
        TSocketClientTool c;
        c.TimeoutMs = 5000;
        c.Setup(QStringLiteral("127.0.0.1"), s.protocolPort());
        QVERIFY(c.Open());
        SiteRecord site{};
        SetText(site.stationId, QStringLiteral("10001"));
        SetText(site.siteName, QStringLiteral("停机前工地"));
        SendCode(c, CmdCreateSite);
        SendRecord(c, site);
        // A positive answer means the site was accepted before the server is stopped.
        QVERIFY(ReceiveInt32(c, -1) > 0);
        s.stop();
        QVERIFY(s.serverLog().contains(QStringLiteral("station-server stopped")));
        QCOMPARE(s.dbValue(QStringLiteral("SELECT name FROM sites")).toString(), QStringLiteral("停机前工地"));
        // The database file must be readable by neither group nor others; the masked permissions
        // must be empty.
        QCOMPARE(QFile::permissions(s.databasePath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // A database from an earlier build names the grade column differently; it is renamed on open and the
    // grades stay.
    void olderDatabaseKeepsItsGrades()
    {
        StationServerProcess s;
        // Starting and then stopping creates a database file with the current schema, which is
        // then altered by hand.
        QVERIFY(s.start(QStringLiteral("empty")));
        s.stop();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            db.setDatabaseName(s.databasePath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Renaming grade back to material_kind and inserting a row gives the file the shape
            // the test's comment attributes to an earlier build.
            QVERIFY(q.exec(QStringLiteral("ALTER TABLE tanks RENAME COLUMN grade TO material_kind")));
            QVERIFY(q.exec(QStringLiteral(
                "INSERT INTO tanks(station_id, gps_id, material_kind) VALUES('10001', '100001', 'M10')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        QVERIFY(s.start(QStringLiteral("empty")));
        QCOMPARE(s.dbValue(QStringLiteral("SELECT grade FROM tanks WHERE gps_id = '100001'")).toString(),
                 QStringLiteral("M10"));
    }
};

// A core application without a GUI is enough for the event loops in Get and for the QTRY polling.
QTEST_GUILESS_MAIN(tst_StationServerServices)
#include "tst_StationServerServices.moc"

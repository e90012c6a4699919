// The map page's base layer in a real web engine (own Xvfb), with markers sent by the client's own bridge:
// without a tile source the page draws land and coast from the data it ships and asks nothing of any
// other machine; with one, tiles are asked for by z/x/y and markers sit at their position converted to
// the tiles' datum; a tile source that gives nothing falls back to the offline layer with a note.
#include "map/ui/TBaiDuMap.h"
#include "map/ui/WebEngineSetup.h"
#include "net/WireText.h"
#include "session/Session.h"
#include "support/FakeHttpPeer.h"
#include "support/StationServerProcess.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QtTest>
#include <cmath>

namespace {
XvfbDisplay *g_display = nullptr;

STTankMarker Marker(const QString &gps, const QString &lng, const QString &lat)
{
    STTankMarker m{};
    SetText(m.GpsId, gps);
    SetText(m.DisplayName, QStringLiteral("1号罐"));
    SetText(m.Lng, lng);
    SetText(m.Lat, lat);
    SetText(m.Weight, QStringLiteral("12000"));
    SetText(m.GpsState, QStringLiteral("在线"));
    SetText(m.ServiceState, QStringLiteral("正常服务"));
    SetText(m.IconFile, QStringLiteral("11.gif"));
    SetText(m.SiteName, QStringLiteral("海曙天一工地"));
    m.FirstOnline = 45000.5;
    m.ServiceExpiry = 46000;
    m.DataTime = 45100.25;
    return m;
}

// Every address the page's engine asks for.
class RequestLog : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        QMutexLocker lock(&m_mutex);
        m_urls << info.requestUrl();
    }
    QList<QUrl> urls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_urls;
    }

private:
    mutable QMutex m_mutex;
    QList<QUrl> m_urls;
};

// A tile source on loopback: every request is noted, and each gets the same small PNG.
class TileServer : public QObject
{
public:
    TileServer()
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(200, 120, 40));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QStringList paths() const { return m_paths; }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = m_buffers[socket];
        pending += socket->readAll();
        qsizetype end;
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> words = pending.left(pending.indexOf("\r\n")).split(' ');
            pending.remove(0, end + 4);
            m_paths << QString::fromLatin1(words.value(1));
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
        }
    }

    QTcpServer m_server;
    QByteArray m_png;
    QStringList m_paths;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The standard web tile of a position at a zoom level.
QPoint TileOf(double lng, double lat, int zoom)
{
    const double n = std::pow(2.0, zoom);
    const double rad = lat * M_PI / 180.0;
    return {int(std::floor((lng + 180.0) / 360.0 * n)),
            int(std::floor((1.0 - std::asinh(std::tan(rad)) / M_PI) / 2.0 * n))};
}

// The reference server with the given base-layer settings and its page in a shown web view.
struct PageFixture
{
    StationServerProcess server;
    QWebEngineView view;
    RequestLog requests;
    TBaiDuMap map{&view};

    bool start(const QStringList &settings)
    {
        view.page()->profile()->setUrlRequestInterceptor(&requests);
        view.resize(1000, 700);
        view.show();
        if (!server.start(QStringLiteral("empty"), settings))
            return false;
        Session().StationName = QStringLiteral("宁波砂浆站");
        QSignalSpy loaded(&map, &TBaiDuMap::DocumentComplete);
        map.Navigate(TBaiDuMap::PageUrl(server.host(), server.mapPort(), QDateTime::currentDateTime()));
        return loaded.wait(30000) && loaded.first().at(1).toBool();
    }
    ~PageFixture() { view.page()->profile()->setUrlRequestInterceptor(nullptr); }

    QString evaluate(const QString &script)
    {
        QString result = QStringLiteral("<no answer>");
        bool done = false;
        map.Evaluate(script, [&](const QString &value) {
            result = value;
            done = true;
        });
        (void)QTest::qWaitFor([&] { return done; }, 10000);
        return result;
    }
    QJsonObject state()
    {
        return QJsonDocument::fromJson(evaluate(QStringLiteral("velkMapState()")).toUtf8()).object();
    }
    QString note()
    {
        return evaluate(QStringLiteral("(function(){var n=document.getElementById('base-note');"
                                       "return n?n.textContent+'|'+n.getBoundingClientRect().height:'';})()"));
    }
};

bool Near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}
} // namespace

class TestMapBaseWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void offlineLayerDrawsTheCoastAndStaysOnThisMachine();
    void tilesAreAskedByPlaceAndMarkersMoveToTheirDatum_data();
    void tilesAreAskedByPlaceAndMarkersMoveToTheirDatum();
    void failingTileSourceFallsBackToTheOfflineLayer_data();
    void failingTileSourceFallsBackToTheOfflineLayer();
};

void TestMapBaseWeb::initTestCase()
{
    QVERIFY2(g_display && !g_display->display().isEmpty(), qPrintable(g_display ? g_display->error() : QString()));
}

void TestMapBaseWeb::offlineLayerDrawsTheCoastAndStaysOnThisMachine()
{
    PageFixture page;
    QVERIFY(page.start({}));
    QTRY_COMPARE_WITH_TIMEOUT(page.state().value(QStringLiteral("state")).toString(), QStringLiteral("drawn"), 30000);
    QCOMPARE(page.state().value(QStringLiteral("base")).toString(), QStringLiteral("offline"));
    // A tank of the demo's city, sent in the map service's datum (BD-09), and the view on the coast.
    page.map.tanks(Marker(QStringLiteral("100001"), QStringLiteral("121.556000"), QStringLiteral("29.880000")));
    page.map.CenterPoint(QStringLiteral("121.90"), QStringLiteral("29.85"), 9);
    QTRY_VERIFY_WITH_TIMEOUT(
        page.state().value(QStringLiteral("markers")).toObject().contains(QStringLiteral("100001")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(page.state().value(QStringLiteral("zoom")).toInt(), 9, 10000);
    QTest::qWait(300); // the canvas follows the view's move in the next frame

    // Pixels of the page at a land position (the hills south-west of Ningbo, clear of names and markers)
    // and a sea position (east of Zhoushan), from the view's bounds in the page's own projection.
    const QJsonObject s = page.state();
    const QJsonArray b = s.value(QStringLiteral("bounds")).toArray(); // west, south, east, north
    const QImage shot = page.view.grab().toImage();
    const auto pixel = [&](double lng, double lat) {
        const auto y = [](double l) { return std::asinh(std::tan(l * M_PI / 180.0)); };
        const double fx = (lng - b[0].toDouble()) / (b[2].toDouble() - b[0].toDouble());
        const double fy = (y(b[3].toDouble()) - y(lat)) / (y(b[3].toDouble()) - y(b[1].toDouble()));
        return shot.pixelColor(int(fx * shot.width()), int(fy * shot.height()));
    };
    const QColor land = pixel(121.35, 29.80);
    const QColor sea = pixel(122.80, 29.60);
    if (!qEnvironmentVariableIsEmpty("VELK_GALLERY_DIR"))
        shot.save(qEnvironmentVariable("VELK_GALLERY_DIR") + QStringLiteral("/map_offline.png"));
    QCOMPARE(sea, QColor(QStringLiteral("#b5d0e6")));
    QVERIFY2(land != sea, qPrintable(land.name()));
    QCOMPARE(land, QColor(QStringLiteral("#f3f0e8")));
    // The marker moved from BD-09 to the layer's WGS-84, some 1.2 km west and south.
    const QJsonArray at = s.value(QStringLiteral("markers")).toObject().value(QStringLiteral("100001")).toArray();
    QVERIFY2(Near(at[0].toDouble(), 121.54541, 0.00005) && Near(at[1].toDouble(), 29.87626, 0.00005),
             qPrintable(QStringLiteral("%1 %2").arg(at[0].toDouble(), 0, 'f', 6).arg(at[1].toDouble(), 0, 'f', 6)));

    // Nothing asked of another machine: every request went to the station server.
    const QList<QUrl> urls = page.requests.urls();
    QVERIFY(!urls.isEmpty());
    for (const QUrl &url : urls)
        QVERIFY2(url.host() == page.server.host() && url.port() == page.server.mapPort(), qPrintable(url.toString()));
    QVERIFY(page.note().isEmpty());
}

void TestMapBaseWeb::tilesAreAskedByPlaceAndMarkersMoveToTheirDatum_data()
{
    QTest::addColumn<QString>("tileDatum");
    QTest::addColumn<QString>("mapDatum");
    QTest::addColumn<QPointF>("sent");     // lng, lat as the client sends them
    QTest::addColumn<QPointF>("expected"); // on the tiles
    QTest::addColumn<double>("tolerance");
    // Pairs from the conversion library's published examples.
    QTest::newRow("BD-09 positions on WGS-84 tiles")
        << "wgs84"
        << "bd09" << QPointF(116.416615, 39.921965) << QPointF(116.403988, 39.914266) << 2e-5;
    QTest::newRow("WGS-84 positions on BD-09 tiles")
        << "bd09"
        << "wgs84" << QPointF(116.403988, 39.914266) << QPointF(116.41661560068297, 39.92196580126834) << 2e-6;
    QTest::newRow("GCJ-02 positions on WGS-84 tiles")
        << "wgs84"
        << "gcj02" << QPointF(123, 45) << QPointF(122.99395597, 44.99804071) << 2e-6;
    QTest::newRow("same datum: no move") << "gcj02"
                                         << "gcj02" << QPointF(121.55, 29.87) << QPointF(121.55, 29.87) << 1e-9;
}

void TestMapBaseWeb::tilesAreAskedByPlaceAndMarkersMoveToTheirDatum()
{
    QFETCH(QString, tileDatum);
    QFETCH(QString, mapDatum);
    QFETCH(QPointF, sent);
    QFETCH(QPointF, expected);
    QFETCH(double, tolerance);
    TileServer tiles;
    PageFixture page;
    const QString url = QStringLiteral("http://127.0.0.{s}:%1/t/{z}/{x}/{y}.png").arg(tiles.port());
    QVERIFY(page.start({QStringLiteral("--tile-url=") + url, QStringLiteral("--tile-subdomains=1"),
                        QStringLiteral("--tile-max-zoom=17"), QStringLiteral("--tile-datum=") + tileDatum,
                        QStringLiteral("--map-datum=") + mapDatum, QStringLiteral("--tile-attribution=测试瓦片")}));
    const QString lng = QString::number(sent.x(), 'f', 6), lat = QString::number(sent.y(), 'f', 6);
    page.map.tanks(Marker(QStringLiteral("100002"), lng, lat));
    page.map.CenterPoint(lng, lat, 15);
    QTRY_COMPARE_WITH_TIMEOUT(page.state().value(QStringLiteral("state")).toString(), QStringLiteral("drawn"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(page.state().value(QStringLiteral("zoom")).toInt(), 15, 10000);

    const QJsonObject s = page.state();
    QCOMPARE(s.value(QStringLiteral("base")).toString(), QStringLiteral("tiles"));
    QCOMPARE(s.value(QStringLiteral("datum")).toString(), tileDatum);
    const QJsonArray at = s.value(QStringLiteral("markers")).toObject().value(QStringLiteral("100002")).toArray();
    QVERIFY2(at.size() == 2 && Near(at[0].toDouble(), expected.x(), tolerance) &&
                 Near(at[1].toDouble(), expected.y(), tolerance),
             qPrintable(QStringLiteral("%1 %2").arg(at[0].toDouble(), 0, 'f', 8).arg(at[1].toDouble(), 0, 'f', 8)));
    // The tile under the marker was asked for at the view's level; nothing beyond the source's levels.
    const QPoint tile = TileOf(expected.x(), expected.y(), 15);
    const QString wanted = QStringLiteral("/t/15/%1/%2.png").arg(tile.x()).arg(tile.y());
    QTRY_VERIFY2_WITH_TIMEOUT(tiles.paths().contains(wanted), qPrintable(wanted), 10000);
    static const QRegularExpression shape(QStringLiteral("^/t/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    for (const QString &path : tiles.paths()) {
        const auto m = shape.match(path);
        QVERIFY2(m.hasMatch() && m.captured(1).toInt() >= 4 && m.captured(1).toInt() <= 17, qPrintable(path));
    }
    QVERIFY(page.evaluate(QStringLiteral("document.querySelector('.leaflet-control-attribution').textContent"))
                .contains(QStringLiteral("测试瓦片")));
    QVERIFY(page.note().isEmpty());
}

void TestMapBaseWeb::failingTileSourceFallsBackToTheOfflineLayer_data()
{
    QTest::addColumn<int>("status"); // 0: the connection is refused
    QTest::newRow("refused") << 0;
    QTest::newRow("every tile answered 500") << 500;
}

void TestMapBaseWeb::failingTileSourceFallsBackToTheOfflineLayer()
{
    QFETCH(int, status);
    FakeHttpPeer peer;
    FakeHttpPeer::Reply reply;
    reply.bytes = FakeHttpPeer::Head(status ? status : 500, "text/plain", 4) + "fail";
    peer.SetReply(reply);
    quint16 port = peer.Port();
    if (status == 0) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    } // closed again: nothing listens there now
    PageFixture page;
    QVERIFY(page.start({QStringLiteral("--tile-url=http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port),
                        QStringLiteral("--tile-datum=gcj02")}));
    page.map.tanks(Marker(QStringLiteral("100003"), QStringLiteral("121.556000"), QStringLiteral("29.880000")));
    QTRY_COMPARE_WITH_TIMEOUT(page.state().value(QStringLiteral("state")).toString(), QStringLiteral("drawn"), 40000);
    const QJsonObject s = page.state();
    QCOMPARE(s.value(QStringLiteral("base")).toString(), QStringLiteral("offline"));
    QCOMPARE(s.value(QStringLiteral("datum")).toString(), QStringLiteral("wgs84"));
    // One line of note; the marker stays, now at its WGS-84 place.
    const QStringList note = page.note().split(QLatin1Char('|'));
    QCOMPARE(note.value(0), QStringLiteral("底图服务无法访问，已改用离线底图"));
    QVERIFY2(note.value(1).toDouble() > 0 && note.value(1).toDouble() < 30, qPrintable(note.value(1)));
    QCOMPARE(page.evaluate(QStringLiteral("String(document.querySelectorAll('.leaflet-marker-icon').length)")),
             QStringLiteral("1"));
    const QJsonArray at = s.value(QStringLiteral("markers")).toObject().value(QStringLiteral("100003")).toArray();
    QVERIFY2(Near(at[0].toDouble(), 121.54541, 0.00005) && Near(at[1].toDouble(), 29.87626, 0.00005),
             qPrintable(QStringLiteral("%1 %2").arg(at[0].toDouble(), 0, 'f', 6).arg(at[1].toDouble(), 0, 'f', 6)));
    if (status)
        QVERIFY(peer.Requests() > 0);
}

// The packaged web engine frees one of its own objects through a base without a virtual destructor;
// that is inside the library, not in our code, so only that one check is off for this executable.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char *argv[])
{
    // The web engine needs a real display: a private Xvfb for this test.
    XvfbDisplay display;
    if (display.start())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    g_display = &display;
    PrepareWebEngine(); // as the client's start does
    int result = 0;
    {
        QApplication app(argc, argv);
        TestMapBaseWeb test;
        result = QTest::qExec(&test, argc, argv);
    }
    g_display = nullptr;
    return result;
}

#include "tst_mapbase_web.moc"

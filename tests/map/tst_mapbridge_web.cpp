// The map bridge against the reference server's map page in a real web engine, on its own Xvfb.
#include "map/ui/TBaiDuMap.h"
#include "map/ui/WebEngineSetup.h"
#include "net/WireText.h"
#include "support/StationServerProcess.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtTest>

namespace {
XvfbDisplay *g_display = nullptr;

STTankMarker Marker(const QString &name, const QString &lng, const QString &lat)
{
    STTankMarker m{};
    SetText(m.GpsId, QStringLiteral("654321"));
    SetText(m.DisplayName, name);
    SetText(m.Lng, lng);
    SetText(m.Lat, lat);
    SetText(m.Weight, QStringLiteral("800"));
    SetText(m.IconFile, QStringLiteral("3.gif"));
    SetText(m.SiteName, QStringLiteral("东湖工地"));
    m.Status = 5;
    return m;
}

// The reference server's empty station and its page in a shown web view, with the bridge on the view.
struct PageFixture
{
    StationServerProcess server;
    QWebEngineView view;
    TBaiDuMap map{&view};

    bool start()
    {
        view.resize(800, 600);
        view.show();
        return server.start(QStringLiteral("empty"));
    }
    void navigate() { map.Navigate(TBaiDuMap::PageUrl(server.host(), server.mapPort(), QDateTime::currentDateTime())); }
};
} // namespace

class TestMapBridgeWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void markerArrivesWithItsName();
    void withoutTheFeedCallsGoAsScripts();

private:
    QString Evaluate(TBaiDuMap &map, const QString &script);
};

void TestMapBridgeWeb::initTestCase()
{
    // scripts/setup installs Xvfb: a display that does not come up is a failure.
    QVERIFY2(g_display && !g_display->display().isEmpty(), qPrintable(g_display ? g_display->error() : QString()));
}

QString TestMapBridgeWeb::Evaluate(TBaiDuMap &map, const QString &script)
{
    QString result;
    bool done = false;
    map.Evaluate(script, [&](const QString &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return result;
}

void TestMapBridgeWeb::markerArrivesWithItsName()
{
    PageFixture page;
    QVERIFY(page.start());
    TBaiDuMap &map = page.map;
    QSignalSpy loaded(&map, &TBaiDuMap::DocumentComplete);

    // Called before the page is there: the call waits and runs once it has loaded.
    const QString name = QStringLiteral("罐'\"\\</script>");
    map.tanks(Marker(name, QStringLiteral("121.556"), QStringLiteral("29.874")));
    page.navigate();
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().at(0).toBool(), true); // first load
    QCOMPARE(loaded.first().at(1).toBool(), true); // ok
    // The waiting call goes as soon as the page's feed listens, as a message.
    QTRY_VERIFY_WITH_TIMEOUT(map.FeedReady(), 10000);
    QTRY_VERIFY(map.PendingScripts().isEmpty());
    QCOMPARE(map.BatchesFed(), 1);

    const QString count = QStringLiteral("String(document.querySelectorAll('.leaflet-marker-icon').length)");
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("1"), 10000);
    // The page got the name exactly (the marker's title is the label with its break as a blank).
    QCOMPARE(Evaluate(map, QStringLiteral("document.querySelector('.leaflet-marker-icon').title")),
             QStringLiteral("东湖工地 ") + name);

    // The same label removes it again.
    map.deletePoint(QStringLiteral("东湖工地</br>") + name);
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("0"), 10000);

    // A periodic update's calls reach the page as one velkApply run, carried as data through the feed
    // (no script per update: the engine keeps every script it ran), and a second update changes the
    // markers in place.
    QCOMPARE(Evaluate(map, QStringLiteral("window.runs = 0; var apply = window.velkApply;"
                                          "window.velkApply = function (t) { window.runs++; return apply(t); };"
                                          "'ok'")),
             QStringLiteral("ok"));
    const auto update = [&](const QString &weight) {
        for (int i = 0; i < 30; ++i) {
            STTankMarker m =
                Marker(QStringLiteral("罐%1'").arg(i), QStringLiteral("121.5%1").arg(i, 2, 10, QLatin1Char('0')),
                       QStringLiteral("29.874"));
            SetText(m.GpsId, QString::number(700000 + i));
            SetText(m.Weight, weight);
            map.tanks(m);
        }
    };
    const int scriptsBefore = map.ScriptsRun();
    const int fedBefore = map.BatchesFed();
    update(QStringLiteral("800"));
    map.deletePoint(QStringLiteral("东湖工地</br>罐0'"));
    map.Flush();
    QCOMPARE(map.BatchesFed(), fedBefore + 1);
    QCOMPARE(map.ScriptsRun(), scriptsBefore);
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("29"), 10000);
    QCOMPARE(Evaluate(map, QStringLiteral("String(window.runs)")), QStringLiteral("1"));
    update(QStringLiteral("900"));
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("30"), 10000);
    QCOMPARE(Evaluate(map, QStringLiteral("String(window.runs)")), QStringLiteral("2"));
    QCOMPARE(Evaluate(map, QStringLiteral("document.querySelector('.leaflet-marker-icon[title=\"东湖工地 罐7\\'\"]')"
                                          " ? 'found' : 'none'")),
             QStringLiteral("found"));

    // Reloaded (as a request link does), the new document's feed connects again.
    page.navigate();
    QVERIFY(loaded.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(map.FeedReady(), 10000);
    map.tanks(Marker(QStringLiteral("重载后"), QStringLiteral("121.556"), QStringLiteral("29.874")));
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("1"), 10000);

    // "CodeType" is empty on a plain load.
    QString code = QStringLiteral("<none>");
    map.ReadCodeType([&](const QString &value) { code = value; });
    QTRY_COMPARE_WITH_TIMEOUT(code, QString(), 10000);
}

// A page whose feed never connects (here: its script taken out) still gets every call, as scripts,
// once the wait for the feed has passed.
void TestMapBridgeWeb::withoutTheFeedCallsGoAsScripts()
{
    PageFixture page;
    QVERIFY(page.start());
    TBaiDuMap &map = page.map;
    for (const QWebEngineScript &script : page.view.page()->scripts().find(QStringLiteral("velk-feed")))
        page.view.page()->scripts().remove(script);
    QSignalSpy loaded(&map, &TBaiDuMap::DocumentComplete);
    map.tanks(Marker(QStringLiteral("无通道"), QStringLiteral("121.556"), QStringLiteral("29.874")));
    page.navigate();
    QVERIFY(loaded.wait(30000));
    QVERIFY(!map.FeedReady());
    QCOMPARE(map.PendingScripts().size(), 1); // waiting for the feed
    QTRY_VERIFY_WITH_TIMEOUT(map.PendingScripts().isEmpty(), TBaiDuMap::FeedWaitMs + 5000);
    QCOMPARE(map.BatchesFed(), 0);
    const QString count = QStringLiteral("String(document.querySelectorAll('.leaflet-marker-icon').length)");
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("1"), 10000);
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
        TestMapBridgeWeb test;
        result = QTest::qExec(&test, argc, argv);
    }
    g_display = nullptr;
    return result;
}

#include "tst_mapbridge_web.moc"

// The map bridge against the reference server's map page in a real web engine, on its own Xvfb.
#include "map/ui/TBaiDuMap.h"
#include "map/ui/WebEngineSetup.h"
#include "net/WireText.h"
#include "support/StationServerProcess.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEngineView>
#include <QtTest>

namespace {
QProcess *g_xvfb = nullptr;
bool g_haveDisplay = false;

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
} // namespace

class TestMapBridgeWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void markerArrivesWithItsName();

private:
    QString Evaluate(TBaiDuMap &map, const QString &script);
};

void TestMapBridgeWeb::initTestCase()
{
    // The display is part of the set-up: without it this is a failure, not a skip.
    QVERIFY2(g_haveDisplay, "Xvfb is not available");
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
    StationServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));

    QWebEngineView view;
    view.resize(800, 600);
    view.show();
    TBaiDuMap map(&view);
    QSignalSpy loaded(&map, &TBaiDuMap::DocumentComplete);

    // Called before the page is there: the call waits and runs once it has loaded.
    const QString name = QStringLiteral("罐'\"\\</script>");
    map.tanks(Marker(name, QStringLiteral("121.556"), QStringLiteral("29.874")));
    map.Navigate(TBaiDuMap::PageUrl(server.host(), server.mapPort(), QDateTime::currentDateTime()));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().at(0).toBool(), true); // first load
    QCOMPARE(loaded.first().at(1).toBool(), true); // ok
    QVERIFY(map.PendingScripts().isEmpty());

    const QString count = QStringLiteral("String(document.querySelectorAll('.leaflet-marker-icon').length)");
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("1"), 10000);
    // The page got the name exactly (the marker's title is the label with its break as a blank).
    QCOMPARE(Evaluate(map, QStringLiteral("document.querySelector('.leaflet-marker-icon').title")),
             QStringLiteral("东湖工地 ") + name);

    // The same label removes it again.
    map.deletePoint(QStringLiteral("东湖工地</br>") + name);
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("0"), 10000);

    // "CodeType" is empty on a plain load.
    QString code = QStringLiteral("<none>");
    map.ReadCodeType([&](const QString &value) { code = value; });
    QTRY_COMPARE_WITH_TIMEOUT(code, QString(), 10000);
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
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QProcess process;
    if (!xvfb.isEmpty()) {
        const QString display = QStringLiteral(":%1").arg(90 + (QCoreApplication::applicationPid() % 400));
        process.start(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (process.waitForStarted(5000)) {
            QThread::msleep(1500);
            if (process.state() == QProcess::Running) {
                qputenv("DISPLAY", display.toLatin1());
                qputenv("QT_QPA_PLATFORM", "xcb");
                qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
                g_haveDisplay = true;
                g_xvfb = &process;
            }
        }
    }
    PrepareWebEngine(); // as the client's start does
    int result = 0;
    {
        QApplication app(argc, argv);
        TestMapBridgeWeb test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (g_xvfb) {
        g_xvfb->terminate();
        g_xvfb->waitForFinished(5000);
    }
    return result;
}

#include "tst_mapbridge_web.moc"

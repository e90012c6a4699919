// A tank's info window on the reference server's map page in a real web engine (own Xvfb): the page
// takes the client's marker call as the client sends it, the popup shows the client's lines and follows
// the next update while open, and a command link in it comes back through "CodeType" to the client's
// handler.
#include "app/ui/MainTree.h"
#include "map/ui/TBaiDuMap.h"
#include "map/ui/WebEngineSetup.h"
#include "net/WireText.h"
#include "session/Session.h"
#include "support/StationServerProcess.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QTreeView>
#include <QWebEngineView>
#include <QtTest>

namespace {
bool g_displayReady = false;
QString g_displayError;

STTankMarker Marker(const QString &gps, const QString &name, const QString &weight)
{
    STTankMarker m{};
    SetText(m.GpsId, gps);
    SetText(m.DisplayName, name);
    SetText(m.Lng, QStringLiteral("121.556000"));
    SetText(m.Lat, QStringLiteral("29.874000"));
    SetText(m.Weight, weight);
    SetText(m.GpsState, QStringLiteral("在线"));
    SetText(m.ServiceState, QStringLiteral("正常"));
    SetText(m.IconFile, QStringLiteral("3.gif"));
    SetText(m.SiteName, QStringLiteral("东湖工地"));
    SetText(m.Material, QStringLiteral("干混砂浆"));
    SetText(m.Grade, QStringLiteral("M10"));
    m.FirstOnline = 45000.5;
    m.ServiceExpiry = 46000;
    m.DataTime = 45100.25;
    m.Status = 37.0f;
    return m;
}
} // namespace

class TestMapPopupWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void popupShowsTheClientsLinesAndItsLinksReachTheClient();

private:
    QString Evaluate(TBaiDuMap &map, const QString &script);
};

void TestMapPopupWeb::initTestCase()
{
    // The display is part of the set-up: without it this is a failure, not a skip.
    QVERIFY2(g_displayReady, qPrintable(g_displayError));
}

QString TestMapPopupWeb::Evaluate(TBaiDuMap &map, const QString &script)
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

void TestMapPopupWeb::popupShowsTheClientsLinesAndItsLinksReachTheClient()
{
    StationServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    Session().StationName = QStringLiteral("宁波砂浆站");

    QWidget window;
    window.resize(1000, 700);
    QTreeView tree(&window);
    tree.hide();
    auto *view = new QWebEngineView(&window);
    view->resize(1000, 700);
    window.show();
    TBaiDuMap map(view);

    // The main window's wiring: after a later page load the client reads "CodeType" and acts on it.
    TMainTree handler(&tree, &window);
    QList<QPair<QString, int>> commands;
    handler.Windows().InstrumentCommands = [&](QWidget *, const QString &gpsId, int page) {
        commands << qMakePair(gpsId, page);
    };
    QStringList codes;
    connect(&map, &TBaiDuMap::DocumentComplete, &map, [&](bool first, bool ok) {
        if (!first && ok)
            map.ReadCodeType([&](const QString &value) {
                codes << value;
                handler.HandleMapRequest(value);
            });
    });
    QSignalSpy loaded(&map, &TBaiDuMap::DocumentComplete);
    map.Navigate(TBaiDuMap::PageUrl(server.host(), server.mapPort(), QDateTime::currentDateTime()));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().at(1).toBool(), true);

    const STTankMarker marker = Marker(QStringLiteral("654321"), QStringLiteral("1号罐"), QStringLiteral("800"));
    map.tanks(marker); // exactly the script the client sends
    const QString count = QStringLiteral("String(document.querySelectorAll('.leaflet-marker-icon').length)");
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(map, count), QStringLiteral("1"), 10000);

    // Open the tank's popup as a click on its marker does.
    Evaluate(map, QStringLiteral("document.querySelector('.leaflet-marker-icon').click(), ''"));
    const QString popupText = QStringLiteral("(function(){var p=document.querySelector('.leaflet-popup-content');"
                                             "return p?p.innerText:'<no popup>';})()");
    QTRY_VERIFY_WITH_TIMEOUT(Evaluate(map, popupText).contains(QStringLiteral("GPS编号")), 10000);
    const QString text = Evaluate(map, popupText);
    QVERIFY2(!text.contains(QStringLiteral("undefined")), qPrintable(text));
    for (const QString &line :
         {QStringLiteral("砂浆站点：宁波砂浆站"), QStringLiteral("所属工地：东湖工地"),
          QStringLiteral("GPS编号 ：654321"), QStringLiteral("砂浆罐名：1号罐"), QStringLiteral("当前重量：800"),
          QStringLiteral("首次上线时间：2023-03-15 12:00:00"), QStringLiteral("信号:5 键盘:已加锁")})
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in: ") + text));
    // The command links are there, one per request type.
    QCOMPARE(Evaluate(map, QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                          "'.leaflet-popup-content .tank-actions a'),"
                                          "function(a){return a.textContent;}).join(',')")),
             QStringLiteral("砂浆罐详情,标定,置零,参数还原,锁键盘"));
    // The next cycle's data reaches the open popup; the same data again changes nothing.
    map.tanks(Marker(QStringLiteral("654321"), QStringLiteral("1号罐"), QStringLiteral("900")));
    QTRY_VERIFY_WITH_TIMEOUT(Evaluate(map, popupText).contains(QStringLiteral("当前重量：900")), 10000);
    map.tanks(Marker(QStringLiteral("654321"), QStringLiteral("1号罐"), QStringLiteral("900")));
    QCOMPARE(Evaluate(map, count), QStringLiteral("1"));
    QVERIFY(Evaluate(map, popupText).contains(QStringLiteral("当前重量：900")));
    const QString gallery = qEnvironmentVariable("VELK_GALLERY_DIR");
    if (!gallery.isEmpty()) {
        QTest::qWait(500); // the popup's fade-in
        view->grab().save(gallery + QStringLiteral("/map_popup.png"));
    }

    // "置零" reloads the page with its request; the client reads it and opens the zeroing page.
    Evaluate(map, QStringLiteral("document.querySelector('.tank-actions a[data-code=\"2\"]').click(), ''"));
    QTRY_COMPARE_WITH_TIMEOUT(codes, QStringList{QStringLiteral("2,654321")}, 20000);
    QCOMPARE(commands, (QList<QPair<QString, int>>{{QStringLiteral("654321"), 1}}));
    // The reloaded page still shows the tank.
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
    if (display.start()) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        g_displayReady = true;
    } else {
        g_displayError = display.error();
    }
    PrepareWebEngine(); // as the client's start does
    int result = 0;
    {
        QApplication app(argc, argv);
        TestMapPopupWeb test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_mappopup_web.moc"

// The map bridge's script texts and its waiting calls, without a web engine.
#include "map/ui/TBaiDuMap.h"
#include "map/ui/WebEngineSetup.h"
#include "net/DayNumber.h"
#include "net/WireText.h"

#include <QJsonArray>
#include <QtTest>

namespace {
// Builds the marker most tests here start from; its padded texts and long longitude are there so
// the expected outputs show where the bridge trims and cuts.
STTankMarker KnownMarker()
{
    STTankMarker m{};
    SetText(m.GpsId, QStringLiteral("123456"));
    SetText(m.DisplayName, QStringLiteral("1号罐"));
    SetText(m.Lng, QStringLiteral("121.5500019")); // 11 characters
    SetText(m.Lat, QStringLiteral("29.87"));
    // The blanks around 1250 are expected to be gone in both the arguments and the body, while
    // ServiceState's trailing blank below is expected to stay in the body.
    SetText(m.Weight, QStringLiteral(" 1250 "));
    SetText(m.GpsState, QStringLiteral("在线"));
    SetText(m.ServiceState, QStringLiteral("正常 "));
    // Zero day numbers are expected to read as never powered: FirstOnline gives "未上电" and
    // ServiceExpiry gives "未通电".
    m.FirstOnline = 0;
    m.ServiceExpiry = 0;
    // This time comes back in the body as the real-time data line, so the day number must
    // round-trip to the second.
    m.DataTime = DateTimeToDayNumber(QDateTime(QDate(2020, 9, 15), QTime(8, 5, 3)));
    // The test expects 37 to show as "信号:5 键盘:已加锁", the last line of the body.
    m.Status = 37.0f;
    SetText(m.IconFile, QStringLiteral("15.gif"));
    SetText(m.SiteName, QStringLiteral(" 东湖工地 "));
    SetText(m.Material, QStringLiteral("砂浆"));
    SetText(m.Grade, QStringLiteral("M10"));
    return m;
}
} // namespace

// Each slot builds texts through static TBaiDuMap calls or a TBaiDuMap with no view, so nothing
// here needs a web engine or a display.
class TestMapBridge : public QObject
{
    Q_OBJECT
private slots:
    void tanksArguments();
    void statusLine_data();
    void statusLine();
    void namesCannotBreakTheCall();
    void centerPoint_data();
    void centerPoint();
    void setCenterAndDelete();
    void pageAddress();
    void callsWaitInOrderForThePage();
    void callsGoInBatches_data();
    void callsGoInBatches();
    void engineFlags_data();
    void engineFlags();
};

void TestMapBridge::tanksArguments()
{
    // The body must match character for character, including the mix of full-width and ASCII
    // colons and the blanks before some of them, because QCOMPARE compares whole strings.
    const QString body = QStringLiteral("所属工地：东湖工地<br>"
                                        "GPS编号 ：123456<br>"
                                        "砂浆罐名：1号罐<br>"
                                        "物料名称: 砂浆<br>"
                                        "物料规格：M10<br>"
                                        "当前重量：1250<br>"
                                        "GPS状态 ：在线<br>"
                                        "服务状态：正常 <br>"
                                        "首次上线时间：未上电<br>"
                                        "服务到期时间：未通电<br>"
                                        "实时数据时间：2020-09-15 08:05:03<br>"
                                        "信号:5 键盘:已加锁");
    // Six arguments in order: the longitude cut to its first ten characters (121.5500019 becomes
    // 121.550001), the latitude as given, the label site</br>name, the trimmed weight, the icon
    // file, and the popup HTML with the station name ahead of the body in a code element.
    const QJsonArray expected{QStringLiteral("121.550001"),
                              QStringLiteral("29.87"),
                              QStringLiteral("东湖工地</br>1号罐"),
                              QStringLiteral("1250"),
                              QStringLiteral("15.gif"),
                              QStringLiteral("<p style='font-size:12px'>砂浆站点：宁波砂浆站</p>        "
                                             "<code style='font-size:12px'>") +
                                  body + QStringLiteral("</code>")};
    QCOMPARE(TBaiDuMap::TanksArgs(KnownMarker(), QStringLiteral("宁波砂浆站")), expected);
    // TanksScript must equal the generic ScriptOf call over the same arguments, so both paths
    // produce one text.
    QCOMPARE(TBaiDuMap::TanksScript(KnownMarker(), QStringLiteral("宁波砂浆站")),
             TBaiDuMap::ScriptOf({QStringLiteral("tanks"), expected, {}}));
}

void TestMapBridge::statusLine_data()
{
    // A float column, so the 31.9 row reaches MarkerBody as a fractional status.
    QTest::addColumn<float>("status");
    QTest::addColumn<double>("firstOnline");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("37.0 locked, never powered")
        << 37.0f << 0.0 << QStringLiteral("信号:5 键盘:已加锁") << QStringLiteral("首次上线时间：未上电<br>");
    // A day number of 44089.5 is expected to read as 2020-09-15 12:00:00, and a status of 31.9 as
    // signal 31 with the keypad unlocked.
    QTest::newRow("31.9 truncated, powered") << 31.9f << 44089.5 << QStringLiteral("信号:31 键盘:未加锁")
                                             << QStringLiteral("首次上线时间：2020-09-15 12:00:00<br>");
    // This row's firstLine is only "未上电", which contains() still finds in the full line.
    QTest::newRow("0") << 0.0f << 0.0 << QStringLiteral("信号:0 键盘:未加锁") << QStringLiteral("未上电");
}

void TestMapBridge::statusLine()
{
    QFETCH(float, status);
    QFETCH(double, firstOnline);
    QFETCH(QString, tail);
    QFETCH(QString, firstLine);
    STTankMarker m = KnownMarker();
    m.Status = status;
    m.FirstOnline = firstOnline;
    const QString body = TBaiDuMap::MarkerBody(m);
    // endsWith requires the status line to be the last thing in the body.
    QVERIFY2(body.endsWith(tail), qPrintable(body));
    QVERIFY2(body.contains(firstLine), qPrintable(body));
}

void TestMapBridge::namesCannotBreakTheCall()
{
    STTankMarker m = KnownMarker();
    // The name carries each character that could end the quoted argument or the enclosing script
    // element: single quote, double quote, backslash and a closing script tag.
    SetText(m.DisplayName, QStringLiteral("a'b\"c\\</script>"));
    SetText(m.SiteName, QStringLiteral("x'y"));
    const QString script = TBaiDuMap::TanksScript(m, QStringLiteral("站'\n"));
    QVERIFY(!script.contains(QStringLiteral("</script>")));
    QVERIFY(script.contains(QStringLiteral("x\\'y\\u003c/br\\u003ea\\'b\\\"c\\\\\\u003c/script\\u003e")));
    QVERIFY(script.contains(QStringLiteral("砂浆罐名：a\\'b\\\"c\\\\\\u003c/script\\u003e\\u003cbr\\u003e")));
    // A newline in the station name becomes \n, so the call stays on one line.
    QVERIFY(script.contains(QStringLiteral("砂浆站点：站\\'\\n\\u003c/p\\u003e")));
    // deletePoint gets the same label text, so the page matches the marker it made.
    QCOMPARE(TBaiDuMap::DeletePointScript(QStringLiteral("x'y</br>a'b")),
             QStringLiteral("deletePoint('x\\'y\\u003c/br\\u003ea\\'b')"));
    // A batch carries its JSON text as one escaped literal: no name ends it early.
    const QStringList batch = TBaiDuMap::BatchScripts({{QStringLiteral("tanks"), TBaiDuMap::TanksArgs(m, {}), {}}});
    QCOMPARE(batch.size(), 1);
    // Inside the velkApply literal, the JSON text's own double quotes appear as \".
    QVERIFY(batch.first().startsWith(QStringLiteral("velkApply('[[\\\"tanks\\\",")));
    QVERIFY(batch.first().endsWith(QStringLiteral("]]')")));
    // Every single quote except the two that delimit the literal is escaped, so no name can end
    // the literal early.
    QCOMPARE(batch.first().count(QLatin1Char('\'')), batch.first().count(QStringLiteral("\\'")) + 2);
    QVERIFY(!batch.first().contains(QLatin1Char('<')));
}

void TestMapBridge::centerPoint_data()
{
    QTest::addColumn<QString>("lng");
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("script"); // empty: nothing is sent
    QTest::newRow("plain") << QStringLiteral("121.556") << QStringLiteral("29.874")
                           << QStringLiteral("CenterPoint(121.556,29.874,16)");
    // CenterPoint keeps the whole longitude text, unlike the tanks arguments, which keep ten
    // characters.
    QTest::newRow("whole longitude used") << QStringLiteral("121.5560001") << QStringLiteral("29.874")
                                          << QStringLiteral("CenterPoint(121.5560001,29.874,16)");
    // -1,-1 is still sent: the coordinates are not range-checked.
    QTest::newRow("not in cache") << QStringLiteral("-1") << QStringLiteral("-1")
                                  << QStringLiteral("CenterPoint(-1,-1,16)");
    QTest::newRow("text") << QStringLiteral("abc") << QStringLiteral("29.874") << QString();
    // A comma as decimal separator makes the latitude invalid, so nothing is sent.
    QTest::newRow("bad latitude") << QStringLiteral("121.5") << QStringLiteral("29,8") << QString();
    // The whole text is checked, so anything that is not a number past the tenth character still
    // rejects it.
    QTest::newRow("11th character not a number")
        << QStringLiteral("121.556000x") << QStringLiteral("29.8") << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestMapBridge::centerPoint()
{
    QFETCH(QString, lng);
    QFETCH(QString, lat);
    QFETCH(QString, script);
    // CenterPointScript returns an optional, which is empty when either coordinate fails.
    const auto built = TBaiDuMap::CenterPointScript(lng, lat, 16);
    if (script.isEmpty())
        QVERIFY2(!built, qPrintable(built.value_or(QString())));
    else
        QCOMPARE(built.value_or(QString()), script);
}

void TestMapBridge::setCenterAndDelete()
{
    // An empty place name gives no script.
    QVERIFY(!TBaiDuMap::SetCenterScript(QString()));
    QCOMPARE(TBaiDuMap::SetCenterScript(QStringLiteral("宁波")).value_or(QString()),
             QStringLiteral("SetCenter('宁波')"));
    QCOMPARE(TBaiDuMap::ClearScript(), QStringLiteral("clear()"));
}

void TestMapBridge::pageAddress()
{
    const QUrl url =
        TBaiDuMap::PageUrl(QStringLiteral("127.0.0.1"), 8080, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    // t1 is the given time as yyyyMMddhhmmss, so loads at different times get different addresses.
    QCOMPARE(url.toString(), QStringLiteral("http://127.0.0.1:8080/index.html?t1=20240102030405"));
}

void TestMapBridge::callsWaitInOrderForThePage()
{
    // With no view there is no page, so every accepted call stays in PendingScripts in call order.
    TBaiDuMap map(nullptr);
    map.SetCenter(QString()); // sends nothing
    map.SetCenter(QStringLiteral("宁波"));
    map.tanks(KnownMarker());
    map.CenterPoint(QStringLiteral("x"), QStringLiteral("1"), 3); // sends nothing
    map.deletePoint(QStringLiteral("东湖工地</br>1号罐"));
    const QStringList waiting = map.PendingScripts();
    QCOMPARE(waiting.size(), 3);
    QCOMPARE(waiting.at(0), QStringLiteral("SetCenter('宁波')"));
    QVERIFY(waiting.at(1).startsWith(QStringLiteral("tanks('121.550001'")));
    QVERIFY(waiting.at(2).startsWith(QStringLiteral("deletePoint(")));
    // A clear makes the markers still waiting pointless; it waits after the other calls.
    map.clear();
    // clear drops the waiting tanks call but keeps SetCenter and deletePoint where they were, and
    // is queued last.
    QCOMPARE(map.PendingScripts(), (QStringList{waiting.at(0), waiting.at(2), QStringLiteral("clear()")}));
}

// The page gets its calls in runs: every page call in one velkApply, a script of the client's own
// alone in its place, and a run split where it would grow past the limit.
void TestMapBridge::callsGoInBatches_data()
{
    QTest::addColumn<int>("markers");
    QTest::addColumn<bool>("ownScript");
    QTest::addColumn<QList<int>>("runs"); // calls per script; 0 for the own script
    QTest::newRow("one marker") << 1 << false << QList<int>{1};
    QTest::newRow("a station's markers") << 400 << false << QList<int>{400};
    // With 10 markers the own script goes in before the sixth marker (i == 5), which splits the
    // calls into runs of 5, 0 and 5.
    QTest::newRow("own script in the middle") << 10 << true << QList<int>{5, 0, 5};
    // MaxBatch + 1 calls give one full run and then a run of one.
    QTest::newRow("over the limit") << TBaiDuMap::MaxBatch + 1 << false << QList<int>{TBaiDuMap::MaxBatch, 1};
}

void TestMapBridge::callsGoInBatches()
{
    QFETCH(int, markers);
    QFETCH(bool, ownScript);
    QFETCH(QList<int>, runs);
    TBaiDuMap map(nullptr);
    for (int i = 0; i < markers; ++i) {
        if (ownScript && i == markers / 2)
            map.RunScript(QStringLiteral("document.title='x'"));
        STTankMarker m = KnownMarker();
        SetText(m.GpsId, QString::number(100000 + i));
        map.tanks(m);
    }
    // OutgoingScripts gives the scripts as they would be sent: one per run, plus one per script of
    // the client's own.
    const QStringList scripts = map.OutgoingScripts();
    QCOMPARE(scripts.size(), runs.size());
    // next walks the GPS ids from 100000 upward across all runs; own-script entries do not advance
    // it because they carry no marker.
    int next = 100000;
    for (int i = 0; i < runs.size(); ++i) {
        if (runs.at(i) == 0) {
            QCOMPARE(scripts.at(i), QStringLiteral("document.title='x'"));
            continue;
        }
        QVERIFY(scripts.at(i).startsWith(QStringLiteral("velkApply('")));
        // Each tanks call in a run appears exactly once as the escaped JSON head [\"tanks\",.
        QCOMPARE(scripts.at(i).count(QStringLiteral("[\\\"tanks\\\",")), runs.at(i));
        // In the order they were made.
        for (int k = 0; k < runs.at(i); ++k, ++next) {
            const QString gps = QStringLiteral("GPS编号 ：%1").arg(next);
            QVERIFY2(scripts.at(i).contains(gps), qPrintable(gps));
        }
        // A run's first id must appear before its last, so calls keep their order inside the run.
        if (runs.at(i) > 1)
            QVERIFY(scripts.at(i).indexOf(QString::number(next - runs.at(i))) <
                    scripts.at(i).indexOf(QString::number(next - 1)));
    }
}

// What the client adds to the web engine's flags, and what it leaves as the user set it.
void TestMapBridge::engineFlags_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("gpu");
    QTest::addColumn<QByteArray>("expected");
    // With no flags given, both flags are added.
    QTest::newRow("none") << QByteArray() << false << QByteArray("--disable-gpu --js-flags=--optimize-for-size");
    QTest::newRow("the user's flags stay first")
        << QByteArray("--no-sandbox") << false << QByteArray("--no-sandbox --disable-gpu --js-flags=--optimize-for-size");
    // A flag already present is kept as given, even with another value, and is not added again.
    QTest::newRow("nothing twice") << QByteArray("--disable-gpu --js-flags=--max-semi-space-size=1") << false
                                   << QByteArray("--disable-gpu --js-flags=--max-semi-space-size=1");
    // With the GPU in use, --disable-gpu is left out.
    QTest::newRow("with the GPU") << QByteArray() << true << QByteArray("--js-flags=--optimize-for-size");
}

void TestMapBridge::engineFlags()
{
    QFETCH(QByteArray, given);
    QFETCH(bool, gpu);
    QFETCH(QByteArray, expected);
    QCOMPARE(WebEngineFlags(given, gpu), expected);
}

// QTEST_MAIN runs the slots in their declared order, and each _data slot supplies the rows for the
// slot of the same name.
QTEST_MAIN(TestMapBridge)
#include "tst_mapbridge.moc"

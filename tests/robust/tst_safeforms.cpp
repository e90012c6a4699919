// The safe forms: no password in the settings file, a login without any credential store, hostile names
// that stay text in the map page's scripts, and a damaged "velk.cache" that costs nothing but itself.
#include "alarms/SerialWarnMessageUnit.h"
#include "alarms/TWarnMessageManage.h"
#include "map/ui/TBaiDuMap.h"
#include "net/DayNumber.h"
#include "platform/CredentialStore.h"
#include "platform/Now.h"
#include "robust/RobustSupport.h"
#include "session/LoginExchange.h"
#include "session/LoginSettings.h"
#include "session/Session.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace robust;

namespace {
// Every file under dir that holds needle.
QStringList FilesHolding(const QString &dir, const QByteArray &needle)
{
    // Walks dir and all its subdirectories, hidden files included, and reads each whole file; a
    // file that cannot be opened does not count as a hit.
    QStringList hits;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            hits << f.fileName();
    }
    return hits;
}

// Builds a handled alarm of kind 3 for gpsId with the given state; the tank name is 罐 followed by
// the ID, and the time 45000.5 is a day number on the same day as the clock that
// damagedCacheIsSkipped sets.
STWarnMessage Handled(const QString &gpsId, qint32 state)
{
    STWarnMessage m;
    m.Kind = 3;
    m.setGpsId(gpsId);
    m.setTankName(QStringLiteral("罐") + gpsId);
    m.Time = 45000.5;
    m.State = state;
    return m;
}
} // namespace

class TestSafeForms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordNeverInSettings_data();
    void passwordNeverInSettings();
    void loginWithoutCredentialStore();
    void hostileNamesStayText_data();
    void hostileNamesStayText();
    void damagedCacheIsSkipped_data();
    void damagedCacheIsSkipped();

private:
    QString m_settingsDir;
};

void TestSafeForms::initTestCase()
{
    m_settingsDir = velktest::IsolateSettings();
}

void TestSafeForms::passwordNeverInSettings_data()
{
    QTest::addColumn<bool>("storeAvailable");
    QTest::newRow("credential store there") << true;
    QTest::newRow("no credential store") << false;
}

void TestSafeForms::passwordNeverInSettings()
{
    // Runs once with a credential store that reports itself available and once with one that does
    // not; in both, the settings files must hold no form of the password.
    QFETCH(bool, storeAvailable);
    const QString password = QStringLiteral("Pw-7731secret");
    TMemoryCredentialStore store(storeAvailable);
    SaveStoredLogin(QStringLiteral("10001"), QStringLiteral("admin"), password, store);
    // Flushes the settings to disk so the scan below sees what SaveStoredLogin wrote.
    QSettings().sync();
    const QByteArray clear = password.toUtf8();
    // The password is sought as UTF-8, as standard and URL-safe Base64, as hex and as its raw
    // UTF-16 code units, two bytes per character, so a simple encoding of it is caught too.
    for (const QByteArray &form :
         {clear, clear.toBase64(), clear.toBase64(QByteArray::Base64UrlEncoding), clear.toHex(),
          QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)})
        QVERIFY2(FilesHolding(m_settingsDir, form).isEmpty(), form.constData());
    // The rest of the remembered login is there, and the password comes back only from the store.
    QVERIFY(!FilesHolding(m_settingsDir, "admin").isEmpty());
    const TStoredLogin stored = LoadStoredLogin(store);
    QCOMPARE(stored.UserName, QStringLiteral("admin"));
    // Without a store the password is remembered nowhere, so it loads as an empty string while the
    // user name still comes back from the settings.
    QCOMPARE(stored.Password, storeAvailable ? password : QString());
    // Removes the remembered login so the next data row starts with nothing stored.
    ClearStoredLogin(store);
}

void TestSafeForms::loginWithoutCredentialStore()
{
    // No session bus: the system store cannot be reached. It says so within its time-out, nothing is
    // remembered, and the login itself goes on.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velk-bus");
    TKeychainCredentialStore store(QStringLiteral("VelkClientTest"), 2000);
    QElapsedTimer timer;
    timer.start();
    SaveStoredLogin(QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"), store);
    const TStoredLogin stored = LoadStoredLogin(store);
    // The bound covers the save and the load together, so a store that waited without end on the
    // missing bus would fail here.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!store.IsAvailable());
    QCOMPARE(stored.Password, QString());
    QCOMPARE(stored.StationId, QStringLiteral("10001"));

    // The login runs against a station server started with the empty data set; an accepted status
    // with a positive login number shows that the missing store did not stop it.
    StationServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    TLoginExchange login(server.host(), server.protocolPort(), 5000);
    const TLoginOutcome outcome =
        login.Login(QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"));
    QCOMPARE(int(outcome.Status), int(TLoginStatus::Accepted));
    QVERIFY(outcome.Info.LoginNumber > 0);
    ClearStoredLogin(store);
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// Each name, pasted into a script unescaped, would end a quoted string, close the script element,
// split a line, open a template substitution or break out of a call and set velkCanary.
void TestSafeForms::hostileNamesStayText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quote") << QStringLiteral("罐'1");
    QTest::newRow("double quote") << QStringLiteral("罐\"1");
    QTest::newRow("backslash") << QStringLiteral("罐\\");
    QTest::newRow("script end") << QStringLiteral("</script><script>velkCanary=1</script>");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("template") << QStringLiteral("${velkCanary=1}`");
    QTest::newRow("breakout") << QStringLiteral("');velkCanary=1;('");
}

void TestSafeForms::hostileNamesStayText()
{
    // The page's functions stand in as recorders; every argument must arrive exactly and the canary
    // must stay undefined.
    QFETCH(QString, name);
    QJSEngine engine;
    // Stands in for the map page: tanks records all its arguments as one array, deletePoint and
    // SetCenter record their single argument, and velkCanary is declared but never assigned.
    engine.evaluate(QStringLiteral("var velkCanary; var calls = [];"
                                   "function tanks() { calls.push(Array.prototype.slice.call(arguments)); }"
                                   "function deletePoint(l) { calls.push([l]); }"
                                   "function SetCenter(c) { calls.push([c]); }"));
    // The marker's text fields have fixed sizes, so a long name may be cut; GetTrimmed reads back
    // what was kept, and the expected values below use that rather than the full name.
    STTankMarker marker{};
    SetText(marker.GpsId, QStringLiteral("100001"));
    SetText(marker.DisplayName, name);
    SetText(marker.SiteName, name);
    SetText(marker.Lng, QStringLiteral("121.556"));
    SetText(marker.Lat, QStringLiteral("29.874"));
    SetText(marker.Weight, QStringLiteral("5000"));
    SetText(marker.IconFile, QStringLiteral("1"));
    SetText(marker.Material, name);
    const QString shown = GetTrimmed(marker.DisplayName); // what fits the field
    // If SetCenterScript gives no script, the empty string evaluates to nothing and records no
    // call, so the count of three below also requires a centring script for every name.
    const QString scripts[] = {TBaiDuMap::TanksScript(marker, name),
                               TBaiDuMap::DeletePointScript(shown + QStringLiteral("</br>") + shown),
                               TBaiDuMap::SetCenterScript(name).value_or(QString())};
    for (const QString &script : scripts) {
        const QJSValue result = engine.evaluate(script);
        QVERIFY2(!result.isError(), qPrintable(script + QLatin1Char('\n') + result.toString()));
    }
    QCOMPARE(engine.evaluate(QStringLiteral("typeof velkCanary")).toString(), QStringLiteral("undefined"));
    const QJSValue calls = engine.evaluate(QStringLiteral("calls"));
    QCOMPARE(calls.property(QStringLiteral("length")).toInt(), 3);
    // Each call's text arguments hold the names as given, character for character.
    const QJSValue tanks = calls.property(0);
    // The six arguments of tanks are longitude, latitude, the site and tank label joined by </br>,
    // weight, icon and the popup HTML.
    QCOMPARE(tanks.property(QStringLiteral("length")).toInt(), 6);
    const QString site = GetTrimmed(marker.SiteName);
    QCOMPARE(tanks.property(0).toString(), QStringLiteral("121.556"));
    QCOMPARE(tanks.property(1).toString(), QStringLiteral("29.874"));
    QCOMPARE(tanks.property(2).toString(), site + QStringLiteral("</br>") + shown);
    QCOMPARE(tanks.property(3).toString(), QStringLiteral("5000"));
    QCOMPARE(tanks.property(4).toString(), QStringLiteral("1"));
    const QString popup = tanks.property(5).toString();
    // The popup opens with the full name as given, not the trimmed field, and is followed by the
    // site, tank and material lines, each ended by <br>.
    QVERIFY2(popup.startsWith(QStringLiteral("<p style='font-size:12px'>砂浆站点：") + name + QStringLiteral("</p>")),
             qPrintable(popup));
    for (const QString &line : {QStringLiteral("所属工地：") + site, QStringLiteral("砂浆罐名：") + shown,
                                QStringLiteral("物料名称: ") + GetTrimmed(marker.Material)})
        QVERIFY2(popup.contains(line + QStringLiteral("<br>")), qPrintable(popup));
    QCOMPARE(calls.property(1).property(0).toString(), shown + QStringLiteral("</br>") + shown);
    QCOMPARE(calls.property(2).property(0).toString(), name);
}

void TestSafeForms::damagedCacheIsSkipped_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kept"); // records of the damaged file that are still read
    // good is a complete two-record cache, and each row damages a copy of it. Cutting ten bytes
    // from the end leaves only the first record whole, two bytes do not hold a whole count, and
    // ffffffff is a count of -1.
    const QByteArray good =
        EncodeHandledList({Handled(QStringLiteral("100001"), 1), Handled(QStringLiteral("100002"), 2)});
    QTest::newRow("cut in the second record") << good.left(good.size() - 10) << 1;
    QTest::newRow("cut in the count") << good.left(2) << 0;
    QTest::newRow("garbage") << QByteArray("this is not a cache file at all") << 0;
    QTest::newRow("negative count") << QByteArray::fromHex("ffffffff") << 0;
    QByteArray huge = good;
    // Overwrites the four count bytes so that the count claims far more records than follow; both
    // real records are still read.
    huge[0] = char(0xff), huge[1] = char(0xff), huge[2] = char(0xff), huge[3] = char(0x7f);
    QTest::newRow("count far beyond the records") << huge << 2;
    QByteArray flipped = good;
    flipped[5] = 'X'; // first record's signature
    // A bad signature in the first record drops both records, even though the second one is
    // intact.
    QTest::newRow("broken signature") << flipped << 0;
}

void TestSafeForms::damagedCacheIsSkipped()
{
    QFETCH(QByteArray, content);
    QFETCH(int, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velk.cache"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    LogLines log;
    TWarnMessageManageOptions options;
    options.CachePath = path;
    // Fixes the time at day number 45000.6, the same day as the records' time 45000.5.
    TTestClock clock(DayNumberToDateTime(45000.6));
    QObject counts;
    options.CountReceiver = &counts;
    TWarnMessageManage manager(options);
    QVERIFY(log.has(QStringLiteral("告警缓存文件")));
    QCOMPARE(manager.HandledList().size(), kept);

    // What is written afterwards is a whole file holding what was kept.
    QVERIFY(manager.SaveHandledList());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const THandledListRead read = DecodeHandledList(f.readAll());
    QVERIFY(read.Complete);
    QCOMPARE(read.Items.size(), kept);
    TWarnMessageManage again(options);
    QCOMPARE(again.HandledList().size(), kept);
}

QTEST_MAIN(TestSafeForms)
#include "tst_safeforms.moc"

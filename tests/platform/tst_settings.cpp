/*
 * Checks the settings file and the remembered login: how loading treats missing or bad values,
 * that the password only ever goes to a credential store, clearing, the on/off switches, the
 * server settings with their fallbacks, and a keychain store that has no bus. initTestCase
 * isolates the settings folder once. init deletes the settings file before every test, and
 * SetKeyContent writes raw INI text to SettingsLocation. TMemoryCredentialStore keeps passwords in
 * memory and can be made unavailable.
 */
#include "platform/CredentialStore.h"
#include "platform/Settings.h"
#include "session/LoginSettings.h"
#include "session/Session.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {
// The settings key as raw file content; a null array means the key does not exist.
void SetKeyContent(const QByteArray &content)
{
    const QString path = SettingsLocation();
    // Removing first means each row starts from exactly the given content.
    QFile::remove(path);
    // QByteArray() is null and means no file at all, whereas QByteArray("") is empty but not null
    // and creates an empty file.
    if (content.isNull())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray KeyContent()
{
    QFile file(SettingsLocation());
    // A missing file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the settings folder, concatenated: a secret must appear in none of them.
QByteArray AllSettingsFiles(const QString &root)
{
    QByteArray all;
    // Hidden is included so that dot-files are searched as well.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // The returned root is kept for AllSettingsFiles.
    void initTestCase() { m_root = velktest::IsolateSettings(); }
    // init runs before every test function and before every data row.
    void init() { SetKeyContent(QByteArray()); }
    void loadingRules_data();
    void loadingRules();
    void rememberSavesButNeverThePassword();
    void clearingCreatesNoKey();
    void switches_data();
    void switches();
    void serverSettings_data();
    void serverSettings();
    void keychainWithoutServiceGivesUp();

private:
    QString m_root;
};

void TestSettings::loadingRules_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("storedPassword"); // empty: nothing in the credential store
    QTest::addColumn<bool>("storeAvailable");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("remember");

    const QByteArray login = "[General]\nStationID=10001\nUserID=admin\n";
    QTest::newRow("key absent") << QByteArray() << QString() << true << 249 << 19 << false;
    QTest::newRow("both integers") << QByteArray("[General]\nLeftPanleWidth=300\nMapLevel=15\n") << QString() << true
                                   << 300 << 15 << false;
    // Width 300 is present, yet both values fall back together when one of them is missing.
    QTest::newRow("MapLevel missing") << QByteArray("[General]\nLeftPanleWidth=300\n") << QString() << true << 272 << 18
                                      << false;
    QTest::newRow("width missing") << QByteArray("[General]\nMapLevel=15\n") << QString() << true << 272 << 18 << false;
    QTest::newRow("width not an integer")
        << QByteArray("[General]\nLeftPanleWidth=wide\nMapLevel=15\n") << QString() << true << 272 << 18 << false;
    QTest::newRow("key present but empty") << QByteArray("") << QString() << true << 272 << 18 << false;
    // Remember holds only when station, user and password are all present.
    QTest::newRow("all three remembered") << login + "LeftPanleWidth=260\nMapLevel=17\n"
                                          << QStringLiteral("pw") << true << 260 << 17 << true;
    QTest::newRow("password not in store") << login << QString() << true << 272 << 18 << false;
    // Without a credential store the password cannot be remembered; the other two still are.
    QTest::newRow("no credential store") << login << QString() << false << 272 << 18 << true;
    QTest::newRow("user name empty") << QByteArray("[General]\nStationID=10001\nUserID=\n") << QStringLiteral("pw")
                                     << true << 272 << 18 << false;
}

void TestSettings::loadingRules()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, storedPassword);
    QFETCH(bool, storeAvailable);
    QFETCH(int, width);
    QFETCH(int, level);
    QFETCH(bool, remember);

    SetKeyContent(key);
    TMemoryCredentialStore store;
    // An empty password means nothing is written to the store.
    if (!storedPassword.isEmpty())
        store.Write(RememberedPasswordKey, storedPassword);
    store.SetAvailable(storeAvailable);

    const TStoredLogin stored = LoadStoredLogin(store);
    // {249, 19} applies only when Layout is empty.
    const TStoredLayout layout = stored.Layout.value_or(TStoredLayout{249, 19});
    QCOMPARE(layout.LeftPanelWidth, width);
    QCOMPARE(layout.MapLevel, level);
    // KeyOpened follows whether the file exists, so it is true even for an empty file.
    QCOMPARE(stored.KeyOpened, !key.isNull());
    QCOMPARE(stored.Remember, remember);
    QCOMPARE(stored.Password, storedPassword);
    if (key.contains("StationID=10001"))
        QCOMPARE(stored.StationId, QStringLiteral("10001"));
    // Loading never creates the key.
    QCOMPARE(SettingsKeyExists(), !key.isNull());
}

void TestSettings::rememberSavesButNeverThePassword()
{
    // A value left by an older installation is dropped at the next save.
    SetKeyContent("[General]\nUserPwd=oldsecret\nMapLevel=16\nLeftPanleWidth=250\n");
    TMemoryCredentialStore store;
    const QString password = QStringLiteral("Zx9!密码");
    SaveStoredLogin(QStringLiteral("10001"), QStringLiteral("操作员甲"), password, store);

    const QByteArray file = KeyContent();
    QVERIFY(!file.contains("UserPwd"));
    QVERIFY(!file.contains("oldsecret"));
    // This searches every file under the root for the password's UTF-8 bytes, not just the
    // settings file.
    QVERIFY(!AllSettingsFiles(m_root).contains(password.toUtf8()));
    QCOMPARE(store.Read(RememberedPasswordKey), std::optional<QString>(password));

    const TStoredLogin stored = LoadStoredLogin(store);
    QCOMPARE(stored.StationId, QStringLiteral("10001"));
    QCOMPARE(stored.UserName, QStringLiteral("操作员甲"));
    QCOMPARE(stored.Password, password);
    QVERIFY(stored.Remember);
    QVERIFY(stored.Layout);
    // The saved file keeps MapLevel 16 from the earlier content.
    QCOMPARE(stored.Layout->MapLevel, 16);

    // With the store gone, saving still remembers station and user, and the password goes nowhere.
    TMemoryCredentialStore none(false);
    // This store is unavailable.
    SaveStoredLogin(QStringLiteral("10002"), QStringLiteral("u2"), QStringLiteral("other-secret"), none);
    QVERIFY(!AllSettingsFiles(m_root).contains("other-secret"));
    // The station is still saved even though the password is not.
    QCOMPARE(ReadSettingString(SettingName::StationID), std::optional<QString>(QStringLiteral("10002")));
}

void TestSettings::clearingCreatesNoKey()
{
    TMemoryCredentialStore store;
    store.Write(RememberedPasswordKey, QStringLiteral("pw"));
    // Clearing when no file exists must not create one, and it empties the store.
    ClearStoredLogin(store);
    QVERIFY(!SettingsKeyExists());
    QCOMPARE(store.Count(), 0);

    SaveStoredLogin(QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("pw"), store);
    WriteMapLevel(14);
    ClearStoredLogin(store);
    // Station and user become empty strings rather than being removed, and MapLevel survives the
    // clear.
    QCOMPARE(ReadSettingString(SettingName::StationID), std::optional<QString>(QString()));
    QCOMPARE(ReadSettingString(SettingName::UserID), std::optional<QString>(QString()));
    QCOMPARE(ReadSettingInt(SettingName::MapLevel), std::optional<int>(14));
    QCOMPARE(store.Count(), 0);
}

void TestSettings::switches_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("closeSearch");
    QTest::newRow("key absent") << QByteArray() << false << false;
    QTest::newRow("values missing") << QByteArray("[General]\nMapLevel=3\n") << false << false;
    QTest::newRow("one") << QByteArray("[General]\nSoundEnable=1\nIsCloseSearch=1\n") << true << true;
    QTest::newRow("zero") << QByteArray("[General]\nSoundEnable=0\nIsCloseSearch=0\n") << false << false;
    // "yes" and an empty value both read as false.
    QTest::newRow("unreadable") << QByteArray("[General]\nSoundEnable=yes\nIsCloseSearch=\n") << false << false;
}

void TestSettings::switches()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, sound);
    QFETCH(bool, closeSearch);
    SetKeyContent(key);
    QCOMPARE(ReadSoundEnable(), sound);
    QCOMPARE(ReadIsCloseSearch(), closeSearch);

    // Writing creates the key and stores a 1/0 integer.
    QVERIFY(WriteSoundEnable(!sound));
    QVERIFY(WriteIsCloseSearch(!closeSearch));
    QCOMPARE(ReadSoundEnable(), !sound);
    QCOMPARE(ReadIsCloseSearch(), !closeSearch);
    // The stored value is the integer 1 or 0. For example, sound false is written as true and read
    // back as 1.
    QCOMPARE(ReadSettingInt(SettingName::SoundEnable), std::optional<int>(sound ? 0 : 1));
}

void TestSettings::serverSettings_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("instrumentPort");
    QTest::addColumn<QString>("mapKey");
    QTest::newRow("defaults") << QByteArray() << QStringLiteral("127.0.0.1") << 8098 << 7890
                              << QStringLiteral("Qm7RtXw2LpZk9VbNc4HsJd8FgYe3Ua6T");
    QTest::newRow("configured") << QByteArray("[General]\nServerHost=127.0.0.1\nServerPort=18098\n"
                                              "InstrumentPort=17890\nMapServiceKey=k2\n")
                                << QStringLiteral("127.0.0.1") << 18098 << 17890 << QStringLiteral("k2");
    // Each value falls back to its default: a blank host, port 70000 (beyond quint16), a
    // non-integer instrument port and an empty map key.
    QTest::newRow("unusable values fall back")
        << QByteArray("[General]\nServerHost=  \nServerPort=70000\nInstrumentPort=x\nMapServiceKey=\n")
        << QStringLiteral("127.0.0.1") << 8098 << 7890 << QStringLiteral("Qm7RtXw2LpZk9VbNc4HsJd8FgYe3Ua6T");
}

void TestSettings::serverSettings()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, instrumentPort);
    QFETCH(QString, mapKey);
    SetKeyContent(key);
    const TServerSettings s = ReadServerSettings();
    QCOMPARE(s.Host, host);
    QCOMPARE(int(s.Port), port);
    QCOMPARE(int(s.InstrumentPort), instrumentPort);
    QCOMPARE(s.MapServiceKey, mapKey);
    // Reading the defaults does not create the key (the login window's rule depends on it).
    QCOMPARE(SettingsKeyExists(), !key.isNull());

    // Only the ports change. The map key must come back as it was read.
    TServerSettings changed = s;
    changed.Port = 9000;
    changed.MapPort = 9080;
    QVERIFY(WriteServerSettings(changed));
    QCOMPARE(ReadServerSettings().Port, quint16(9000));
    QCOMPARE(ReadServerSettings().MapPort, quint16(9080));
    QCOMPARE(ReadServerSettings().MapServiceKey, mapKey);
}

void TestSettings::keychainWithoutServiceGivesUp()
{
    // No session bus: the store must answer "unavailable" instead of hanging, and keep no clear copy.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velk-test-bus");
    TKeychainCredentialStore store(QStringLiteral("VelkClientTest"), 2000);
    const QString secret = QStringLiteral("never-in-clear-4711");
    QVERIFY(!store.Write(RememberedPasswordKey, secret));
    QVERIFY(!store.IsAvailable());
    QCOMPARE(store.Read(RememberedPasswordKey), std::nullopt);
    // Removing through an unavailable store still reports success.
    QVERIFY(store.Remove(RememberedPasswordKey));
    // The failed write must not leave the secret in any settings file.
    QVERIFY(!AllSettingsFiles(m_root).contains(secret.toUtf8()));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

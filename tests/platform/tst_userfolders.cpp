// The user's folders: the alarm cache moves from the program's folder to the data folder once, and the
// tool window and the software download share one download folder.
#include "alarms/AlarmTestSupport.h"
#include "app/ui/TfrmMainMenu.h"
#include "support/MouseSim.h"
#include "controls/T360Button.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "support/TestSupport.h"
#include "update/TThreadDownloadFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class TestUserFolders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void foldersAreTheUsers();
    void oldFileMovedOnce();
    void alarmCacheTakenOverFromTheProgramFolder();
    void oneDownloadFolder();

private:
    QTemporaryDir m_home;
};

void TestUserFolders::initTestCase()
{
    velktest::IsolateSettings();
    // The real locations, but under a home of this test's own.
    QStandardPaths::setTestModeEnabled(false);
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
}

void TestUserFolders::init()
{
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
}

void TestUserFolders::foldersAreTheUsers()
{
    const QString data = m_home.filePath(QStringLiteral("data/VelkClient"));
    QCOMPARE(UserDataFolder(), data);
    QCOMPARE(UserLogFolder(), data + QStringLiteral("/logs"));
    QVERIFY(UserDownloadFolder().startsWith(m_home.path()));
    QVERIFY(UserDownloadFolder().endsWith(QStringLiteral("/VelkClient")));
    QCOMPARE(TWarnMessageManage::DefaultCachePath(), data + QStringLiteral("/velk.cache"));
}

void TestUserFolders::oldFileMovedOnce()
{
    QTemporaryDir program;
    const QString old = program.filePath(QStringLiteral("velk.cache"));
    const QByteArray bytes("\x01\x00\x00\x00TPF0\x12TSerialWarnMessage", 27);
    QVERIFY(WriteAll(old, bytes));

    const QString adopted = AdoptedDataFile(QStringLiteral("velk.cache"), program.path());
    QCOMPARE(adopted, UserDataFolder() + QStringLiteral("/velk.cache"));
    QCOMPARE(ReadAll(adopted), bytes); // byte for byte
    QVERIFY(!QFile::exists(old));

    // Once the new file exists, a file that turns up in the old place again is left alone.
    QVERIFY(WriteAll(old, "other"));
    QCOMPARE(AdoptedDataFile(QStringLiteral("velk.cache"), program.path()), adopted);
    QCOMPARE(ReadAll(adopted), bytes);
    QVERIFY(QFile::exists(old));

    // Nothing in either place: the new path, no file made.
    QCOMPARE(AdoptedDataFile(QStringLiteral("none.dat"), program.path()),
             UserDataFolder() + QStringLiteral("/none.dat"));
    QVERIFY(!QFile::exists(UserDataFolder() + QStringLiteral("/none.dat")));
}

void TestUserFolders::alarmCacheTakenOverFromTheProgramFolder()
{
    // An earlier version's cache beside the executable, with one shielded alarm.
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velk.cache"));
    QFile::remove(besideProgram);
    {
        TManagerFixture before(besideProgram);
        before.offer(3, QStringLiteral("100001"));
        before.manager->HandleWarnMessage(QStringLiteral("100001"), WarnShielded);
        QVERIFY(QFile::exists(besideProgram));
    }
    const QByteArray oldBytes = ReadAll(besideProgram);

    // The default path takes it over: the shielded alarm stays suppressed after the "upgrade".
    TManagerFixture after(QString(), 45000.25 + Minute);
    QCOMPARE(after.manager->CachePath(), UserDataFolder() + QStringLiteral("/velk.cache"));
    QCOMPARE(after.manager->HandledList().size(), 1);
    after.offer(3, QStringLiteral("100001"));
    QVERIFY(after.openIds().isEmpty());
    QVERIFY(!QFile::exists(besideProgram));
    // Handling another alarm writes the new place only.
    after.offer(3, QStringLiteral("100002"));
    after.manager->HandleWarnMessage(QStringLiteral("100002"), WarnIgnored);
    QVERIFY(!QFile::exists(besideProgram));
    QVERIFY(ReadAll(after.manager->CachePath()).size() > oldBytes.size());
}

void TestUserFolders::oneDownloadFolder()
{
    const QString chosen = m_home.filePath(QStringLiteral("chosen"));
    QVERIFY(WriteSettingString(QStringLiteral("DownloadFolder"), chosen));
    auto restore = qScopeGuard([] { RemoveSetting(QStringLiteral("DownloadFolder")); });
    QCOMPARE(UserDownloadFolder(), chosen);
    // What "C盘可写" prepares is where the download then saves.
    TfrmMainMenu tools(nullptr, 0);
    mousesim::Click(tools.btnWritable);
    QVERIFY(QFileInfo(chosen).isDir());
    QVERIFY(QFileInfo(chosen).isWritable());
    const TThreadDownloadFile download(QStringLiteral("http://127.0.0.1/VelkClient.exe"),
                                       TThreadDownloadFile::ProgramFileName(), nullptr);
    QCOMPARE(download.TargetPath(), QDir(chosen).filePath(TThreadDownloadFile::ProgramFileName()));
}

QTEST_MAIN(TestUserFolders)
#include "tst_userfolders.moc"

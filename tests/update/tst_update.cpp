// The version check against the reference server's version handler, the version numbers, and the
// update window with its downloads.
#include "controls/MessageBoxes.h"
#include "platform/AppMessages.h"
#include "platform/UserFolders.h"
#include "support/ScriptedPeer.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "update/TThreadDownloadFile.h"
#include "update/TUpdateSoftware.h"
#include "update/ui/TfrmUpdateSoftware.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void versionNumbers_data();
    void versionNumbers();
    void serverVersion_data();
    void serverVersion();
    void updateTime_data();
    void updateTime();
    void parseReply_data();
    void parseReply();
    void descriptionLines_data();
    void descriptionLines();

    void checkAgainstServer();
    void failedRequestKeepsReply();
    void stalledServerTimesOut();

    void windowTexts();
    void progressFollowsMessages_data();
    void progressFollowsMessages();
    void downloadProgramFile();
    void failedDownloadSaysWhy_data();
    void failedDownloadSaysWhy();
    void urlOtherThanWebRefused();
    void fontFixInstallsUserFont();

private:
    // Starts a station server in its "empty" mode, advertising the version given (default "1.8",
    // which checkAgainstServer expects as 1800), the local program file as the download, a
    // two-item description and an update time; returns whether the process started.
    bool StartServer(StationServerProcess &server, const QString &version = QStringLiteral("1.8"));
    // Holds VelkClient.exe and msyh.ttf, written once in initTestCase, so downloads can be
    // compared against the served copies.
    QTemporaryDir m_files;    // what the server offers
    QTemporaryDir m_download; // the client's download folder
    QTemporaryDir m_fonts;    // the user font folder
    // The exact bytes written to VelkClient.exe, kept so downloadProgramFile can compare the saved
    // file byte for byte.
    QByteArray m_program;
    // Cleared before every test; tests compare Texts() with an empty list to assert that a
    // successful run recorded nothing.
    TTestBoxes m_boxes;
};

// Runs once before all tests: settings are isolated, and the download and font folders are
// redirected to temporary folders so no test touches the real user folders; the case fails at
// setup if the system font copied below is absent.
void TestUpdate::initTestCase()
{
    velktest::IsolateSettings();
    QVERIFY(m_files.isValid() && m_download.isValid() && m_fonts.isValid());
    SetUserDownloadFolder(m_download.path());
    TThreadDownloadFile::SetFontFolder(m_fonts.path());
    // A program file big enough to arrive in several pieces.
    for (int i = 0; i < 40000; ++i)
        m_program += QByteArray::number(i * 7919) + '\n';
    QFile program(m_files.filePath(QStringLiteral("VelkClient.exe")));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write(m_program);
    program.close();
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"),
                        m_files.filePath(QStringLiteral("msyh.ttf"))));
}

// Runs before each test so every test starts with no recorded texts and no top-level files in the
// download folder, which failedDownloadSaysWhy relies on when it asserts that nothing was saved.
void TestUpdate::init()
{
    m_boxes.Clear();
    for (const QString &name : QDir(m_download.path()).entryList(QDir::Files))
        QFile::remove(m_download.filePath(name));
}

bool TestUpdate::StartServer(StationServerProcess &server, const QString &version)
{
    return server.start(QStringLiteral("empty"),
                        {QStringLiteral("--app-version"), version, QStringLiteral("--app-url"),
                         m_files.filePath(QStringLiteral("VelkClient.exe")), QStringLiteral("--app-descript"),
                         QStringLiteral("(1)修正告警声音(2)统计报表速度优化"), QStringLiteral("--app-update-time"),
                         QStringLiteral("2020-09-15T10:20:30")});
}

void TestUpdate::versionNumbers_data()
{
    QTest::addColumn<QString>("fileVersion");
    QTest::addColumn<QString>("appVer");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("server");
    QTest::addColumn<bool>("newer");
    QTest::newRow("1.7.5.0 vs 1.75") << QStringLiteral("1.7.5.0") << QStringLiteral("1.75") << 1750 << 1750 << false;
    QTest::newRow("1.7.5.0 vs 1.8") << QStringLiteral("1.7.5.0") << QStringLiteral("1.8") << 1750 << 1800 << true;
    QTest::newRow("1.7.5.0 vs 1.76") << QStringLiteral("1.7.5.0") << QStringLiteral("1.76") << 1750 << 1760 << true;
    QTest::newRow("two-digit part") << QStringLiteral("1.10.0.0") << QStringLiteral("1.76") << 11000 << 1760 << false;
    QTest::newRow("no version") << QString() << QStringLiteral("1.76") << 0 << 1760 << true;
}

void TestUpdate::versionNumbers()
{
    QFETCH(QString, fileVersion);
    QFETCH(QString, appVer);
    QFETCH(int, local);
    QFETCH(int, server);
    QFETCH(bool, newer);
    const int l = TUpdateSoftware::LocalVersionNumber(TUpdateSoftware::VersionDigits(fileVersion));
    const int s = TUpdateSoftware::ServerVersionNumber(appVer);
    QCOMPARE(l, local);
    QCOMPARE(s, server);
    // IsNewer is true only when the server number is above the local one; equal numbers, as in the
    // first row, give false.
    QCOMPARE(TUpdateSoftware::IsNewer(l, s), newer);
}

void TestUpdate::serverVersion_data()
{
    // Per the rows, the AppVer text is read as a decimal times 1000 with the rest cut off:
    // "1.7559" gives 1755, not 1756. Surrounding blanks are accepted, while text not starting with
    // a number ("v1.8") or empty text gives 0.
    QTest::addColumn<QString>("appVer");
    QTest::addColumn<int>("number");
    // 1.13 and 2.01 lie just below their decimal value in binary; the number must not lose a unit.
    QTest::newRow("1.13") << QStringLiteral("1.13") << 1130;
    QTest::newRow("2.01") << QStringLiteral("2.01") << 2010;
    QTest::newRow("truncated") << QStringLiteral("1.7559") << 1755;
    QTest::newRow("blanks") << QStringLiteral(" 1.8 ") << 1800;
    QTest::newRow("not a number") << QStringLiteral("v1.8") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestUpdate::serverVersion()
{
    QFETCH(QString, appVer);
    QFETCH(int, number);
    QCOMPARE(TUpdateSoftware::ServerVersionNumber(appVer), number);
}

// FormatUpdateTime accepts a "T" or "t" separator, pads one-digit parts ("2020-9-5T8:05:03"
// becomes "2020-09-05 08:05:03"), drops fractions of a second, and treats a date alone as
// midnight.
void TestUpdate::updateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("T") << QStringLiteral("2020-09-15T10:20:30") << QStringLiteral("2020-09-15 10:20:30");
    QTest::newRow("t") << QStringLiteral("2020-09-15t10:20:30") << QStringLiteral("2020-09-15 10:20:30");
    QTest::newRow("short parts") << QStringLiteral("2020-9-5T8:05:03") << QStringLiteral("2020-09-05 08:05:03");
    QTest::newRow("fraction") << QStringLiteral("2020-09-15T10:20:30.123") << QStringLiteral("2020-09-15 10:20:30");
    QTest::newRow("date only") << QStringLiteral("2020-09-15") << QStringLiteral("2020-09-15 00:00:00");
}

void TestUpdate::updateTime()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(TUpdateSoftware::FormatUpdateTime(text), shown);
}

void TestUpdate::parseReply_data()
{
    // Only a JSON object carrying all four keys as strings parses; a missing key, a numeric
    // AppVer, an array at the top level or non-JSON text is each rejected.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("four keys") << QByteArray(R"({"AppVer":"1.8","AppUrl":"http://h/VelkClient.exe",)"
                                             R"("AppDescript":"(1)新","UpdateTime":"2020-09-15T10:20:30"})")
                               << true;
    QTest::newRow("key missing") << QByteArray(R"({"AppVer":"1.9","AppUrl":"u","AppDescript":"d"})") << false;
    QTest::newRow("number, not text")
        << QByteArray(R"({"AppVer":1.9,"AppUrl":"u","AppDescript":"d","UpdateTime":"2020-01-01T00:00:00"})") << false;
    QTest::newRow("array") << QByteArray(R"(["1.9"])") << false;
    QTest::newRow("not JSON") << QByteArray("<html>500</html>") << false;
}

void TestUpdate::parseReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, parsed);
    // Port 1 is never contacted here: SetReply and ParseVersionInfo work only on the stored reply.
    // A good reply is parsed first so a rejected one can be shown to keep earlier values.
    TUpdateSoftware update(QStringLiteral("127.0.0.1"), 1);
    update.SetReply(R"({"AppVer":"1.76","AppUrl":"http://old/VelkClient.exe","AppDescript":"旧",)"
                    R"("UpdateTime":"2019-01-02T03:04:05"})");
    QVERIFY(update.ParseVersionInfo());
    update.SetReply(reply);
    QCOMPARE(update.ParseVersionInfo(), parsed);
    if (parsed) {
        QCOMPARE(update.AppVer(), QStringLiteral("1.8"));
        QCOMPARE(update.AppUrl(), QStringLiteral("http://h/VelkClient.exe"));
        QCOMPARE(update.AppDescript(), QStringLiteral("(1)新"));
        // UpdateTime() returns the formatted time, not the raw "T" text from the reply.
        QCOMPARE(update.UpdateTime(), QStringLiteral("2020-09-15 10:20:30"));
    } else {
        // A reply without effect leaves the last good values.
        QCOMPARE(update.AppVer(), QStringLiteral("1.76"));
        QCOMPARE(update.UpdateTime(), QStringLiteral("2019-01-02 03:04:05"));
    }
}

void TestUpdate::descriptionLines_data()
{
    // Per the rows, SplitDescription cuts at each "(" and gives every piece back its "(", so text
    // before the first bracket becomes its own line "(说明" and empty pieces are dropped.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("two items") << QStringLiteral("(1)xxx(2)yyy")
                               << QStringList{QStringLiteral("(1)xxx"), QStringLiteral("(2)yyy")};
    QTest::newRow("no bracket") << QStringLiteral("修正告警声音") << QStringList{QStringLiteral("(修正告警声音")};
    QTest::newRow("text before the first")
        << QStringLiteral("说明(1)a") << QStringList{QStringLiteral("(说明"), QStringLiteral("(1)a")};
    QTest::newRow("empty pieces dropped") << QStringLiteral("((1)a(") << QStringList{QStringLiteral("(1)a")};
    QTest::newRow("empty") << QString() << QStringList{};
    // 600 Chinese characters are 1200 GBK bytes: only the first 1023 bytes (511 characters) are read.
    QTest::newRow("long") << QStringLiteral("(") + QString(600, QChar(0x4E2D))
                          << QStringList{QStringLiteral("(") + QString(511, QChar(0x4E2D))};
}

void TestUpdate::descriptionLines()
{
    QFETCH(QString, description);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitDescription(description), lines);
}

// Runs against a real server process on its version port.
void TestUpdate::checkAgainstServer()
{
    StationServerProcess server;
    QVERIFY(StartServer(server));
    TUpdateSoftware update(server.host(), server.versionPort());
    // The query time is written as yyyyMMddHHmmss into t1, so 2024-01-02 03:04:05 becomes
    // 20240102030405, next to AppType=client.
    QVERIFY(update.VersionUrl(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))
                .endsWith(QStringLiteral(":%1/Handler/HandlerGetVerInfo.ashx?AppType=client&t1=20240102030405")
                              .arg(server.versionPort())));
    // QueryVersions yields the pair (local number, server number) only when the request and parse
    // succeed.
    const auto versions = update.QueryVersions();
    QVERIFY(versions.has_value());
    // The local number is derived from the running program's own version digits, so this holds
    // whatever version the test binary carries.
    QCOMPARE(versions->first, TUpdateSoftware::LocalVersionNumber(TUpdateSoftware::LocalVersionDigits()));
    QCOMPARE(versions->second, 1800);
    QCOMPARE(update.AppVer(), QStringLiteral("1.8"));
    QCOMPARE(update.UpdateTime(), QStringLiteral("2020-09-15 10:20:30"));
    QCOMPARE(update.AppDescript(), QStringLiteral("(1)修正告警声音(2)统计报表速度优化"));
    // StartServer passed a local file path, yet the reply names a download address under
    // /download/.
    QVERIFY(update.AppUrl().endsWith(QStringLiteral("/download/VelkClient.exe")));
}

void TestUpdate::failedRequestKeepsReply()
{
    // The request to port 1 fails.
    TUpdateSoftware update(QStringLiteral("127.0.0.1"), 1);
    update.SetReply("kept");
    QVERIFY(!update.RequestVersionInfo());
    // A failed request leaves the stored reply untouched, and QueryVersions then gives an empty
    // result.
    QCOMPARE(update.Reply(), QByteArray("kept"));
    QVERIFY(!update.QueryVersions());
}

void TestUpdate::stalledServerTimesOut()
{
    // Accepts connections but never answers, so only the request timeout can end the request.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    TUpdateSoftware update(QStringLiteral("127.0.0.1"), silent.serverPort());
    // With 300 ms the request must give up well inside the 5 s bound checked below.
    update.SetTimeoutMs(300);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!update.RequestVersionInfo());
    QVERIFY(clock.elapsed() < 5000);
}

void TestUpdate::windowTexts()
{
    TUpdateSoftware update(QStringLiteral("127.0.0.1"), 1);
    update.SetReply(R"({"AppVer":"1.8","AppUrl":"http://127.0.0.1:8081/download/VelkClient.exe",)"
                    R"("AppDescript":"(1)修正告警声音(2)统计报表速度优化","UpdateTime":"2020-09-15T10:20:30"})");
    QVERIFY(update.ParseVersionInfo());
    TfrmUpdateSoftware w(nullptr);
    const TVersionInfo info = update.Info();
    // The current version goes in as a double, 1750 / 1000.0 = 1.75, and is shown with two
    // decimals; AppVer "1.8" is shown as "1.80".
    w.SetTexts(1750 / 1000.0, info.AppVer, info.AppDescript, QStringLiteral("建议升级到新版本"), info.AppUrl,
               info.UpdateTime);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A screenshot is saved only when VELK_SHOT_DIR is set and not empty.
    if (!qEnvironmentVariableIsEmpty("VELK_SHOT_DIR"))
        w.grab().save(qEnvironmentVariable("VELK_SHOT_DIR") + QStringLiteral("/update.png"));
    QCOMPARE(w.lblCurrent->text(), QStringLiteral("1.75"));
    QCOMPARE(w.lblNewest->text(), QStringLiteral("1.80"));
    QCOMPARE(w.lblUpdateTime->text(), QStringLiteral("2020-09-15 10:20:30"));
    // The two-item description fills two list rows, one per "(n)" item.
    QCOMPARE(w.lbDescript->count(), 2);
    QCOMPARE(w.lbDescript->item(1)->text(), QStringLiteral("(2)统计报表速度优化"));
    // BaseUrl is the download address up to and including its last slash.
    QCOMPARE(w.BaseUrl(), QStringLiteral("http://127.0.0.1:8081/download/"));
    QCOMPARE(TUpdateSoftware::NewVersionMessage(1750, 1800),
             QStringLiteral("发现新版本1.80,当前版本为1.75,建议升级到新版本"));
}

void TestUpdate::progressFollowsMessages_data()
{
    // The bar width is received × 655 / total with the fraction cut off. Half gives 327 (327.5)
    // and a third gives 218 (218.33, text "33%"); at full it is 655. An unknown total of 0 leaves
    // width 0 and no text.
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << qint64(500) << qint64(1000) << 327 << QStringLiteral("50%");
    QTest::newRow("all") << qint64(1000) << qint64(1000) << 655 << QStringLiteral("100%");
    QTest::newRow("a third") << qint64(1) << qint64(3) << 218 << QStringLiteral("33%");
    QTest::newRow("total unknown") << qint64(5) << qint64(0) << 0 << QString();
}

void TestUpdate::progressFollowsMessages()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, width);
    QFETCH(QString, text);
    TfrmUpdateSoftware w(nullptr);
    // Sends the same progress message the download thread would, and checks that it was handled
    // before the label is read.
    QVERIFY(SendAppMessage(&w, WM_DOWNLOAD_FILE_PROGRESS, received, total));
    QCOMPARE(w.lblProgress->width(), width);
    QCOMPARE(w.lblProgress->text(), text);
}

// The steps run in order: versions are fetched from the server, a stale file is planted, the
// window is built and must already have removed it, and only then is the download started.
void TestUpdate::downloadProgramFile()
{
    StationServerProcess server;
    QVERIFY(StartServer(server));
    TUpdateSoftware update(server.host(), server.versionPort());
    QVERIFY(update.QueryVersions());
    // A file left by an earlier download goes when the window opens.
    const QString target = m_download.filePath(QStringLiteral("VelkClient.exe"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TfrmUpdateSoftware w(nullptr);
    QVERIFY(!QFile::exists(target));
    w.SetTexts(1.75, update.AppVer(), update.AppDescript(), QStringLiteral("建议升级到新版本"), update.AppUrl(),
               update.UpdateTime());
    // btnDownloadClick hands back the download thread, so the spy can wait up to 20 s for its
    // Finished signal.
    TThreadDownloadFile *download = w.btnDownloadClick();
    QSignalSpy finished(download, &TThreadDownloadFile::Finished);
    QVERIFY(finished.wait(20000));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), m_program);
    // Saved, never made runnable.
    QVERIFY(!(saved.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser)));
    QCOMPARE(w.lblSuggestion->text(),
             QStringLiteral("下载完成!(保存位置:") + QDir::toNativeSeparators(target) + QLatin1Char(')'));
    QCOMPARE(w.lblProgress->text(), QStringLiteral("100%"));
    QCOMPARE(w.lblProgress->width(), TfrmUpdateSoftware::ProgressWidth);
    QCOMPARE(m_boxes.Texts(), QStringList{});
}

void TestUpdate::failedDownloadSaysWhy_data()
{
    // "%1" is replaced by the running server's version port, and "%2" by a port with no listener.
    QTest::addColumn<QString>("url"); // %1: the version port of a running server
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<QString>("text");
    QTest::newRow("no such file") << QStringLiteral("http://127.0.0.1:%1/download/VelkClient.bin") << true
                                  << QStringLiteral("下载失败!(服务器答复404)");
    QTest::newRow("nobody listening") << QStringLiteral("http://127.0.0.1:%2/download/VelkClient.exe") << true
                                      << QStringLiteral("下载失败!(服务器拒绝连接)");
    QTest::newRow("not a web address") << QStringLiteral("ftp://127.0.0.1:%1/VelkClient.exe") << true
                                       << QStringLiteral("下载失败!(下载地址无效)");
    QTest::newRow("folder not writable") << QStringLiteral("http://127.0.0.1:%1/download/VelkClient.exe") << false
                                         << QStringLiteral("下载失败!(文件无法写入:");
}

void TestUpdate::failedDownloadSaysWhy()
{
    QFETCH(QString, url);
    QFETCH(bool, folderWritable);
    QFETCH(QString, text);
    StationServerProcess server;
    QVERIFY(StartServer(server));
    // Below a plain file no folder can be made.
    const QString blocked = m_files.filePath(QStringLiteral("VelkClient.exe")) + QStringLiteral("/sub");
    if (!folderWritable)
        SetUserDownloadFolder(blocked);
    // Puts the download folder back even when a QVERIFY below returns early, so later tests still
    // download into m_download.
    auto restore = qScopeGuard([this] { SetUserDownloadFolder(m_download.path()); });
    TfrmUpdateSoftware w(nullptr);
    // Only the URL matters here; the texts are left empty.
    w.SetTexts(1.75, QStringLiteral("1.8"), QString(), QString(),
               QString(url)
                   .replace(QStringLiteral("%1"), QString::number(server.versionPort()))
                   .replace(QStringLiteral("%2"), QString::number(ScriptedPeer::UnusedPort())),
               QString());
    TThreadDownloadFile *download = w.btnDownloadClick();
    QSignalSpy finished(download, &TThreadDownloadFile::Finished);
    QVERIFY(finished.wait(20000));
    // Nothing was saved, and the window does not say it was.
    QVERIFY2(w.lblSuggestion->text().startsWith(text), qPrintable(w.lblSuggestion->text()));
    if (!folderWritable)
        QVERIFY(w.lblSuggestion->text().contains(QDir::toNativeSeparators(blocked)));
    // Hidden entries are included so that a leftover hidden file would also fail the check.
    QVERIFY(QDir(m_download.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The progress bar stays at width 0 when no download succeeded.
    QCOMPARE(w.lblProgress->width(), 0);
}

void TestUpdate::urlOtherThanWebRefused()
{
    TfrmUpdateSoftware w(nullptr);
    w.SetTexts(1.75, QStringLiteral("1.8"), QString(), QString(),
               QStringLiteral("file://") + m_files.filePath(QStringLiteral("VelkClient.exe")), QString());
    TThreadDownloadFile *download = w.btnDownloadClick();
    QSignalSpy finished(download, &TThreadDownloadFile::Finished);
    QVERIFY(finished.wait(5000));
    QVERIFY(!QFile::exists(m_download.filePath(QStringLiteral("VelkClient.exe"))));
}

void TestUpdate::fontFixInstallsUserFont()
{
    StationServerProcess server;
    QVERIFY(StartServer(server));
    TUpdateSoftware update(server.host(), server.versionPort());
    QVERIFY(update.QueryVersions());
    TfrmUpdateSoftware w(nullptr);
    w.SetTexts(1.75, update.AppVer(), update.AppDescript(), QString(), update.AppUrl(), update.UpdateTime());
    // lblFontFixClick downloads msyh.ttf, which the server serves from the same folder as the
    // program file, into the font folder set in initTestCase.
    TThreadDownloadFile *download = w.lblFontFixClick();
    QSignalSpy finished(download, &TThreadDownloadFile::Finished);
    QVERIFY(finished.wait(20000));
    const QString installed = m_fonts.filePath(QStringLiteral("msyh.ttf"));
    QVERIFY(QFile::exists(installed));
    // Equal sizes show the whole font arrived.
    QCOMPARE(QFileInfo(installed).size(), QFileInfo(m_files.filePath(QStringLiteral("msyh.ttf"))).size());
    QCOMPARE(m_boxes.Texts(), QStringList{}); // copied and registered
    QVERIFY(w.lblSuggestion->text().endsWith(QStringLiteral("msyh.ttf)")));

    // A font that cannot be read is reported as not registered.
    QList<QPair<QString, bool>> notices;
    const QString junk = m_download.filePath(QStringLiteral("junk.ttf"));
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a font");
    f.close();
    // InstallFont is called directly with a file that is not a font; each notice reaches the
    // callback as a text plus an error flag, and exactly one error notice is expected.
    TThreadDownloadFile::InstallFont(junk, [&](const QString &text, bool error) { notices.append({text, error}); });
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first, QStringLiteral("注册字体列表失败!"));
    QVERIFY(notices.first().second);
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"

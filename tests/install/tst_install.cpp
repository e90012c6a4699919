// The installed tree: this build installed with DESTDIR into a temporary folder, its programs run from
// there (server and velk-cli against each other, the client to its login window).
#include "support/StationServerProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Result of one child run. exitCode is -1 when the program did not exit normally, for example
// after a crash or after RunProgram killed it on time-out.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program with the given environment and waits up to timeoutMs (two minutes by
// default). On time-out it kills the program. Output is read only after the program has ended, so
// it holds everything the program wrote. The exit code counts only for a normal exit, so a crash
// or a kill gives -1 and a check against 0 fails.
Run RunProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Closing standard input gives end of file to a program that reads it, so the program cannot
    // sit waiting on input until the time-out.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    // After a kill, this second wait lets the process really end, so its exit status and output
    // are final before they are read.
    p.waitForFinished(5000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Runs the event loop through QSignalSpy::wait for up to 30 seconds. It returns an empty body on
// time-out or on any network error, so the callers' contains and size checks fail instead of
// reading a broken reply.
QByteArray HttpGet(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(30000))
        return {};
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}
} // namespace

// QTest runs these slots in the order they are declared. initTestCase installs the tree once, and
// every later slot reads from that tree.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void serverAndCliFromTheInstall();
    void clientStartsToItsLoginWindow();

private:
    // Maps a path relative to the /usr prefix into the DESTDIR tree. For example, "bin/velk-cli"
    // becomes <m_dest>/usr/bin/velk-cli, which matches the --prefix /usr given at install time.
    QString Path(const QString &rel) const { return m_dest.filePath(QStringLiteral("usr/") + rel); }
    QProcessEnvironment Env() const;

    // Both folders belong to the test object. m_dest receives the install and m_home is the home
    // of every program run here. QTemporaryDir removes each one when the object is destroyed.
    QTemporaryDir m_dest;
    QTemporaryDir m_home;
};

// Runs cmake --install on the build folder. With DESTDIR set, every file lands under m_dest/usr
// instead of the real /usr. If the install fails, the whole test case stops and cmake's error
// output becomes the failure message.
void TestInstall::initTestCase()
{
    QVERIFY(m_dest.isValid() && m_home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), m_dest.path());
    const Run install = RunProgram(QStringLiteral(VELK_CMAKE_COMMAND),
                                   {QStringLiteral("--install"), QStringLiteral(VELK_BUILD_DIR),
                                    QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                   env);
    QVERIFY2(install.exitCode == 0, install.err.constData());
}

QProcessEnvironment TestInstall::Env() const
{
    // A user of its own: nothing of the developer's home is read or written.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    // Leak reports are switched off, so a sanitizer build does not give a nonzero exit code at the
    // end of a run that otherwise worked.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // The offscreen platform lets the client open its windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Removed so the installed programs run without VELK_TEST, even when the test runner's own
    // environment sets it.
    env.remove(QStringLiteral("VELK_TEST"));
    return env;
}

// One row for each file the install must produce. The row name is the path, so a failing row names
// the missing file.
void TestInstall::layout_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"bin/VelkClient",
                             "bin/velk-cli",
                             "bin/station-server",
                             "share/velk/web/index.html",
                             "share/velk/web/static/map.js",
                             "share/velk/web/icons/0.svg",
                             "share/velk/web/node_modules/leaflet/dist/leaflet.js",
                             "share/velk/web/node_modules/leaflet/dist/leaflet.css",
                             "share/velk/web/node_modules/gcoord/dist/gcoord.global.prod.js",
                             "share/velk/web/node_modules/topojson-client/dist/topojson-client.min.js",
                             "share/velk/web/node_modules/world-atlas/land-10m.json",
                             "share/applications/net.velk.VelkClient.desktop",
                             "share/metainfo/net.velk.VelkClient.metainfo.xml",
                             "share/icons/hicolor/48x48/apps/net.velk.VelkClient.png",
                             "share/icons/hicolor/256x256/apps/net.velk.VelkClient.png",
                             "share/icons/hicolor/scalable/apps/net.velk.VelkClient.svg",
                             "share/man/man1/velk-cli.1.gz",
                             "share/man/man1/station-server.1.gz",
                             "share/man/man1/VelkClient.1.gz",
                             "lib/systemd/system/station-server.service",
                             "etc/velk/station-server.conf",
                             "share/doc/velkclient/copyright",
                             "share/doc/station-server/changelog.Debian.gz"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestInstall::layout()
{
    QFETCH(QString, file);
    // A file of size zero fails as well, and the failure message is the full path that was
    // checked.
    QVERIFY2(QFileInfo(Path(file)).isFile() && QFileInfo(Path(file)).size() > 0, qPrintable(Path(file)));
}

// Starts the installed server in demo mode, serving the installed web folder. It fetches pages
// through the server's map port, then runs the installed velk-cli against the server's protocol
// and geo ports.
void TestInstall::serverAndCliFromTheInstall()
{
    StationServerProcess server;
    server.setProgram(Path(QStringLiteral("bin/station-server")));
    // The installed page with its installed script library.
    QVERIFY(
        server.start(QStringLiteral("demo"), {QStringLiteral("--web-root"), Path(QStringLiteral("share/velk/web"))}));
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(server.mapPort());
    // The page must refer to the script under /leaflet/, and the server must map that URL into the
    // installed web folder. The size floor of 100000 bytes tells the real library apart from an
    // error page or a stub.
    QVERIFY(HttpGet(web + QStringLiteral("/index.html")).contains("/leaflet/leaflet.js"));
    QVERIFY(HttpGet(web + QStringLiteral("/leaflet/leaflet.js")).size() > 100000);
    // The conversion library and the offline layer's data come from the install too.
    QVERIFY(HttpGet(web + QStringLiteral("/gcoord/gcoord.global.prod.js")).contains("BD09"));
    QVERIFY(HttpGet(web + QStringLiteral("/topojson/topojson-client.min.js")).size() > 1000);
    QVERIFY(HttpGet(web + QStringLiteral("/atlas/land-10m.json")).size() > 1000000);

    // Asks for JSON output, logs in with the given arguments and then runs the tree command. Env()
    // keeps the run out of the developer's configuration.
    const Run cli =
        RunProgram(Path(QStringLiteral("bin/velk-cli")),
                   {QStringLiteral("--json"), QStringLiteral("--server"),
                    QStringLiteral("127.0.0.1:%1").arg(server.protocolPort()), QStringLiteral("--map-service"),
                    QStringLiteral("http://127.0.0.1:%1").arg(server.geoPort()), QStringLiteral("login"),
                    QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"), QStringLiteral("tree")},
                   Env());
    QVERIFY2(cli.exitCode == 0, cli.err.constData());
    // Output that is not JSON gives an empty object, so the comparisons below fail instead of
    // crashing.
    const QJsonObject tree = QJsonDocument::fromJson(cli.out).object();
    QCOMPARE(tree[QStringLiteral("complete")].toBool(), true);
    QCOMPARE(tree[QStringLiteral("root")].toObject()[QStringLiteral("text")].toString(), QStringLiteral("宁波砂浆站"));
    // These are the counts expected for the demo data: 90 in total, spread over 10 sites.
    QCOMPARE(tree[QStringLiteral("total")].toInt(), 90);
    QCOMPARE(tree[QStringLiteral("sites")].toArray().size(), 10);
}

void TestInstall::clientStartsToItsLoginWindow()
{
    const QString client = Path(QStringLiteral("bin/VelkClient"));
    const Run version = RunProgram(client, {QStringLiteral("--version")}, Env());
    QCOMPARE(version.exitCode, 0);
    // VELK_VERSION is a compile-time string literal joined to the text, so the installed binary
    // must report the version of this build.
    QCOMPARE(version.out.trimmed(), QByteArray("VelkClient " VELK_VERSION));

    QProcessEnvironment env = Env();
    // The flags go to the web engine's Chromium. They turn off its sandbox and GPU use, so the web
    // engine can start in a headless test environment.
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    const Run start = RunProgram(client, {QStringLiteral("--startup-check")}, env);
    QVERIFY2(start.exitCode == 0, start.err.constData());
    // The startup check must print this line on standard output. On failure, the message shows
    // standard error.
    QVERIFY2(start.out.contains("login window shown"), start.err.constData());
    // Nothing was written beside the executable.
    QStringList beside = QDir(Path(QStringLiteral("bin"))).entryList(QDir::Files);
    beside.sort();
    QCOMPARE(beside,
             (QStringList{QStringLiteral("VelkClient"), QStringLiteral("station-server"), QStringLiteral("velk-cli")}));
}

// The test itself needs no GUI, because the client's windows run in their own process.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"

// Start-up of the shipped program (VelkClient) on its own Xvfb, as a user starts it: from the start of
// its process to its login window painted (the client reports that moment when VELK_REPORT_PAINTED=1).
// Once without a remembered login, and once with one, whose password the login window reads from the
// system's credential store: a private session bus with a secret service, unlocked, as on a desktop.
#include "BenchSupport.h"

#include "platform/CredentialStore.h"
#include "platform/Settings.h"
#include "session/LoginSettings.h"
#include "support/ScriptedPeer.h"
#include "support/SecretService.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <time.h>

using namespace velkbench;

namespace {
qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One start of the shipped program; milliseconds from its start to its login window painted.
double StartOnce()
{
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELK_REPORT_PAINTED"), QStringLiteral("1"));
    client.setProcessEnvironment(env);
    const qint64 start = MonotonicNs();
    client.start(QStringLiteral(VELK_CLIENT), {});
    if (!client.waitForFinished(60000)) {
        client.kill();
        Fail(QStringLiteral("the login window did not paint"));
    }
    const QByteArray out = client.readAllStandardOutput();
    const qsizetype at = out.indexOf("PAINTED ");
    if (at < 0)
        Fail(QStringLiteral("client: ") + QString::fromLocal8Bit(out));
    const qint64 painted = out.mid(at + 8).trimmed().split('\n').value(0).trimmed().toLongLong();
    return double(painted - start) / 1e6;
}
} // namespace

int main(int argc, char *argv[])
{
    // Home, settings and keyring of the client in a temporary folder, for this process and the client.
    QTemporaryDir home;
    if (!home.isValid())
        Fail(QStringLiteral("no temporary folder"));
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    XvfbDisplay display;
    if (!display.start(QStringLiteral("1366x768x24")))
        Fail(display.error());
    // Static: a failed figure ends through exit(), which still ends the bus and the service.
    static SecretService secrets;
    QString why;
    if (!secrets.Start(&why))
        Fail(why);

    // The server address is a port nobody listens on: the login window's connection test fails at once.
    TServerSettings s = ReadServerSettings();
    s.Port = ScriptedPeer::UnusedPort();
    if (!WriteServerSettings(s))
        Fail(QStringLiteral("settings not written"));

    const int runs =
        qEnvironmentVariableIntValue("VELK_BENCH_REPEATS") > 0 ? qEnvironmentVariableIntValue("VELK_BENCH_REPEATS") : 7;
    std::vector<double> plain;
    std::vector<double> remembered;
    for (int i = 0; i < runs; ++i) {
        ClearStoredLogin(CredentialStore());
        plain.push_back(StartOnce());
        SaveStoredLogin(QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("123456"), CredentialStore());
        if (CredentialStore().Read(RememberedPasswordKey) != QStringLiteral("123456"))
            Fail(QStringLiteral("the credential store did not keep the password"));
        remembered.push_back(StartOnce());
    }
    Info(QStringLiteral("start.first_run"), plain.front(), QStringLiteral("ms"), QStringLiteral("cold caches"));
    Figure(QStringLiteral("start.login_painted"), Median(plain), QStringLiteral("ms"), 500,
           QStringLiteral("median of %1 starts of VelkClient on Xvfb").arg(runs));
    Figure(QStringLiteral("start.login_painted.remembered"), Median(remembered), QStringLiteral("ms"), 500,
           QStringLiteral("the same with a remembered login, its password read from the credential store"));
    return 0;
}

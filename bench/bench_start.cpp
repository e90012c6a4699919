// Start-up: from the start of a process to the login window painted. The parent starts this program
// again in child mode, which does what the client's main() does up to the login window (application
// object, font substitutions, start-up settings, the window shown) and reports the moment its first
// paint has finished on the system-wide monotonic clock.
#include "BenchSupport.h"

#include "app/LoginSettings.h"
#include "app/ui/TfrmLogin.h"
#include "controls/Fonts.h"
#include "platform/Settings.h"
#include "support/ScriptedPeer.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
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

class TTimedLogin : public TfrmLogin
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        TfrmLogin::paintEvent(event);
        if (m_reported)
            return;
        m_reported = true;
        // The children paint in the same pass; the moment is taken once the whole pass is through.
        QTimer::singleShot(0, qApp, [] {
            std::printf("PAINTED %lld\n", static_cast<long long>(MonotonicNs()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool m_reported = false;
};

int Child(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    // Settings in a temporary folder; the connection test goes to a port nobody listens on.
    Init();
    TServerSettings s = ReadServerSettings();
    s.Port = ScriptedPeer::UnusedPort();
    WriteServerSettings(s);
    LoadStartupSettings();
    auto *login = new TTimedLogin();
    login->show();
    const int result = QApplication::exec();
    delete login;
    return result;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    QCoreApplication app(argc, argv);
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 start = MonotonicNs();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        if (!child.waitForFinished(30000))
            Fail(QStringLiteral("the login window did not paint"));
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("PAINTED ");
        if (at < 0)
            Fail(QStringLiteral("child: ") + QString::fromLocal8Bit(out));
        const qint64 painted = out.mid(at + 8).trimmed().split('\n').value(0).trimmed().toLongLong();
        runs.push_back(double(painted - start) / 1e6);
    }
    Info(QStringLiteral("start.first_run"), runs.front(), QStringLiteral("ms"), QStringLiteral("cold caches"));
    Figure(QStringLiteral("start.login_painted"), Median(runs), QStringLiteral("ms"), 500,
           QStringLiteral("median of %1 starts, offscreen").arg(runs.size()));
    return 0;
}

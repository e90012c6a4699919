#include "support/XvfbDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>

namespace {
pid_t g_xvfbPid = 0;
} // namespace

XvfbDisplay::~XvfbDisplay()
{
    g_xvfbPid = 0;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool XvfbDisplay::start(const QString &screen, int timeoutMs)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
        return false;
    }
    // -displayfd 1: the chosen number arrives on standard output when the display is ready. (No
    // -terminate: a helper that connects and leaves, e.g. a secret service looking for a display, would
    // end the display before the program under test comes.)
    m_process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(timeoutMs);
    while (!out.contains('\n') && m_process.state() == QProcess::Running && !deadline.hasExpired()) {
        m_process.waitForReadyRead(int(qBound(qint64(10), deadline.remainingTime(), qint64(200))));
        out += m_process.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!out.contains('\n') || !ok) {
        m_error = QStringLiteral("Xvfb named no display: %1 %2")
                      .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(m_process.readAllStandardError()));
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    // A program that ends through exit() (a failed benchmark) runs no destructor: the display goes then too.
    static bool registered = false;
    g_xvfbPid = pid_t(m_process.processId());
    if (!registered) {
        registered = true;
        std::atexit([] {
            if (g_xvfbPid > 0)
                ::kill(g_xvfbPid, SIGTERM);
        });
    }
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

#pragma once
// A private Xvfb for programs that need a real display (the web engine). Xvfb picks a free display
// number itself (-displayfd) and names it once it accepts clients, so two runs at once never collide
// and nothing waits a fixed time.
#include <QProcess>
#include <QString>

class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Starts the server; on success DISPLAY is set to it and QT_QPA_PLATFORM to xcb for this process.
    bool start(const QString &screen = QStringLiteral("1280x800x24"), int timeoutMs = 15000);
    QString display() const { return m_display; } // ":N" once started
    QString error() const { return m_error; }     // why start() failed

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};

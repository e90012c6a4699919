#pragma once
// Keeps the computer from sleeping while the main window runs, so downloads and alarm tunes go on.
// Linux: the desktop's screen-saver inhibit over D-Bus (the display stays on too), or the login manager's
// sleep inhibitor when no screen saver service answers; Windows: the execution-state call for the system
// and the display, so the map and the alarm count stay in view on a control-room screen. Asked without waiting (no D-Bus
// call blocks the GUI thread); released when the object goes. A log line says which one took, or that
// neither is available.
#include <QObject>
#include <QString>

class TKeepAwake : public QObject
{
    Q_OBJECT
public:
    explicit TKeepAwake(QObject *parent = nullptr);
    ~TKeepAwake() override;

    // The execution state asked for on Windows (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    // the same value on every platform, so it can be checked anywhere.
    static constexpr unsigned WindowsExecutionState = 0x80000000u | 0x00000001u | 0x00000002u;
    // "screensaver", "login1", "windows", or empty while nothing holds the computer awake.
    QString Method() const { return m_method; }

signals:
    void Settled(const QString &method);

private:
    void TryLogin1();
    void Settle(const QString &method);

    QString m_method;
    quint32 m_cookie = 0;
    int m_inhibitFd = -1;
};

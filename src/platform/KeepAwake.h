#pragma once
// Keeps the computer from sleeping while the main window runs, so downloads and alarm tunes go on.
// Linux: the desktop's screen-saver inhibit over D-Bus, or the login manager's sleep inhibitor when no
// screen saver service answers; Windows: the execution-state call. Asked without waiting (no D-Bus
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

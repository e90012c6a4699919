#pragma once
// A private session bus, with the system's secret service on it (gnome-keyring, its login keyring created
// and unlocked as on a desktop), both ended with the object. Start() points this process's
// DBUS_SESSION_BUS_ADDRESS at the bus; set HOME and the XDG folders to a temporary folder first, or the
// keyring is the user's own.
#include <QProcess>
#include <QString>

class SecretService
{
public:
    SecretService() = default;
    ~SecretService();
    SecretService(const SecretService &) = delete;
    SecretService &operator=(const SecretService &) = delete;

    // False with the reason in *why when the bus or the service did not come up.
    bool Start(QString *why);
    // The bus alone (no secret service); also the system bus of this process when asked, so nothing of
    // the machine's own services answers.
    bool StartBus(QString *why, bool alsoSystemBus = false);

private:
    QProcess m_bus;
    QProcess m_keyring;
};

#include "net/ServerAddress.h"
#pragma once
// The login window's remembered values and the layout values read with them at start-up.
#include <QString>
#include <optional>

class TCredentialStore;

// The main window's layout values kept with the remembered login.
struct TStoredLayout
{
    int LeftPanelWidth = 272;
    int MapLevel = 18;
};

struct TStoredLogin
{
    bool KeyOpened = false;
    QString StationId;
    QString UserName;
    QString Password;
    bool Remember = false;               // the remember-me box starts checked
    std::optional<TStoredLayout> Layout; // absent without the key: the window keeps its own
};

// Reads StationID and UserID from the settings key and the password from the credential store, and the
// layout: key absent -> none; either value missing or not an integer -> 272 and 18, both.
TStoredLogin LoadStoredLogin(TCredentialStore &store);
// Remember-me: station ID and user name to the settings key, the password to the credential store only.
void SaveStoredLogin(const QString &stationId, const QString &userName, const QString &password,
                     TCredentialStore &store);
// Forgets all three; creates no key that was not there.
void ClearStoredLogin(TCredentialStore &store);

// Start-up: the server address, ports and map-service values from the settings into ServerConfig().
void LoadStartupSettings();

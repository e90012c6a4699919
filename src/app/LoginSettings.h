#pragma once
// The login window's remembered values and the layout values read with them at start-up.
#include <QString>

struct TStartupGlobals;
class TCredentialStore;

struct TStoredLogin
{
    bool KeyOpened = false;
    QString StationId;
    QString UserName;
    QString Password;
    bool Remember = false; // the remember-me box starts checked
};

// Reads StationID and UserID from the settings key and the password from the credential store, and
// replaces LeftPanelWidth and MapLevel of globals: key absent -> both stay; either value missing or not
// an integer -> 272 and 18, both.
TStoredLogin LoadStoredLogin(TStartupGlobals &globals, TCredentialStore &store);
// Remember-me: station ID and user name to the settings key, the password to the credential store only.
void SaveStoredLogin(const QString &stationId, const QString &userName, const QString &password,
                     TCredentialStore &store);
// Forgets all three; creates no key that was not there.
void ClearStoredLogin(TCredentialStore &store);

// Start-up: the server address and map-service values from the settings into Globals() and the
// channel's server address.
void LoadStartupSettings();

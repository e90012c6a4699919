/*
 * Reads and writes the login window's remembered values. Station ID and user name live in the
 * settings key and the password only in the credential store. The panel width and map level are
 * loaded along with them, and LoadStartupSettings copies the server settings into Globals() and
 * the channel's address.
 */
#include "app/LoginSettings.h"

#include "app/Globals.h"
#include "net/ServerAddress.h"
#include "platform/CredentialStore.h"
#include "platform/Settings.h"

TStoredLogin LoadStoredLogin(TStartupGlobals &globals, TCredentialStore &store)
{
    TStoredLogin stored;
    // Without a key, KeyOpened stays false, every field stays empty and globals are left
    // untouched.
    if (!SettingsKeyExists())
        return stored;
    stored.KeyOpened = true;
    stored.StationId = ReadSettingString(SettingName::StationID).value_or(QString());
    stored.UserName = ReadSettingString(SettingName::UserID).value_or(QString());
    // The store is asked only when a station or user was remembered.
    if (!stored.StationId.isEmpty() || !stored.UserName.isEmpty())
        stored.Password = store.Read(RememberedPasswordKey).value_or(QString());

    const auto width = ReadSettingInt(SettingName::LeftPanleWidth);
    const auto level = ReadSettingInt(SettingName::MapLevel);
    // Both values must be present; if either is missing, both take 272 and 18, even the one that
    // was read.
    if (width && level) {
        globals.LeftPanelWidth = *width;
        globals.MapLevel = *level;
    } else {
        globals.LeftPanelWidth = 272;
        globals.MapLevel = 18;
    }

    // Without a credential store the password cannot come back; the other two still count.
    const bool passwordOk = !stored.Password.isEmpty() || !store.IsAvailable();
    // Example: station "A" and user "u" with an empty password from an available store gives
    // false; the same with no store gives true.
    stored.Remember = !stored.StationId.isEmpty() && !stored.UserName.isEmpty() && passwordOk;
    return stored;
}

void SaveStoredLogin(const QString &stationId, const QString &userName, const QString &password,
                     TCredentialStore &store)
{
    WriteSettingString(SettingName::StationID, stationId);
    WriteSettingString(SettingName::UserID, userName);
    // A password left in the settings under UserPwd is removed, so it is kept only in the store.
    RemoveSetting(SettingName::UserPwd);
    store.Write(RememberedPasswordKey, password);
}

void ClearStoredLogin(TCredentialStore &store)
{
    // Settings are written only when the key already exists, so clearing never creates one.
    if (SettingsKeyExists()) {
        WriteSettingString(SettingName::StationID, QString());
        WriteSettingString(SettingName::UserID, QString());
        RemoveSetting(SettingName::UserPwd);
    }
    // The store entry is removed whether or not the key exists.
    store.Remove(RememberedPasswordKey);
}

void LoadStartupSettings()
{
    const TServerSettings server = ReadServerSettings();
    Globals().Server = server;
    SetServerAddress(server.Host, server.Port, server.InstrumentPort);
}

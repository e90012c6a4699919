/*
 * Maps the remembered login between two stores: station ID and user name live in the settings key,
 * the password only in the credential store under RememberedPasswordKey. Loading derives the
 * remember-me state from what came back.
 */
#include "session/LoginSettings.h"

#include "net/ServerAddress.h"
#include "platform/CredentialStore.h"
#include "platform/Settings.h"
#include "session/Session.h"

TStoredLogin LoadStoredLogin(TCredentialStore &store)
{
    TStoredLogin stored;
    if (!SettingsKeyExists())
        return stored;
    stored.KeyOpened = true;
    stored.StationId = ReadSettingString(SettingName::StationID).value_or(QString());
    stored.UserName = ReadSettingString(SettingName::UserID).value_or(QString());
    // The credential store is asked only when a station ID or user name was remembered.
    if (!stored.StationId.isEmpty() || !stored.UserName.isEmpty())
        stored.Password = store.Read(RememberedPasswordKey).value_or(QString());

    const auto width = ReadSettingInt(SettingName::LeftPanleWidth);
    const auto level = ReadSettingInt(SettingName::MapLevel);
    // Once the key exists the layout is always set; e.g. a width without a level still gives 272
    // and 18.
    stored.Layout = TStoredLayout{};
    if (width && level)
        stored.Layout = TStoredLayout{*width, *level};

    // Without a credential store the password cannot come back; the other two still count.
    const bool passwordOk = !stored.Password.isEmpty() || !store.IsAvailable();
    // Remember needs both identifiers and, where a store exists, a non-empty password.
    stored.Remember = !stored.StationId.isEmpty() && !stored.UserName.isEmpty() && passwordOk;
    return stored;
}

void SaveStoredLogin(const QString &stationId, const QString &userName, const QString &password,
                     TCredentialStore &store)
{
    WriteSettingString(SettingName::StationID, stationId);
    WriteSettingString(SettingName::UserID, userName);
    // Any legacy plain-text password value is dropped on every save.
    RemoveSetting(SettingName::UserPwd);
    store.Write(RememberedPasswordKey, password);
}

void ClearStoredLogin(TCredentialStore &store)
{
    // Values are blanked rather than removed, and only when the key exists, so no key is created.
    if (SettingsKeyExists()) {
        WriteSettingString(SettingName::StationID, QString());
        WriteSettingString(SettingName::UserID, QString());
        RemoveSetting(SettingName::UserPwd);
    }
    // The stored password is removed whether or not the key exists.
    store.Remove(RememberedPasswordKey);
}

void LoadStartupSettings()
{
    SetServerConfig(ReadServerSettings());
}

#pragma once
// The program's settings key System\SoftWare\VelkClient. On Windows it is that key under
// HKEY_LOCAL_MACHINE; elsewhere a settings file in the user's configuration folder
// (VelkClient/VelkClient.conf), so "the key exists" means "the file exists".
// The remembered password never goes here: see CredentialStore.h.
#include "net/ServerAddress.h"
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class QSettings;

// Value names as the program has always used them (the spelling of LeftPanleWidth included).
namespace SettingName {
inline const QString StationID = QStringLiteral("StationID");
inline const QString UserID = QStringLiteral("UserID");   // holds the user name typed
inline const QString UserPwd = QStringLiteral("UserPwd"); // legacy; only ever removed
inline const QString LeftPanleWidth = QStringLiteral("LeftPanleWidth");
inline const QString MapLevel = QStringLiteral("MapLevel");
inline const QString SoundEnable = QStringLiteral("SoundEnable");
inline const QString IsCloseSearch = QStringLiteral("IsCloseSearch");
inline const QString ServerHost = QStringLiteral("ServerHost");
inline const QString ServerPort = QStringLiteral("ServerPort");
inline const QString InstrumentPort = QStringLiteral("InstrumentPort");
inline const QString MapPort = QStringLiteral("MapPort");
inline const QString VersionPort = QStringLiteral("VersionPort");
inline const QString MapServiceHost = QStringLiteral("MapServiceHost");
inline const QString MapServiceKey = QStringLiteral("MapServiceKey");
inline const QString WebSite = QStringLiteral("WebSite");
} // namespace SettingName

// Opens the key (creating nothing until a value is written).
std::unique_ptr<QSettings> OpenSettings();
// Where the values live, for log lines and the demo script.
QString SettingsLocation();
// Whether the key exists at all (the login window's loading rule depends on it).
bool SettingsKeyExists();

// Missing value -> nullopt. Integers that do not parse as one are missing too.
std::optional<QString> ReadSettingString(const QString &name);
std::optional<int> ReadSettingInt(const QString &name);
// Writing creates the key when needed. Returns false when the store refused the write.
bool WriteSettingString(const QString &name, const QString &value);
bool WriteSettingInt(const QString &name, int value);
bool RemoveSetting(const QString &name);

// "SoundEnable": 1 = the alarm sound is switched off for good. Missing key or value reads as false.
bool ReadSoundEnable();
bool WriteSoundEnable(bool value);
// "IsCloseSearch": the tank search closes itself after a hit. Missing reads as false.
bool ReadIsCloseSearch();
bool WriteIsCloseSearch(bool value);
bool WriteLeftPanelWidth(int width);
bool WriteMapLevel(int level);

// Where the client finds its server and the map service (net/ServerAddress.h holds the running copy).
TServerSettings ReadServerSettings();
bool WriteServerSettings(const TServerSettings &settings);

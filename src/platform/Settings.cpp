/*
 * Every call opens a fresh QSettings through OpenSettings, so nothing is cached and each call sees
 * what is stored at that moment. The readers first ask SettingsKeyExists and return nullopt early
 * when the key or file is absent. The writers skip that check and end in Finish, which syncs and
 * reports the store's status. The typed helpers and ReadServerSettings build on the integer and
 * string readers and fall back to defaults.
 */
#include "platform/Settings.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString AppName = QStringLiteral("VelkClient");

#ifdef Q_OS_WIN
const QString RegistryParent = QStringLiteral("HKEY_LOCAL_MACHINE\\System\\SoftWare");
bool UsesRegistry()
{
    // The registry is used only while the default format is still NativeFormat; after a switch to
    // another format, Windows gets a file like the other platforms.
    return QSettings::defaultFormat() == QSettings::NativeFormat;
}
#endif

quint16 PortOr(const QString &name, quint16 fallback)
{
    const auto value = ReadSettingInt(name);
    // Missing, unparsable or out-of-range values keep the fallback: 0 or 70000 give the default
    // port, "8080" gives 8080.
    if (!value || *value <= 0 || *value > 65535)
        return fallback;
    return static_cast<quint16>(*value);
}

QString TextOr(const QString &name, const QString &fallback)
{
    const auto value = ReadSettingString(name);
    // A value of only spaces counts as missing; otherwise the trimmed text is returned, so " host
    // " becomes "host".
    if (!value || value->trimmed().isEmpty())
        return fallback;
    return value->trimmed();
}

bool Finish(QSettings &settings)
{
    settings.sync();
    // sync() flushes the pending writes; any status other than NoError, such as an access or
    // format error, makes the write report false.
    return settings.status() == QSettings::NoError;
}
} // namespace

std::unique_ptr<QSettings> OpenSettings()
{
#ifdef Q_OS_WIN
    // Registry path: the parent key plus a backslash plus AppName under it.
    if (UsesRegistry())
        return std::make_unique<QSettings>(RegistryParent + QStringLiteral("\\") + AppName, QSettings::NativeFormat);
#endif
    // Organisation and application are both AppName, so the file sits in a VelkClient folder of
    // the user's configuration location.
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope, AppName, AppName);
}

QString SettingsLocation()
{
    return OpenSettings()->fileName();
}

bool SettingsKeyExists()
{
#ifdef Q_OS_WIN
    if (UsesRegistry()) {
        // The parent is opened only to list its subkeys; the match ignores case, as registry key
        // names do.
        QSettings parent(RegistryParent, QSettings::NativeFormat);
        return parent.childGroups().contains(AppName, Qt::CaseInsensitive);
    }
#endif
    // For a file store, the file's existence stands for the key's.
    return QFileInfo::exists(OpenSettings()->fileName());
}

std::optional<QString> ReadSettingString(const QString &name)
{
    if (!SettingsKeyExists())
        return std::nullopt;
    const auto settings = OpenSettings();
    const QVariant value = settings->value(name);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<int> ReadSettingInt(const QString &name)
{
    if (!SettingsKeyExists())
        return std::nullopt;
    const auto settings = OpenSettings();
    const QVariant value = settings->value(name);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // Parsed through text, so a value stored as " 42 " still gives 42, while "4x" gives nullopt.
    const int number = value.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

bool WriteSettingString(const QString &name, const QString &value)
{
    const auto settings = OpenSettings();
    settings->setValue(name, value);
    return Finish(*settings);
}

bool WriteSettingInt(const QString &name, int value)
{
    const auto settings = OpenSettings();
    settings->setValue(name, value);
    return Finish(*settings);
}

bool RemoveSetting(const QString &name)
{
    // No key means nothing to remove: reports success without opening and syncing a store.
    if (!SettingsKeyExists())
        return true;
    const auto settings = OpenSettings();
    settings->remove(name);
    return Finish(*settings);
}

bool ReadSoundEnable()
{
    // Any nonzero integer reads as true; a missing or unparsable value reads as false.
    return ReadSettingInt(SettingName::SoundEnable).value_or(0) != 0;
}

bool WriteSoundEnable(bool value)
{
    return WriteSettingInt(SettingName::SoundEnable, value ? 1 : 0);
}

bool ReadIsCloseSearch()
{
    return ReadSettingInt(SettingName::IsCloseSearch).value_or(0) != 0;
}

bool WriteIsCloseSearch(bool value)
{
    return WriteSettingInt(SettingName::IsCloseSearch, value ? 1 : 0);
}

bool WriteLeftPanelWidth(int width)
{
    return WriteSettingInt(SettingName::LeftPanleWidth, width);
}

bool WriteMapLevel(int level)
{
    return WriteSettingInt(SettingName::MapLevel, level);
}

TServerSettings ReadServerSettings()
{
    // Starts from TServerSettings' defaults; each field is replaced only when its stored value is
    // usable.
    TServerSettings s;
    s.Host = TextOr(SettingName::ServerHost, s.Host);
    s.Port = PortOr(SettingName::ServerPort, s.Port);
    s.InstrumentPort = PortOr(SettingName::InstrumentPort, s.InstrumentPort);
    s.MapPort = PortOr(SettingName::MapPort, s.MapPort);
    s.VersionPort = PortOr(SettingName::VersionPort, s.VersionPort);
    s.MapServiceHost = TextOr(SettingName::MapServiceHost, s.MapServiceHost);
    s.MapServiceKey = TextOr(SettingName::MapServiceKey, s.MapServiceKey);
    s.WebSite = TextOr(SettingName::WebSite, s.WebSite);
    return s;
}

bool WriteServerSettings(const TServerSettings &s)
{
    // All eight values go through one QSettings and a single sync, so one status covers them all.
    const auto settings = OpenSettings();
    settings->setValue(SettingName::ServerHost, s.Host);
    settings->setValue(SettingName::ServerPort, s.Port);
    settings->setValue(SettingName::InstrumentPort, s.InstrumentPort);
    settings->setValue(SettingName::MapPort, s.MapPort);
    settings->setValue(SettingName::VersionPort, s.VersionPort);
    settings->setValue(SettingName::MapServiceHost, s.MapServiceHost);
    settings->setValue(SettingName::MapServiceKey, s.MapServiceKey);
    settings->setValue(SettingName::WebSite, s.WebSite);
    return Finish(*settings);
}

#pragma once
// Where the remembered password lives: the system's credential store, never the settings key.
// When no store answers, nothing is remembered and the caller carries on without it.
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class TCredentialStore
{
public:
    virtual ~TCredentialStore() = default;
    // nullopt when nothing is stored under key or the store cannot be reached.
    virtual std::optional<QString> Read(const QString &key) = 0;
    // false when the secret could not be stored.
    virtual bool Write(const QString &key, const QString &secret) = 0;
    // true when nothing is stored under key afterwards (or the store cannot be reached at all).
    virtual bool Remove(const QString &key) = 0;
    // false once the store has shown it cannot be reached.
    virtual bool IsAvailable() const = 0;
};

// The system store (keychain / secret service). Each call gives up after timeoutMs, and after the first
// failure to reach the service the store reports itself unavailable for the rest of the run, so a
// missing service costs one wait at most.
class TKeychainCredentialStore : public TCredentialStore
{
public:
    explicit TKeychainCredentialStore(QString service, int timeoutMs = 5000);
    std::optional<QString> Read(const QString &key) override;
    bool Write(const QString &key, const QString &secret) override;
    bool Remove(const QString &key) override;
    bool IsAvailable() const override { return m_available; }

private:
    QString m_service;
    int m_timeoutMs;
    bool m_available;
};

// Keeps secrets in memory only; tests, and a stand-in when the store is switched off.
class TMemoryCredentialStore : public TCredentialStore
{
public:
    explicit TMemoryCredentialStore(bool available = true) : m_available(available) {}
    std::optional<QString> Read(const QString &key) override;
    bool Write(const QString &key, const QString &secret) override;
    bool Remove(const QString &key) override;
    bool IsAvailable() const override { return m_available; }
    void SetAvailable(bool available) { m_available = available; }
    int Count() const { return static_cast<int>(m_secrets.size()); }

private:
    bool m_available;
    QHash<QString, QString> m_secrets;
};

// The process-wide store; created on first use as the system store for service "VelkClient".
TCredentialStore &CredentialStore();
void SetCredentialStore(std::unique_ptr<TCredentialStore> store);

// The one remembered login password.
inline const QString RememberedPasswordKey = QStringLiteral("UserPwd");

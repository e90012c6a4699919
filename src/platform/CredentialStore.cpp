/*
 * Implements the credential stores: a keychain-backed one, which never answers when
 * VELK_HAVE_KEYCHAIN is off, an in-memory one, and the process-wide slot. Each keychain call
 * creates a QtKeychain job, runs it in a nested event loop with a time-out, and classifies the
 * result. An unfinished job or a service error marks that store unavailable for the rest of its
 * life. After that, reads give nullopt, writes give false and removals give true, without
 * contacting the service.
 */
#include "platform/CredentialStore.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#ifdef VELK_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace {
#ifdef VELK_HAVE_KEYCHAIN
struct TJobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs one job to its end or to the time-out. The job deletes itself when it finishes, even late.
TJobOutcome RunJob(QKeychain::Job *job, int timeoutMs)
{
    // The default outcome is "not finished". Returned as is when there is no application to run a
    // loop, it makes Reachable false.
    TJobOutcome outcome;
    if (!QCoreApplication::instance()) {
        delete job;
        return outcome;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a clear-text copy in a settings file
    QEventLoop loop;
    // The loop is the connection's context, so a job finishing after the time-out no longer writes
    // into outcome, which is gone by then.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        outcome.finished = true;
        outcome.error = done->error();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            outcome.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // If finished came already during start(), exec is skipped: a quit issued before exec would
    // not end the loop.
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

bool Reachable(const TJobOutcome &outcome)
{
    if (!outcome.finished)
        return false;
    switch (outcome.error) {
    // These errors come from a service that answered, so the store counts as reachable. Any other
    // error means there is no usable service.
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
        return true;
    default:
        return false;
    }
}
#endif

std::unique_ptr<TCredentialStore> &StoreSlot()
{
    static std::unique_ptr<TCredentialStore> store;
    return store;
}
} // namespace

TKeychainCredentialStore::TKeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs),
#ifdef VELK_HAVE_KEYCHAIN
      m_available(true)
#else
      m_available(false)
#endif
{}

std::optional<QString> TKeychainCredentialStore::Read(const QString &key)
{
#ifdef VELK_HAVE_KEYCHAIN
    if (!m_available)
        return std::nullopt;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const TJobOutcome outcome = RunJob(job, m_timeoutMs);
    if (!Reachable(outcome)) {
        // Only this first failure costs a wait; from now on every call on this store returns at
        // once.
        m_available = false;
        Log(QStringLiteral("凭据存储不可用,不记住密码"), LogServerIo);
        return std::nullopt;
    }
    // The service works, but there is no entry or access was refused, so there is nothing to hand
    // back.
    if (outcome.error != QKeychain::NoError)
        return std::nullopt;
    return outcome.text;
#else
    Q_UNUSED(key);
    return std::nullopt;
#endif
}

bool TKeychainCredentialStore::Write(const QString &key, const QString &secret)
{
#ifdef VELK_HAVE_KEYCHAIN
    if (!m_available)
        return false;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    const TJobOutcome outcome = RunJob(job, m_timeoutMs);
    if (!Reachable(outcome)) {
        m_available = false;
        Log(QStringLiteral("凭据存储不可用,不记住密码"), LogServerIo);
        return false;
    }
    return outcome.error == QKeychain::NoError;
#else
    Q_UNUSED(key);
    Q_UNUSED(secret);
    return false;
#endif
}

bool TKeychainCredentialStore::Remove(const QString &key)
{
#ifdef VELK_HAVE_KEYCHAIN
    // Nothing can be stored while unavailable, so the key counts as removed.
    if (!m_available)
        return true;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const TJobOutcome outcome = RunJob(job, m_timeoutMs);
    if (!Reachable(outcome)) {
        m_available = false;
        return true;
    }
    // A missing entry already meets the goal of a removal.
    return outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound;
#else
    Q_UNUSED(key);
    return true;
#endif
}

std::optional<QString> TMemoryCredentialStore::Read(const QString &key)
{
    if (!m_available)
        return std::nullopt;
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.cend())
        return std::nullopt;
    return *it;
}

bool TMemoryCredentialStore::Write(const QString &key, const QString &secret)
{
    if (!m_available)
        return false;
    m_secrets.insert(key, secret);
    return true;
}

bool TMemoryCredentialStore::Remove(const QString &key)
{
    // Unlike Read and Write, removal ignores the availability flag.
    m_secrets.remove(key);
    return true;
}

TCredentialStore &CredentialStore()
{
    auto &store = StoreSlot();
    // Created on the first call unless SetCredentialStore installed another store, for example a
    // TMemoryCredentialStore, beforehand.
    if (!store)
        store = std::make_unique<TKeychainCredentialStore>(QStringLiteral("VelkClient"));
    return *store;
}

void SetCredentialStore(std::unique_ptr<TCredentialStore> store)
{
    // Destroys the previous store, so references earlier returned by CredentialStore must not be
    // used afterwards.
    StoreSlot() = std::move(store);
}

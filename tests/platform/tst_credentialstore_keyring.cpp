// The remembered password through the system's real secret service: a private session bus and
// gnome-keyring in a temporary home, so the user's own keyring is never touched.
#include "platform/CredentialStore.h"
#include "session/LoginSettings.h"
#include "support/SecretService.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestCredentialStoreKeyring : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_settings;
    std::unique_ptr<SecretService> m_service;

    // Every file of the temporary home and the settings folder that holds text in the clear.
    QStringList FilesHolding(const QByteArray &text) const
    {
        QStringList found;
        for (const QString &root : {m_home.path(), m_settings}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                    found << f.fileName();
            }
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(name, m_home.path().toLocal8Bit());
        m_settings = velktest::IsolateSettings();
        m_service = std::make_unique<SecretService>();
        QString why;
        QVERIFY2(m_service->Start(&why), qPrintable(why));
    }
    void cleanupTestCase() { m_service.reset(); }

    // Store, read back from a second store object (so from the service, not from memory), forget.
    void roundTrip()
    {
        const QString key = QStringLiteral("UserPwd");
        const QString secret = QStringLiteral("密码-keyring-7Qx");
        TKeychainCredentialStore writer(QStringLiteral("VelkClientTest"));
        QVERIFY(writer.IsAvailable());
        QCOMPARE(writer.Read(key), std::nullopt);
        QVERIFY(writer.Write(key, secret));
        {
            TKeychainCredentialStore reader(QStringLiteral("VelkClientTest"));
            QCOMPARE(reader.Read(key), std::optional<QString>(secret));
            // Another service's entry is another secret.
            TKeychainCredentialStore other(QStringLiteral("VelkClientOther"));
            QCOMPARE(other.Read(key), std::nullopt);
        }
        // The keyring keeps it encrypted: no file of the home holds it in the clear.
        QCOMPARE(FilesHolding(secret.toUtf8()), QStringList{});
        QVERIFY(writer.Write(key, QStringLiteral("second")));
        QCOMPARE(TKeychainCredentialStore(QStringLiteral("VelkClientTest")).Read(key),
                 std::optional<QString>(QStringLiteral("second")));
        QVERIFY(writer.Remove(key));
        QCOMPARE(TKeychainCredentialStore(QStringLiteral("VelkClientTest")).Read(key), std::nullopt);
        QVERIFY(writer.Remove(key)); // forgetting what is not there is no failure
        QVERIFY(writer.IsAvailable());
    }

    // Remember-me as the login window does it: the password in the keyring only, then forgotten.
    void rememberedLogin()
    {
        TKeychainCredentialStore store(QStringLiteral("VelkClientTest"));
        SaveStoredLogin(QStringLiteral("10001"), QStringLiteral("admin"), QStringLiteral("pw-4711-remembered"), store);
        TKeychainCredentialStore fresh(QStringLiteral("VelkClientTest"));
        const TStoredLogin loaded = LoadStoredLogin(fresh);
        QCOMPARE(loaded.StationId, QStringLiteral("10001"));
        QCOMPARE(loaded.UserName, QStringLiteral("admin"));
        QCOMPARE(loaded.Password, QStringLiteral("pw-4711-remembered"));
        QCOMPARE(FilesHolding("pw-4711-remembered"), QStringList{});
        ClearStoredLogin(store);
        QCOMPARE(TKeychainCredentialStore(QStringLiteral("VelkClientTest")).Read(RememberedPasswordKey),
                 std::nullopt);
        QVERIFY(LoadStoredLogin(fresh).Password.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCredentialStoreKeyring)
#include "tst_credentialstore_keyring.moc"

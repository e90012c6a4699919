// Keep-awake through its seam, the D-Bus session and system buses: both are a private bus here, so
// the machine's own screen saver and login manager are never asked. A stand-in screen saver on that bus
// records what the client asks of it.
#include "platform/KeepAwake.h"
#include "support/SecretService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList inhibited; // application and reason of each Inhibit
    QList<uint> released;  // cookies given back
    static constexpr uint Cookie = 4711;

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        inhibited << application << reason;
        return Cookie;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};
} // namespace

class TestKeepAwake : public QObject
{
    Q_OBJECT
    std::unique_ptr<SecretService> m_bus;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<SecretService>();
        QString why;
        QVERIFY2(m_bus->StartBus(&why, true), qPrintable(why));
    }

    // The screen saver answers: the client holds it while it lives and gives the cookie back when it goes.
    void screenSaverHeldAndReleased()
    {
        QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
        QVERIFY(service.isConnected());
        FakeScreenSaver saver;
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        {
            TKeepAwake awake;
            QSignalSpy settled(&awake, &TKeepAwake::Settled);
            QVERIFY(settled.wait(10000));
            QCOMPARE(settled.first().first().toString(), QStringLiteral("screensaver"));
            QCOMPARE(awake.Method(), QStringLiteral("screensaver"));
            QCOMPARE(saver.inhibited, (QStringList{QStringLiteral("VelkClient"), QStringLiteral("监控砂浆罐数据与报警")}));
            QVERIFY(saver.released.isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(saver.released, QList<uint>{FakeScreenSaver::Cookie}, 10000);
        service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
    }

    // Neither the screen saver nor the login manager answers: it says so and holds nothing.
    void nothingToHold()
    {
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.ScreenSaver")));
        TKeepAwake awake;
        QSignalSpy settled(&awake, &TKeepAwake::Settled);
        QVERIFY(settled.wait(15000));
        QCOMPARE(settled.first().first().toString(), QString());
        QCOMPARE(awake.Method(), QString());
    }

    void cleanupTestCase() { m_bus.reset(); }
};

QTEST_GUILESS_MAIN(TestKeepAwake)
#include "tst_keepawake.moc"

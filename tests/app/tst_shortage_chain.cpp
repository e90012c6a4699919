// The shortage chain end to end in a running main window against the reference server's demo station:
// a tank's weight falls into the shortage band on the server, the next download brings it to the tree,
// which raises one alarm; the toolbar badge shows the count, the shortage tune plays, the tray notifies,
// and ignoring the alarm stops the tune. Online tanks below 300 kg (images 22 and 20) are in the shortage
// class too but raise no alarm: only image 3 does.
#include "alarms/TAlarmSound.h"
#include "alarms/ui/TframeWarmMessageList.h"
#include "alarms/ui/TfrmWarnMessage.h"
#include "app/ui/MainWindows.h"
#include "app/ui/TLeftPanel.h"
#include "app/ui/TfrmMain.h"
#include "controls/T360Button.h"
#include "forecast/ui/TAlarmTray.h"
#include "net/DayNumber.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "platform/Now.h"
#include "session/Session.h"
#include "support/StationServerProcess.h"
#include "support/TestSupport.h"
#include "sync/TDataCycle.h"
#include "tree/SingleNode.h"
#include "tree/TTreeViewManageUnit.h"
#include "users/TRoleManage.h"

#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {
// The sound device's stand-in: counts the shortage tune's first tone.
class TCountingBeeper : public IBeeper
{
public:
    std::atomic<int> ShortageTones{0};
    void Beep(int frequency, int durationMs) override
    {
        if (frequency == 1109)
            ++ShortageTones;
        Sleep(durationMs);
    }
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// A 15-byte instrument packet: '?', the GPS ID, the 8-byte code.
QByteArray InstrumentPacket(const QByteArray &gps, const QByteArray &code)
{
    return QByteArray("?") + gps + code;
}
} // namespace

class TestShortageChain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void shortageRaisesOneAlarm();

private:
    bool SendPacket(const QByteArray &packet);
    // The tree image the station model chose for the tank.
    int Image(const QString &gpsId) const
    {
        const TStationTank *tank = m_main->StationModel().Tank(gpsId);
        return tank ? tank->Icon.ImageIndex : -1;
    }

    StationServerProcess m_server;
    QString m_cache;
    std::shared_ptr<TCountingBeeper> m_beeper = std::make_shared<TCountingBeeper>();
    std::unique_ptr<TAlarmSound> m_sound;
    std::optional<TTestClock> m_clock;
    std::unique_ptr<TfrmMain> m_main;
    TAlarmTray *m_tray = nullptr;
};

void TestShortageChain::initTestCase()
{
    m_cache = velktest::IsolateSettings();
    QVERIFY(m_server.start(QStringLiteral("demo")));
    SetServerAddress(m_server.host(), m_server.protocolPort(), m_server.instrumentPort());
    const qint32 loginNumber = m_server.login();
    QVERIFY(loginNumber > 0);
    LoginInfo().StationId = QStringLiteral("10001");
    LoginInfo().UserName = QStringLiteral("admin");
    LoginInfo().LoginNumber = loginNumber;
    STRoleManage all{};
    all.roleNumber = 777;
    SetText(all.permissions, QStringLiteral("1,2,3,4,5,6,7,8,100,101,102,103,104,105,106,107,108,109,110"));
    RoleManage().AddRole(all);
    RoleManage().SetCurrentRole(all.roleNumber);

    // The demo's online units reported at its start; the client's clock stays just after that, so they
    // stay online however long the run takes.
    const double reported =
        m_server.dbValue(QStringLiteral("SELECT data_time FROM gps_units WHERE gps_id = '100002'")).toDouble();
    QVERIFY(reported > 0);
    m_clock.emplace(DayNumberToDateTime(reported).addSecs(20));

    m_sound = std::make_unique<TAlarmSound>(m_beeper);
    m_sound->SetSoundEnableReader([] { return false; }); // the sound is not switched off
    TAlarmTray::SetStandInForTests(true);
    TMainWindowOptions options;
    options.WebMap = false;
    options.Alarms.CachePath = m_cache + QStringLiteral("/velk.cache");
    options.Alarms.Sound = m_sound.get();
    m_main = std::make_unique<TfrmMain>(options);
    m_main->resize(1366, 768);
    QSignalSpy shown(m_main.get(), &TfrmMain::InitialDataShown);
    m_main->StartData();
    QVERIFY(shown.wait(120000));
}

void TestShortageChain::cleanupTestCase()
{
    m_main.reset();
    m_sound.reset();
    TAlarmTray::SetStandInForTests(false);
    m_clock.reset();
}

bool TestShortageChain::SendPacket(const QByteArray &packet)
{
    QTcpSocket s;
    s.connectToHost(m_server.host(), m_server.instrumentPort());
    if (!s.waitForConnected(5000))
        return false;
    s.write(packet);
    return s.waitForBytesWritten(5000);
}

void TestShortageChain::shortageRaisesOneAlarm()
{
    TWarnMessageManage &alarms = m_main->WarnManager();
    T360PicButton *badge = m_main->LeftPanel()->Button(TLeftPanel::Alarms);
    // The demo's own shortage tanks raised theirs at the start; the online ones below 300 kg did not:
    // The icon test site's 100074 reads -15000 kg (image 20), 100073 100 kg (image 22).
    QVERIFY(alarms.Count() > 0);
    QCOMPARE(Image(QStringLiteral("100074")), 20);
    QCOMPARE(Image(QStringLiteral("100073")), 22);
    for (const STWarnMessage &m : alarms.OpenList()) {
        QVERIFY(m.gpsId().trimmed() != QStringLiteral("100074"));
        QVERIFY(m.gpsId().trimmed() != QStringLiteral("100073"));
        QCOMPARE(Image(m.gpsId().trimmed()), 3);
    }
    // The operator ignores them all.
    QTRY_COMPARE(badge->Badge(), QString::number(alarms.Count()));
    {
        TfrmWarnMessage window(m_main.get(), &alarms);
        window.Frame()->IgnoreAll();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Frame()->Busy(), 60000);
    }
    QCOMPARE(alarms.Count(), 0);
    QTRY_COMPARE(badge->Badge(), QStringLiteral("0"));
    QVERIFY(m_sound->ShortagePaused());
    // The tray comes now, so its pacing (three notes a minute) starts with nothing said yet.
    InstallMainWindows(*m_main);
    m_tray = m_main->findChild<TAlarmTray *>();
    QVERIFY(m_tray && m_tray->Active());
    const size_t notesBefore = m_tray->Shown().size();

    // 100002 (online, well above 6000 kg) is calibrated to 5000 kg: the shortage band. 100003 (online)
    // is zeroed: 0 kg, online, which the design pictures as image 22 without an alarm.
    const QString weight = QStringLiteral("SELECT weight FROM gps_units WHERE gps_id = ?");
    // Both online above the shortage band (images 10-14 by weight).
    QVERIFY(Image(QStringLiteral("100002")) >= 10 && Image(QStringLiteral("100002")) <= 14);
    QVERIFY(Image(QStringLiteral("100003")) >= 10 && Image(QStringLiteral("100003")) <= 14);
    QVERIFY(SendPacket(InstrumentPacket("100002", "$C000500")));
    QVERIFY(SendPacket(InstrumentPacket("100003", "$A000000")));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.dbValue(weight, {QStringLiteral("100002")}).toString(),
                              QStringLiteral("5000"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.dbValue(weight, {QStringLiteral("100003")}).toString(), QStringLiteral("0"),
                              20000);

    // The next download brings both to the tree.
    QSignalSpy periodic(m_main.get(), &TfrmMain::PeriodicDataShown);
    m_main->Cycle()->SetRefreshTicks(1);
    Session().TickCount = 0;
    m_main->Cycle()->tmrScanGpsTimer();
    QVERIFY(periodic.wait(60000));
    QCOMPARE(Image(QStringLiteral("100002")), 3);
    QCOMPARE(Image(QStringLiteral("100003")), 22);

    // One alarm, of the shortage tank only.
    QCOMPARE(alarms.Count(), 1);
    QCOMPARE(alarms.Item(0).gpsId().trimmed(), QStringLiteral("100002"));
    QCOMPARE(int(alarms.Item(0).Kind), 3);
    QTRY_COMPARE(badge->Badge(), QStringLiteral("1"));
    // The shortage tune plays.
    QVERIFY(!m_sound->ShortagePaused());
    const int tones = m_beeper->ShortageTones;
    QTRY_VERIFY_WITH_TIMEOUT(m_beeper->ShortageTones > tones, 10000);
    // The tray said it once.
    QTRY_COMPARE(m_tray->Shown().size(), notesBefore + 1);
    QVERIFY(m_tray->Shown().back().Title.startsWith(QStringLiteral("缺料告警: ")));
    QVERIFY(m_tray->Shown().back().Text.contains(QStringLiteral("100002")));

    // Ignored in the alarm window (which tells the server): the badge goes back to 0 and the tune stops.
    TfrmWarnMessage window(m_main.get(), &alarms);
    QCOMPARE(window.Frame()->Rows().size(), 1);
    window.Frame()->DoWith(1, QStringLiteral("100002"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Frame()->Busy(), 20000);
    QCOMPARE(window.Frame()->Rows().size(), 0);
    QCOMPARE(alarms.Count(), 0);
    QTRY_COMPARE(badge->Badge(), QStringLiteral("0"));
    QVERIFY(m_sound->ShortagePaused());
}

QTEST_MAIN(TestShortageChain)
#include "tst_shortage_chain.moc"

/*
 * Drives the sound window against a real TAlarmSound and checks, after each click, which tune is
 * paused, what the two tips say, which "测试" buttons can be pressed and what the sound setting
 * holds. Settings are isolated once, and SoundEnable is removed before each test, so every test
 * starts with nothing stored. Where tune threads run, a counting beeper stands in for the device
 * and shortens every rest twenty times. The last test checks the tone generator's samples
 * directly.
 */
#include <QtTest>

#include "alarms/TAlarmSound.h"
#include "alarms/ui/TToneBeeper.h"
#include "alarms/ui/TfrmSound.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QtEndian>

namespace {
// Counts tones only; Sleep rests for a twentieth of the asked time, but at least 1 ms, so a tune
// thread keeps moving quickly.
class TCountingBeeper : public IBeeper
{
public:
    // Atomic because the tune threads add to it while the test reads it.
    std::atomic<int> tones{0};
    void Beep(int, int) override { ++tones; }
    void Sleep(int ms) override { QThread::msleep(ulong(qMax(1, ms / 20))); }
};
} // namespace

class TestSoundWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { velktest::IsolateSettings(); }
    void init() { RemoveSetting(SettingName::SoundEnable); }

    // Each button: the tune chosen, the tip, which "测试" is usable. No button but the switch-off
    // ones writes "SoundEnable".
    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("shortagePaused");
        QTest::addColumn<bool>("faultPaused");
        QTest::addColumn<QString>("shortageTip");
        QTest::addColumn<QString>("faultTip");
        QTest::addColumn<bool>("shortageTestEnabled");
        QTest::addColumn<bool>("faultTestEnabled");
        QTest::addColumn<int>("soundEnable"); // -1 not written
        // The reader returns true, so no tune threads run; only the pause flags, the tips and the
        // button states change.
        QTest::newRow("shortage test") << "shortageTest" << false << true << QStringLiteral("正在播放缺料声音")
                                       << QString() << false << true << -1;
        QTest::newRow("shortage stop") << "shortageStop" << true << true << QStringLiteral("停止播放缺料声音")
                                       << QString() << true << false << -1;
        QTest::newRow("fault test") << "faultTest" << true << false << QString()
                                    << QStringLiteral("正在播放设备故障声音") << true << false << -1;
        QTest::newRow("fault stop") << "faultStop" << true << true << QString()
                                    << QStringLiteral("停止播放设备故障声音") << false << true << -1;
        QTest::newRow("mute all") << "muteAll" << true << true << QString() << QString() << true << true << 1;
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(bool, shortagePaused);
        QFETCH(bool, faultPaused);
        QFETCH(QString, shortageTip);
        QFETCH(QString, faultTip);
        QFETCH(bool, shortageTestEnabled);
        QFETCH(bool, faultTestEnabled);
        QFETCH(int, soundEnable);
        TAlarmSound sound(std::make_shared<TCountingBeeper>());
        sound.SetSoundEnableReader([] { return true; });
        TfrmSound window(nullptr, &sound);
        window.show();
        // start from both tests pressed, so a stop shows which one it enables again
        window.btnShortageTestClick();
        window.btnFaultTestClick();
        window.lblShortageTip->clear();
        window.lblFaultTip->clear();
        // The test rows need both tests usable again, or a click on a disabled button would do
        // nothing.
        if (button == QStringLiteral("shortageTest") || button == QStringLiteral("faultTest")) {
            window.btnShortageTest->SetEnabled(true);
            window.btnFaultTest->SetEnabled(true);
        }
        const QHash<QString, T360Button *> buttons{{QStringLiteral("shortageTest"), window.btnShortageTest},
                                                   {QStringLiteral("shortageStop"), window.btnShortageStop},
                                                   {QStringLiteral("faultTest"), window.btnFaultTest},
                                                   {QStringLiteral("faultStop"), window.btnFaultStop},
                                                   {QStringLiteral("muteAll"), window.btnMuteAll}};
        // value returns nullptr for a name that is not in the table, so every name in the data
        // rows must match a key.
        QTest::mouseClick(buttons.value(button), Qt::LeftButton);
        QCOMPARE(sound.ShortagePaused(), shortagePaused);
        QCOMPARE(sound.FaultPaused(), faultPaused);
        QCOMPARE(window.lblShortageTip->text(), shortageTip);
        QCOMPARE(window.lblFaultTip->text(), faultTip);
        QCOMPARE(window.btnShortageTest->Enabled(), shortageTestEnabled);
        QCOMPARE(window.btnFaultTest->Enabled(), faultTestEnabled);
        // value_or(-1) turns "never written" into the -1 the rows use; only "mute all" expects the
        // 1 that the switch-off box also writes.
        QCOMPARE(ReadSettingInt(SettingName::SoundEnable).value_or(-1), soundEnable);
    }

    // The switch-off box shows the stored choice on showing and writes it when clicked.
    void switchOff()
    {
        TAlarmSound sound;
        // The reader returns false here, so Play(3) unpauses the shortage tune, which lets the
        // test see the box pause it.
        sound.SetSoundEnableReader([] { return false; });
        sound.Play(3);
        {
            TfrmSound window(nullptr, &sound);
            window.show();
            QVERIFY(!window.chkSoundDisable->Checked());
            QTest::mouseClick(window.chkSoundDisable, Qt::LeftButton);
            QVERIFY(window.chkSoundDisable->Checked());
            // Ticking writes 1 and pauses the tune at once.
            QCOMPARE(ReadSettingInt(SettingName::SoundEnable), std::optional<int>(1));
            QVERIFY(sound.ShortagePaused());
        }
        sound.Play(3);
        {
            TfrmSound window(nullptr, &sound);
            window.show();
            // The second window reads the stored 1 when it is shown.
            QVERIFY(window.chkSoundDisable->Checked());
            QVERIFY(!sound.ShortagePaused()); // showing does not run the click action
            QTest::mouseClick(window.chkSoundDisable, Qt::LeftButton);
            // Unticking writes 0 and leaves the tune as it was.
            QCOMPARE(ReadSettingInt(SettingName::SoundEnable), std::optional<int>(0));
            QVERIFY(!sound.ShortagePaused());
        }
        {
            TfrmSound window(nullptr, &sound);
            window.show();
            // "mute all" stores 1 as well, so the next window opens ticked.
            window.btnMuteAllClick();
        }
        TfrmSound again(nullptr, &sound);
        again.show();
        QVERIFY(again.chkSoundDisable->Checked());
    }

    // "启用" ends the tune's thread after its next pass, whichever way it is clicked.
    void enableBoxEndsTune_data()
    {
        QTest::addColumn<bool>("shortage");
        QTest::newRow("shortage") << true;
        QTest::newRow("fault") << false;
    }
    void enableBoxEndsTune()
    {
        QFETCH(bool, shortage);
        auto beeper = std::make_shared<TCountingBeeper>();
        TAlarmSound sound(beeper);
        // Threads start because the reader returns false; both tunes begin paused.
        sound.SetSoundEnableReader([] { return false; });
        sound.StartShortageTune();
        sound.StartFaultTune();
        TfrmSound window(nullptr, &sound);
        window.show();
        TCheckBoxControl *box = shortage ? window.chkShortageEnable : window.chkFaultEnable;
        T360Button *test = shortage ? window.btnShortageTest : window.btnFaultTest;
        QLabel *picture = shortage ? window.imgShortage : window.imgFault;
        QVERIFY(box->Checked());
        QVERIFY(TfrmSound::ShowsEnabled(picture));
        // Unticking requests the end of this tune's thread, disables its test button and greys out
        // its picture.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->Checked());
        QVERIFY(!test->Enabled());
        QVERIFY(!TfrmSound::ShowsEnabled(picture));
        QTest::mouseClick(box, Qt::LeftButton); // ticking again does not take the end back
        QVERIFY(test->Enabled());
        QVERIFY(TfrmSound::ShowsEnabled(picture));
        (shortage ? window.btnShortageTest : window.btnFaultTest)->SetEnabled(true);
        // The test click unpauses the tune, which plays one more pass and then ends its thread.
        QTest::mouseClick(test, Qt::LeftButton);
        // Allows a long wait because a whole pass has to finish, rests included, before the thread
        // ends.
        QTRY_VERIFY_WITH_TIMEOUT(!(shortage ? sound.ShortageRunning() : sound.FaultRunning()), 10000);
        // Shows that the last pass did sound before the thread ended.
        QVERIFY(beeper->tones > 0);
        // Only the chosen tune's thread ends; the other keeps running.
        QVERIFY(shortage ? sound.FaultRunning() : sound.ShortageRunning());
    }

    // Without a sound device the window says so rather than that it plays.
    void noSoundDevice()
    {
        // The silent beeper makes Audible report false, so the test tips say no device is
        // available instead of saying that a tune plays.
        TAlarmSound sound(std::make_shared<TSilentBeeper>());
        sound.SetSoundEnableReader([] { return true; });
        QVERIFY(!sound.Audible());
        TfrmSound window(nullptr, &sound);
        window.show();
        window.btnShortageTestClick();
        QCOMPARE(window.lblShortageTip->text(), QStringLiteral("没有可用的声音设备,无法播放缺料声音"));
        window.btnFaultTestClick();
        QCOMPARE(window.lblFaultTip->text(), QStringLiteral("没有可用的声音设备,无法播放设备故障声音"));
        // A stop shows its usual tip and makes the test usable again, whether or not a device
        // exists.
        window.btnShortageStopClick();
        QCOMPARE(window.lblShortageTip->text(), QStringLiteral("停止播放缺料声音"));
        QVERIFY(window.btnShortageTest->Enabled());
    }

    // With the sound switched off at start a test only changes the tip.
    void testWhileSwitchedOff()
    {
        // Stored before the sound object is made, so StartShortageTune and StartFaultTune start no
        // thread, as in the alarm sound tests.
        QVERIFY(WriteSoundEnable(true));
        auto beeper = std::make_shared<TCountingBeeper>();
        TAlarmSound sound(beeper);
        sound.StartShortageTune();
        sound.StartFaultTune();
        TfrmSound window(nullptr, &sound);
        window.show();
        QTest::mouseClick(window.btnShortageTest, Qt::LeftButton);
        QCOMPARE(window.lblShortageTip->text(), QStringLiteral("正在播放缺料声音"));
        // Any tone would show up within 200 ms; none comes because no thread exists.
        QTest::qWait(200);
        QCOMPARE(beeper->tones.load(), 0);
    }

    void toneSamples_data()
    {
        QTest::addColumn<bool>("floatSamples");
        QTest::newRow("int16") << false;
        QTest::newRow("float") << true;
    }
    // The tone generator: the right length, the right pitch, no click at the edges.
    void toneSamples()
    {
        QFETCH(bool, floatSamples);
        const int rate = 44100;
        const QByteArray pcm = TToneBeeper::ToneSamples(1109, 100, rate, floatSamples);
        const int width = floatSamples ? 4 : 2;
        // 100 ms at 44100 Hz gives 4410 samples, each 2 bytes as int16 or 4 bytes as float.
        QCOMPARE(pcm.size(), 4410 * width);
        auto sample = [&](int i) {
            const char *p = pcm.constData() + i * width;
            // int16 samples are divided by 32767 so that both forms fall on the same -1 to 1
            // scale.
            return floatSamples ? double(qFromLittleEndian<float>(p)) : qFromLittleEndian<qint16>(p) / 32767.0;
        };
        int crossings = 0;
        for (int i = 1; i < 4410; ++i)
            crossings += (sample(i - 1) < 0) != (sample(i) < 0);
        // 0.1 s at 1109 Hz holds 110.9 cycles, each crossing zero twice, so about 221.8 sign
        // changes; up to 2 either way are allowed.
        QVERIFY(qAbs(crossings - 2 * 110.9) <= 2); // 1109 Hz for 0.1 s
        // Samples near zero at both ends mean the tone starts and stops without a jump.
        QVERIFY(qAbs(sample(0)) < 0.01);
        QVERIFY(qAbs(sample(4409)) < 0.01);
    }
};

QTEST_MAIN(TestSoundWindow)
#include "tst_soundwindow.moc"

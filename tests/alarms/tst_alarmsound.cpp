#include <QtTest>

#include "alarms/TAlarmSound.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <mutex>

namespace {
// Writes down every tone and rest; a script may flip flags at given moments.
class TRecordingBeeper : public IBeeper
{
public:
    explicit TRecordingBeeper(TTuneFlags *flags = nullptr, int realSleepDivisor = 0)
        : m_flags(flags), m_divisor(realSleepDivisor)
    {}
    void Beep(int frequency, int durationMs) override
    {
        record(QStringLiteral("%1/%2").arg(frequency).arg(durationMs));
    }
    void Sleep(int ms) override
    {
        record(QStringLiteral("s%1").arg(ms));
        if (m_divisor > 0)
            QThread::msleep(ulong(qMax(1, ms / m_divisor)));
    }
    QStringList events() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    int countOf(const QString &e) const { return int(events().count(e)); }

    // Script for the synchronous runs.
    int unpauseAfterIdle = -1; // idle rests of 30 ms after which the tune is unpaused
    int pauseAtEvent = -1;     // event index (0-based) during which the tune is paused
    bool shortage = true;
    int limit = 200; // safety: ends a run that would go on forever

private:
    void record(const QString &e)
    {
        std::lock_guard guard(m_lock);
        m_events << e;
        if (!m_flags)
            return;
        auto &pause = shortage ? m_flags->PauseShortage : m_flags->PauseFault;
        if (e == QStringLiteral("s30") && pause && unpauseAfterIdle >= 0 && m_events.count(e) >= unpauseAfterIdle)
            pause = 0;
        if (m_events.size() - 1 == pauseAtEvent)
            pause = 1;
        if (m_events.size() >= limit)
            m_flags->Quit = true;
    }
    TTuneFlags *m_flags;
    int m_divisor;
    mutable std::mutex m_lock;
    QStringList m_events;
};

QStringList Seq(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

class TestAlarmSound : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { velktest::IsolateSettings(); }
    void init() { RemoveSetting(SettingName::SoundEnable); }

    // One run of a thread body with the end flag already set: exactly one pass of the tune.
    void tunes_data()
    {
        QTest::addColumn<bool>("shortage");
        QTest::addColumn<int>("unpauseAfterIdle");
        QTest::addColumn<int>("pauseAtEvent");
        QTest::addColumn<QStringList>("expected");
        const QStringList shortagePass = Seq("1109/100 s100 1575/100 s100 2093/100 s100 1976/100 s100");
        const QStringList faultPass =
            Seq("1900/200 s500 s500 1900/200 s500 s500 1700/500 s500 s500 s500 s500 s500 s500");
        QTest::newRow("shortage, one pass") << true << -1 << -1 << Seq("s30") + shortagePass;
        QTest::newRow("fault, one pass") << false << -1 << -1 << Seq("s30") + faultPass;
        // a paused tune idles in 30 ms steps and never looks at its end flag
        QTest::newRow("shortage, paused first") << true << 3 << -1 << Seq("s30 s30 s30") + shortagePass;
        QTest::newRow("fault, paused first") << false << 2 << -1 << Seq("s30 s30") + faultPass;
        // pausing mid-pass cuts only the fault tune's rests; the tones of the pass still sound
        QTest::newRow("fault, paused in first rest") << false << -1 << 2 << Seq("s30 1900/200 s500 1900/200 1700/500");
        QTest::newRow("fault, paused in last tone")
            << false << -1 << 7 << Seq("s30 1900/200 s500 s500 1900/200 s500 s500 1700/500");
        QTest::newRow("shortage, paused mid-pass plays on") << true << -1 << 2 << Seq("s30") + shortagePass;
    }
    void tunes()
    {
        QFETCH(bool, shortage);
        QFETCH(int, unpauseAfterIdle);
        QFETCH(int, pauseAtEvent);
        QFETCH(QStringList, expected);
        TTuneFlags flags;
        (shortage ? flags.EndShortage : flags.EndFault) = 1;
        (shortage ? flags.PauseShortage : flags.PauseFault) = unpauseAfterIdle >= 0 ? 1 : 0;
        TRecordingBeeper beeper(&flags);
        beeper.shortage = shortage;
        beeper.unpauseAfterIdle = unpauseAfterIdle;
        beeper.pauseAtEvent = pauseAtEvent;
        if (shortage)
            RunShortageTune(flags, beeper);
        else
            RunFaultTune(flags, beeper);
        QCOMPARE(beeper.events(), expected);
        QVERIFY(!flags.Quit); // ended by the end flag, not by the safety limit
    }

    // Without an end request the tune repeats.
    void repeatsUntilEnded()
    {
        TTuneFlags flags;
        TRecordingBeeper beeper(&flags);
        beeper.limit = 45; // five passes of nine steps
        RunShortageTune(flags, beeper);
        QCOMPARE(beeper.countOf(QStringLiteral("1109/100")), 5);
        QCOMPARE(beeper.events().size(), 45); // and nothing after the player went away
    }

    void playSelectsTune_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shortagePaused");
        QTest::addColumn<bool>("faultPaused");
        QTest::newRow("3") << 3 << false << true;
        QTest::newRow("5") << 5 << true << false;
        QTest::newRow("4 keeps the fault tune") << 4 << true << false;
        QTest::newRow("6 keeps the fault tune") << 6 << true << false;
    }
    void playSelectsTune()
    {
        QFETCH(int, kind);
        QFETCH(bool, shortagePaused);
        QFETCH(bool, faultPaused);
        TAlarmSound sound;
        sound.SetSoundEnableReader([] { return true; });
        sound.Play(5);
        sound.Play(kind);
        QCOMPARE(sound.ShortagePaused(), shortagePaused);
        QCOMPARE(sound.FaultPaused(), faultPaused);
    }

    // The real threads: a test tone, a switch to the other tune, silence, the end of a thread.
    void threads()
    {
        auto beeper = std::make_shared<TRecordingBeeper>(nullptr, 20); // rests 20 times shorter
        TAlarmSound sound(beeper);
        sound.SetSoundEnableReader([] { return false; });
        sound.StartShortageTune();
        sound.StartFaultTune();
        QVERIFY(sound.ShortageRunning());
        QVERIFY(sound.FaultRunning());
        QTest::qWait(100);
        QCOMPARE(beeper->events().filter(QStringLiteral("/")), QStringList{}); // both start paused

        sound.Play(3);
        QTRY_VERIFY(beeper->countOf(QStringLiteral("2093/100")) >= 1);
        const qsizetype switched = beeper->events().size();
        sound.Play(5);
        QTRY_VERIFY(beeper->countOf(QStringLiteral("1700/500")) >= 1);
        QTest::qWait(100);
        const QStringList after = beeper->events().mid(switched);
        QVERIFY(after.contains(QStringLiteral("1900/200")));
        const auto shortageTones = std::count_if(after.begin(), after.end(), [](const QString &e) {
            return e == QStringLiteral("1109/100") || e == QStringLiteral("1575/100") ||
                   e == QStringLiteral("2093/100") || e == QStringLiteral("1976/100");
        });
        QVERIFY(shortageTones <= 4); // at most the rest of the pass it was in

        sound.Stop();
        QTest::qWait(300);
        const int tones = int(beeper->events().filter(QStringLiteral("/")).size());
        QTest::qWait(300);
        QCOMPARE(int(beeper->events().filter(QStringLiteral("/")).size()), tones);
        QCOMPARE(ReadSettingInt(SettingName::SoundEnable), std::nullopt); // a stop is not a switch-off

        // an end request while paused takes effect only after one more pass
        sound.EndTune(3);
        QTest::qWait(100);
        QVERIFY(sound.ShortageRunning());
        sound.Play(3);
        QTRY_VERIFY(!sound.ShortageRunning());
        QVERIFY(sound.FaultRunning());
    }

    // Switched off for good: no threads, so a test tone changes nothing audible.
    void disabledAtStart()
    {
        QVERIFY(WriteSoundEnable(true));
        auto beeper = std::make_shared<TRecordingBeeper>(nullptr, 20);
        TAlarmSound sound(beeper);
        sound.StartShortageTune();
        sound.StartFaultTune();
        QVERIFY(!sound.ShortageRunning());
        QVERIFY(!sound.FaultRunning());
        sound.Play(3);
        QTest::qWait(150);
        QVERIFY(beeper->events().isEmpty());
    }

    // Going away never waits for a whole pass of the long fault tune.
    void shutdownIsPrompt()
    {
        auto beeper = std::make_shared<TRecordingBeeper>(nullptr, 1);
        auto sound = std::make_unique<TAlarmSound>(beeper);
        sound->SetSoundEnableReader([] { return false; });
        sound->StartFaultTune();
        sound->Play(5);
        QTRY_VERIFY(beeper->countOf(QStringLiteral("1900/200")) >= 1);
        QElapsedTimer t;
        t.start();
        sound.reset();
        QVERIFY(t.elapsed() < 1500);
    }
};

QTEST_GUILESS_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"

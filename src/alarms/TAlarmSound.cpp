/*
 * Plays two looping alarm tunes on background threads that share one TTuneFlags block with the
 * player. Start launches a tune paused, while Play, Stop and EndTune only flip the atomic flags.
 * Each thread polls those flags every 30 ms and before each step. Threads hold shared copies of
 * the flags and beeper, so both stay valid while a thread runs. Shutdown sets Quit for good and
 * joins both threads.
 */
#include "alarms/TAlarmSound.h"

#include "platform/Settings.h"

#include <chrono>

// Sleeps for the tone's length so tune timing holds without sound.
void TSilentBeeper::Beep(int, int durationMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

void TSilentBeeper::Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
// A step is skipped once the player is going away, so Shutdown never waits for a whole pass.
struct TuneSteps
{
    TTuneFlags &flags;
    IBeeper &beeper;
    bool beep(int frequency, int ms)
    {
        if (flags.Quit)
            return false;
        beeper.Beep(frequency, ms);
        return true;
    }
    bool sleep(int ms)
    {
        if (flags.Quit)
            return false;
        beeper.Sleep(ms);
        return true;
    }
    // Up to `count` rests of 500 ms, cut short as soon as the fault tune is paused.
    bool rests(int count)
    {
        // Each rest first checks PauseFault, so pausing cuts a pass short instead of waiting out
        // up to 3 s of rests; the result still reports Quit.
        for (int i = 0; i < count; ++i) {
            if (flags.PauseFault != 0)
                break;
            if (!sleep(500))
                return false;
        }
        return !flags.Quit;
    }
};
} // namespace

// An unpaused pass is four 100 ms tones, each followed by a 100 ms gap, 800 ms in all. While
// paused, the loop only polls every 30 ms.
void RunShortageTune(TTuneFlags &flags, IBeeper &beeper)
{
    TuneSteps s{flags, beeper};
    for (;;) {
        if (!s.sleep(30))
            return;
        if (flags.PauseShortage != 0)
            continue;
        if (!(s.beep(1109, 100) && s.sleep(100) && s.beep(1575, 100) && s.sleep(100) && s.beep(2093, 100) &&
              s.sleep(100) && s.beep(1976, 100) && s.sleep(100)))
            return;
        // The end flag is checked only after a whole pass, so ending lets the current pass finish.
        if (flags.EndShortage != 0)
            return;
    }
}

void RunFaultTune(TTuneFlags &flags, IBeeper &beeper)
{
    TuneSteps s{flags, beeper};
    for (;;) {
        if (!s.sleep(30))
            return;
        if (flags.PauseFault != 0)
            continue;
        // Unpaused, a pass takes 200+1000+200+1000+500+3000 = 5900 ms. The rests break off once
        // PauseFault is set, and the loop then waits at the top.
        if (!(s.beep(1900, 200) && s.rests(2) && s.beep(1900, 200) && s.rests(2) && s.beep(1700, 500) && s.rests(6)))
            return;
        if (flags.EndFault != 0)
            return;
    }
}

// A null beeper becomes a TSilentBeeper, so m_beeper is never null; by default the enable check
// uses ReadSoundEnable.
TAlarmSound::TAlarmSound(std::shared_ptr<IBeeper> beeper)
    : m_flags(std::make_shared<TTuneFlags>()), m_beeper(beeper ? std::move(beeper) : std::make_shared<TSilentBeeper>()),
      m_readSoundEnable([] { return ReadSoundEnable(); })
{}

TAlarmSound::~TAlarmSound()
{
    Shutdown();
}

void TAlarmSound::SetBeeper(std::shared_ptr<IBeeper> beeper)
{
    std::lock_guard guard(m_lock);
    // Threads already running keep the beeper they captured.
    m_beeper = beeper ? std::move(beeper) : std::make_shared<TSilentBeeper>();
}

void TAlarmSound::SetSoundEnableReader(std::function<bool()> reader)
{
    std::lock_guard guard(m_lock);
    m_readSoundEnable = std::move(reader);
}

void TAlarmSound::Start(std::thread &thread, std::shared_ptr<std::atomic<bool>> &running, std::atomic<quint8> &end,
                        std::atomic<quint8> &pause, void (*body)(TTuneFlags &, IBeeper &))
{
    std::lock_guard guard(m_lock);
    // Nothing starts after Shutdown, or when the reader returns true.
    if (m_flags->Quit || (m_readSoundEnable && m_readSoundEnable()))
        return;
    // These two stores run even when the tune is already playing: a pending EndTune is cancelled
    // and the tune stays silent until Play.
    end = 0;
    pause = 1;
    if (running && *running)
        return; // already playing this tune: one thread per tune
    // A thread whose body has returned is still joinable and must be joined before the std::thread
    // is reassigned; assigning to a joinable thread calls std::terminate.
    if (thread.joinable())
        thread.join();
    // Each thread gets a fresh flag and holds its own reference, so it can clear the flag after
    // its body returns even if a later Start replaces m_*Running.
    running = std::make_shared<std::atomic<bool>>(true);
    thread = std::thread([flags = m_flags, beeper = m_beeper, done = running, body] {
        body(*flags, *beeper);
        *done = false;
    });
}

void TAlarmSound::StartShortageTune()
{
    Start(m_shortage, m_shortageRunning, m_flags->EndShortage, m_flags->PauseShortage, &RunShortageTune);
}

void TAlarmSound::StartFaultTune()
{
    Start(m_fault, m_faultRunning, m_flags->EndFault, m_flags->PauseFault, &RunFaultTune);
}

// Only kinds 3 and 5 switch tunes, each unpausing its own tune and pausing the other; any other
// kind leaves both flags as they are.
void TAlarmSound::Play(int kind)
{
    if (kind == 3) {
        m_flags->PauseShortage = 0;
        m_flags->PauseFault = 1;
    } else if (kind == 5) {
        m_flags->PauseShortage = 1;
        m_flags->PauseFault = 0;
    }
}

void TAlarmSound::Stop()
{
    m_flags->PauseShortage = 1;
    m_flags->PauseFault = 1;
}

// Asks the tune to end after its current pass; other kinds are ignored.
void TAlarmSound::EndTune(int kind)
{
    if (kind == 3)
        m_flags->EndShortage = 1;
    else if (kind == 5)
        m_flags->EndFault = 1;
}

// Quit is never cleared, so Start does nothing afterwards. Joining under m_lock works because the
// thread bodies never take it, and each leaves within one step.
void TAlarmSound::Shutdown()
{
    std::lock_guard guard(m_lock);
    m_flags->Quit = true;
    if (m_shortage.joinable())
        m_shortage.join();
    if (m_fault.joinable())
        m_fault.join();
}

bool TAlarmSound::ShortageRunning() const
{
    std::lock_guard guard(m_lock);
    return m_shortageRunning && *m_shortageRunning;
}

bool TAlarmSound::FaultRunning() const
{
    std::lock_guard guard(m_lock);
    return m_faultRunning && *m_faultRunning;
}

// Built on first use; its destructor at program exit runs Shutdown.
TAlarmSound &AlarmSound()
{
    static TAlarmSound sound;
    return sound;
}

bool TAlarmSound::Audible() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_beeper && m_beeper->Audible();
}

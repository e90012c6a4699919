#pragma once
// The alarm tune player: two background threads, one per tune, steered by four flags.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Makes the tones. Beep returns when the tone has ended; Sleep is a plain wait.
class IBeeper
{
public:
    virtual ~IBeeper() = default;
    virtual void Beep(int frequency, int durationMs) = 0;
    virtual void Sleep(int ms) = 0;
    // Whether the tones are heard: false without a sound device.
    virtual bool Audible() const { return true; }
};

// Keeps the timing without a sound device.
class TSilentBeeper : public IBeeper
{
public:
    void Beep(int frequency, int durationMs) override;
    void Sleep(int ms) override;
    bool Audible() const override { return false; }
};

struct TTuneFlags
{
    std::atomic<quint8> PauseShortage{0};
    std::atomic<quint8> PauseFault{0};
    std::atomic<quint8> EndShortage{0};
    std::atomic<quint8> EndFault{0};
    std::atomic<bool> Quit{false}; // the player is going away: leave at the next step
};

// The thread bodies. They return when their end flag is seen after a pass (or on Quit).
void RunShortageTune(TTuneFlags &flags, IBeeper &beeper);
void RunFaultTune(TTuneFlags &flags, IBeeper &beeper);

class TAlarmSound
{
public:
    explicit TAlarmSound(std::shared_ptr<IBeeper> beeper = {});
    ~TAlarmSound(); // Shutdown()
    TAlarmSound(const TAlarmSound &) = delete;
    TAlarmSound &operator=(const TAlarmSound &) = delete;

    // Set before the tunes start; the threads keep the beeper they started with.
    void SetBeeper(std::shared_ptr<IBeeper> beeper);
    // Where "SoundEnable" is read; tests replace it.
    void SetSoundEnableReader(std::function<bool()> reader);

    void StartShortageTune();
    void StartFaultTune();
    void Play(int kind);
    // Silences both tunes. Leaves "SoundEnable" alone: switching the sound off for good is the
    // operator's own choice in the sound window.
    void Stop();
    void EndTune(int kind);
    // Ends both threads within one step and waits for them; the program calls it before its
    // audio output goes away. The player stays silent afterwards.
    void Shutdown();

    bool ShortagePaused() const { return m_flags->PauseShortage != 0; }
    bool FaultPaused() const { return m_flags->PauseFault != 0; }
    // Whether the current beeper reaches a sound device.
    bool Audible() const;
    bool ShortageRunning() const;
    bool FaultRunning() const;

private:
    void Start(std::thread &thread, std::shared_ptr<std::atomic<bool>> &running, std::atomic<quint8> &end,
               std::atomic<quint8> &pause, void (*body)(TTuneFlags &, IBeeper &));

    std::shared_ptr<TTuneFlags> m_flags;
    std::shared_ptr<IBeeper> m_beeper;
    std::function<bool()> m_readSoundEnable;
    mutable std::mutex m_lock;
    std::thread m_shortage;
    std::thread m_fault;
    std::shared_ptr<std::atomic<bool>> m_shortageRunning;
    std::shared_ptr<std::atomic<bool>> m_faultRunning;
};

// The one player of the program.
TAlarmSound &AlarmSound();

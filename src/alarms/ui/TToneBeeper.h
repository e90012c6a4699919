#pragma once
// Tones for the alarm tunes on the default audio output. Without an output device it keeps the
// timing and stays silent.
#include "alarms/TAlarmSound.h"

#include <QObject>
#include <QThread>

class TToneWorker;

class TToneBeeper : public IBeeper
{
public:
    TToneBeeper();
    ~TToneBeeper() override;

    void Beep(int frequency, int durationMs) override;
    void Sleep(int ms) override;
    bool HasDevice() const { return m_worker != nullptr; }
    bool Audible() const override { return HasDevice(); }

    // One tone as PCM: a sine wave of the given frequency, fading in and out over 2 ms so the
    // edges do not click. Sample rate and format as given (Int16 or Float, mono).
    static QByteArray ToneSamples(int frequency, int durationMs, int sampleRate, bool floatSamples);

private:
    QThread m_thread; // the audio output lives here, away from the tune threads
    TToneWorker *m_worker = nullptr;
};

// Gives the program's player real tones; call once at start-up, before the alarm manager exists.
void InstallToneBeeper();
// Ends the tunes and lets the audio output go; call before the application object is destroyed.
void RemoveToneBeeper();

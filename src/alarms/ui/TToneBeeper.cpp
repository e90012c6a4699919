/*
 * Plays alarm tones through the default audio output. A worker object on its own thread owns the
 * audio sink and the sample buffer, and the beeper only queues calls to it. Beep asks the worker
 * for a tone and then sleeps for the tone's length, so a tune played by calling thread keeps its
 * timing whether or not sound comes out. The destructor halts the worker synchronously before
 * stopping the thread. InstallToneBeeper and RemoveToneBeeper attach the beeper to the program's
 * player and detach it.
 */
#include "alarms/ui/TToneBeeper.h"

#include "platform/Log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

class TToneWorker : public QObject
{
public:
    TToneWorker(const QAudioDevice &device, const QAudioFormat &format) : m_device(device), m_format(format) {}

    void Play(int frequency, int durationMs)
    {
        // The sink is created on the first tone. Play runs on the worker thread, so the sink
        // belongs to that thread.
        if (!m_sink)
            m_sink = std::make_unique<QAudioSink>(m_device, m_format);
        m_sink->stop();
        // The buffer is closed before its data is replaced, because QBuffer does not replace the
        // data of an open buffer.
        m_buffer.close();
        m_buffer.setData(TToneBeeper::ToneSamples(frequency, durationMs, m_format.sampleRate(),
                                                  m_format.sampleFormat() == QAudioFormat::Float));
        m_buffer.open(QIODevice::ReadOnly);
        m_sink->start(&m_buffer);
    }
    void Halt()
    {
        if (m_sink)
            m_sink->stop();
        // The sink is destroyed here, on the thread that created it, before the thread is stopped.
        m_sink.reset();
    }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_buffer;
};

QByteArray TToneBeeper::ToneSamples(int frequency, int durationMs, int sampleRate, bool floatSamples)
{
    // For example, 44100 Hz and 200 ms give 8820 samples. A duration of 0 gives an empty tone.
    const int count = int(qint64(sampleRate) * durationMs / 1000);
    // Each fade lasts a 500th of a second: 88 samples at 44100 Hz. It is at least 1 sample, so the
    // division below is never by zero.
    const int fade = qMax(1, sampleRate / 500);
    const int width = floatSamples ? 4 : 2;
    QByteArray out(qsizetype(count) * width, '\0');
    for (int i = 0; i < count; ++i) {
        const double edge = std::min({1.0, double(i) / fade, double(count - 1 - i) / fade});
        const double v = 0.5 * edge * std::sin(2.0 * M_PI * frequency * i / sampleRate);
        if (floatSamples)
            qToLittleEndian(float(v), out.data() + qsizetype(i) * width);
        else
            qToLittleEndian(qint16(std::lround(v * 32767.0)), out.data() + qsizetype(i) * width);
    }
    return out;
}

TToneBeeper::TToneBeeper()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        Log(QStringLiteral("没有音频输出设备, 报警声音静音"), LogTankInfo);
        return;
    }
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        // If mono Int16 at 44100 Hz is refused, the device's own rate is tried, still mono. Its
        // Float format is kept, and any other format becomes Int16, the two forms ToneSamples can
        // write.
        format = device.preferredFormat();
        format.setChannelCount(1);
        if (format.sampleFormat() != QAudioFormat::Float)
            format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            Log(QStringLiteral("音频输出设备不支持报警声音格式, 报警声音静音"), LogTankInfo);
            return;
        }
    }
    // The worker has no parent, so it can be moved to the thread. The destructor deletes it.
    m_worker = new TToneWorker(device, format);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

TToneBeeper::~TToneBeeper()
{
    if (!m_worker)
        return;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->Halt(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void TToneBeeper::Beep(int frequency, int durationMs)
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, frequency, durationMs] { w->Play(frequency, durationMs); });
    // Like the system beeper: back when the tone is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
}

void TToneBeeper::Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void InstallToneBeeper()
{
    AlarmSound().SetBeeper(std::make_shared<TToneBeeper>());
}

void RemoveToneBeeper()
{
    AlarmSound().Shutdown();
    // The player is shut down before the beeper is taken away, so no tune is playing while the
    // beeper goes.
    AlarmSound().SetBeeper({});
}

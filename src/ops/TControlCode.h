#pragma once
// The eleven instrument command codes and the connection that carries one command: mode 0 goes to the
// instrument command port, mode 1 to the command port (operation log). The connection opens on
// construction and closes on destruction.
#include "net/Records.h"
#include "net/TSocketClientTool.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <functional>

class TControlCode
{
public:
    enum Mode { ModeInstrument = 0, ModeData = 1 };
    enum CodeIndex {
        CodeZero = 0,
        CodeFullRange = 1,
        CodeCalibrate = 2,
        CodeRestore = 3,
        CodeEmptyWeight = 4,
        CodeSensitivity = 5,
        CodeTotalRange = 6,
        CodeZeroRange = 7,
        CodeLockKeyboard = 8,
        CodeUnlockKeyboard = 9,
        CodeReadKeyboard = 10,
    };
    static constexpr int CodeCount = 11;
    static constexpr int ParameterSize = 6;

    // Opens the connection at once unless openNow is false (a window encodes on its own thread and
    // lets the worker connect).
    explicit TControlCode(int mode, bool openNow = true);
    ~TControlCode();
    TControlCode(const TControlCode &) = delete;
    TControlCode &operator=(const TControlCode &) = delete;

    // The text reversed into the 6 parameter characters, '0' behind it. Any characters go; an empty text
    // or one of more than 6 bytes is refused and leaves the code as it was.
    bool SetParameter(int index, const QString &text);
    // The 8 bytes of a code; empty for an index outside the table.
    QByteArray GetCode(int index) const;
    static QByteArray InitialCode(int index);
    // The zero range the window offers: a whole percentage from 6 to 100.
    static bool ZeroRangeAccepted(const QString &text);

    bool Open() { return m_channel.Open(); }
    TSocketClientTool &Channel() { return m_channel; }

    // Mode 0: the frame goes from a short-lived thread; returns about a second after it went out.
    void SendFrameDetached(const QByteArray &frame);
    // Mode 0: sends the query frame and reads the answer's first bytes; KeyboardState value.
    int ReadKeyboardState(const QByteArray &frame);
    // Mode 1: 9834 and the record; no reply.
    bool SendOperationLog(const STOperationLog &record);
    // Mode 1: 9835 with the station ID and one zero byte; the count as received, the records that arrived.
    qint32 QueryOperationLog(const QString &stationId, QList<STOperationLogItem> *items);

private:
    std::array<std::array<char, 8>, CodeCount> m_codes{};
    TSocketClientTool m_channel;
};

// Instrument commands and their operation records run one after the other on one worker thread, so
// packets keep their second apart and no window waits on the GUI thread.
void RunInstrumentJob(std::function<void()> job);
// At exit: the jobs not yet started are dropped (with a log line); returns how many.
int DropInstrumentJobs();
// Waits until every queued job has run; false on time-out.
bool WaitInstrumentJobs(int timeoutMs);

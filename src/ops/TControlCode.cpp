/*
 * Holds the eight-byte instrument codes, fills in their six parameter characters, and runs three
 * exchanges over the object's own channel, each under one ChannelExchange. Instrument work goes
 * through a one-thread pool. RunInstrumentJob queues a job, DropInstrumentJobs discards what has
 * not started, and WaitInstrumentJobs waits for the rest. A counter tracks the jobs that are
 * queued but not yet begun.
 */
#include "ops/TControlCode.h"

#include "net/Exchange.h"
#include "net/ServerAddress.h"
#include "net/WireText.h"
#include "ops/InstrumentFrame.h"

#include "platform/Log.h"

#include <QThreadPool>
#include <atomic>
#include <algorithm>
#include <cstring>

namespace {
constexpr const char *InitialCodes[TControlCode::CodeCount] = {
    "$A000000", "$B005400", "$C000000", "$D000000", "$E053200", "$F0000.2",
    "$G000080", "$H600080", "$I100000", "$I200000", "$I300000",
};

QThreadPool &InstrumentQueue()
{
    // Destroyed at exit, after the jobs still queued have run.
    static QThreadPool pool;
    // A function-local static is initialised once, so the one-thread limit is set on the first
    // call only, and jobs then run one after another in queue order.
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}
} // namespace

TControlCode::TControlCode(int mode, bool openNow)
{
    for (int i = 0; i < CodeCount; ++i)
        std::memcpy(m_codes[size_t(i)].data(), InitialCodes[i], 8);
    // Mode 0 uses the instrument port; any other value uses the server port.
    m_channel.Setup(ServerHost(), mode == ModeInstrument ? InstrumentPort() : ServerPort());
    if (openNow)
        m_channel.Open();
}

TControlCode::~TControlCode()
{
    m_channel.Close();
}

QByteArray TControlCode::InitialCode(int index)
{
    if (index < 0 || index >= CodeCount)
        return {};
    return QByteArray(InitialCodes[index], 8);
}

bool TControlCode::SetParameter(int index, const QString &text)
{
    if (index < 0 || index >= CodeCount)
        return false;
    QByteArray bytes = ToGbk(text);
    if (bytes.isEmpty() || bytes.size() > ParameterSize)
        return false;
    // The text is reversed and laid over six '0' characters, and the first two bytes of the code
    // are kept. For text "2350", bytes 2 to 7 become "053200".
    std::reverse(bytes.begin(), bytes.end());
    char *parameter = m_codes[size_t(index)].data() + 2;
    std::memset(parameter, '0', ParameterSize);
    std::memcpy(parameter, bytes.constData(), size_t(bytes.size()));
    return true;
}

QByteArray TControlCode::GetCode(int index) const
{
    if (index < 0 || index >= CodeCount)
        return {};
    return QByteArray(m_codes[size_t(index)].data(), 8);
}

void TControlCode::SendFrameDetached(const QByteArray &frame)
{
    m_channel.SendDetached(frame.constData(), frame.size());
}

int TControlCode::ReadKeyboardState(const QByteArray &frame)
{
    ChannelExchange exchange(m_channel);
    if (!m_channel.Send(frame.constData(), frame.size()))
        return KeyboardStateUnknown;
    // Only the third byte matters; the channel's receive waits for all it asks for, so it asks for three.
    char answer[3] = {};
    if (m_channel.Receive(answer, 3) != 3)
        return KeyboardStateUnknown;
    return KeyboardStateOf(QByteArray(answer, 3));
}

bool TControlCode::SendOperationLog(const STOperationLog &record)
{
    ChannelExchange exchange(m_channel);
    // The record is sent only after the command code went out. No reply is read.
    return SendCode(m_channel, CmdLogOperation) && SendRecord(m_channel, record);
}

qint32 TControlCode::QueryOperationLog(const QString &stationId, QList<STOperationLogItem> *items)
{
    ChannelExchange exchange(m_channel);
    if (!SendCode(m_channel, CmdQueryOperations) || !SendBareText(m_channel, stationId, true))
        return 0;
    ListOptions options; // no limit, no acknowledgement; a record that does not arrive ends the list
    const ListOutcome outcome =
        ReceiveList<STOperationLogItem>(m_channel, options, [items](const STOperationLogItem &item) {
            // With a null items the list is still read to its end, so the reply is consumed either
            // way.
            if (items)
                items->append(item);
        });
    return outcome.count;
}

namespace {
std::atomic<int> g_waitingJobs{0};
}

void RunInstrumentJob(std::function<void()> job)
{
    // The counter is raised before queueing and lowered when the job begins, so it holds the jobs
    // still waiting.
    ++g_waitingJobs;
    InstrumentQueue().start([job = std::move(job)] {
        --g_waitingJobs;
        job();
    });
}

int DropInstrumentJobs()
{
    InstrumentQueue().clear();
    // The count is read and reset in one step, so the jobs just cleared are counted once.
    const int dropped = g_waitingJobs.exchange(0);
    if (dropped > 0)
        Log(QStringLiteral("退出:未发送的仪表命令已丢弃,共") + QString::number(dropped) + QStringLiteral("条"),
            LogServerIo);
    return dropped;
}

bool WaitInstrumentJobs(int timeoutMs)
{
    return InstrumentQueue().waitForDone(timeoutMs);
}

bool TControlCode::ZeroRangeAccepted(const QString &text)
{
    bool number = false;
    const int percent = text.toInt(&number);
    return number && percent >= 6 && percent <= 100;
}

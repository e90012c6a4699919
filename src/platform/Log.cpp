/*
 * Serves two outputs from one call. The first is the debug-window sink, guarded by g_sinkMutex and
 * the g_enabled fast flag. The second is a size-capped file guarded by g_fileMutex. Log copies the
 * receiver and sink under the lock, formats the line, then calls the sink directly on the
 * receiver's thread or posts it there. Transfer-error lines and Qt warnings reach the file through
 * WriteLogFile whether or not the sink is enabled. OpenLogFile must run first, and it installs the
 * Qt message handler once, chaining to the handler it replaced.
 */
#include "platform/Log.h"
#include "platform/LogFile.h"
#include "platform/Handover.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace {
// Set only by SetLogEnabled when a receiver and sink exist, and cleared when the receiver is
// removed; Log checks both again under the lock.
std::atomic<bool> g_enabled{false};
QMutex g_sinkMutex;
QPointer<QObject> g_receiver;
LogSink g_sink;

QMutex g_fileMutex;
QFile g_file;
qint64 g_fileLimit = 0; // bytes of one file: half of the whole allowance
QtMessageHandler g_previousHandler = nullptr;

void MessageToFile(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings and worse are written to the file; debug and info messages pass straight to
    // the previous handler.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const char *kind = type == QtWarningMsg ? "warning" : type == QtCriticalMsg ? "critical" : "fatal";
        WriteLogFile(QString::fromLatin1(kind) + QStringLiteral(": ") + message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Caller holds g_fileMutex.
void RotateIfFull(qint64 incoming)
{
    // Example: with a 10 MiB allowance the limit is 5242880 bytes; a file at 5242500 bytes plus an
    // 800-byte line would exceed it, so the file is moved aside first.
    if (g_file.size() + incoming <= g_fileLimit)
        return;
    const QString path = g_file.fileName();
    const QString older = path + QStringLiteral(".1");
    g_file.close();
    // The older copy is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(older);
    QFile::rename(path, older);
    g_file.setFileName(path);
    // Truncate: a file that could not be moved aside still must not grow past its share.
    if (!g_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        g_fileLimit = 0;
}
} // namespace

void SetLogSink(QObject *receiver, LogSink sink)
{
    QMutexLocker lock(&g_sinkMutex);
    g_receiver = receiver;
    // A sink without a receiver is dropped, since the receiver decides which thread runs it.
    g_sink = receiver ? std::move(sink) : LogSink{};
    if (!receiver)
        g_enabled.store(false, std::memory_order_release);
}

void SetLogEnabled(bool enabled)
{
    QMutexLocker lock(&g_sinkMutex);
    g_enabled.store(enabled && g_receiver && g_sink, std::memory_order_release);
}

bool LogEnabled()
{
    return g_enabled.load(std::memory_order_acquire);
}

QString FormatLogLine(const QString &text)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return text.leftJustified(40, QLatin1Char(' ')) + QStringLiteral("\t\t") + now.leftJustified(25, QLatin1Char(' '));
}

int Log(const QString &text, int category)
{
    if (category == LogServerIoError)
        WriteLogFile(text);
    if (!g_enabled.load(std::memory_order_acquire))
        return 0;
    QPointer<QObject> receiver;
    LogSink sink;
    {
        QMutexLocker lock(&g_sinkMutex);
        if (!g_receiver || !g_sink)
            return 0;
        // Copies are taken under the lock so the sink can run after unlocking, even if SetLogSink
        // replaces it meanwhile.
        receiver = g_receiver;
        sink = g_sink;
    }
    const QString line = FormatLogLine(text);
    if (receiver->thread() == QThread::currentThread()) {
        sink(line, category);
    } else {
        // The sink and line are captured by value, so the queued call holds its own copies;
        // PostCall skips the call if the receiver is gone by then.
        PostCall(receiver.data(), [sink, line, category]() { sink(line, category); });
    }
    return 1;
}

bool OpenLogFile(const QString &path, qint64 maxBytes)
{
    {
        QMutexLocker lock(&g_fileMutex);
        g_file.close();
        g_fileLimit = 0;
        QDir().mkpath(QFileInfo(path).absolutePath());
        g_file.setFileName(path);
        // Fewer than 2 bytes would give a per-file limit of zero. The limit stays 0 on failure,
        // which makes WriteLogFile do nothing.
        if (maxBytes < 2 || !g_file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        g_fileLimit = maxBytes / 2;
        // A file reopened for appending may already be past its share, so it is rotated before any
        // write.
        RotateIfFull(0);
    }
    static std::atomic<bool> installed{false};
    // The handler is installed only once, so reopening a file never chains the handler onto
    // itself.
    if (!installed.exchange(true))
        g_previousHandler = qInstallMessageHandler(MessageToFile);
    return true;
}

void CloseLogFile()
{
    QMutexLocker lock(&g_fileMutex);
    g_file.close();
    g_fileLimit = 0;
}

void WriteLogFile(const QString &text)
{
    QMutexLocker lock(&g_fileMutex);
    if (g_fileLimit <= 0 || !g_file.isOpen())
        return;
    QByteArray line = FormatLogLine(text).toUtf8();
    line += '\n';
    // A line longer than a whole file is cut, so one line can never push the total past the limit.
    if (line.size() > g_fileLimit)
        line.truncate(g_fileLimit);
    RotateIfFull(line.size());
    // Rotation may have failed to reopen the file and zeroed the limit, so the limit is checked
    // again before writing.
    if (g_fileLimit > 0) {
        g_file.write(line);
        g_file.flush();
    }
}

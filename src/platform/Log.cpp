#include "platform/Log.h"

#include <QDateTime>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace {
std::atomic<bool> g_enabled{false};
QMutex g_sinkMutex;
QPointer<QObject> g_receiver;
LogSink g_sink;
} // namespace

void SetLogSink(QObject *receiver, LogSink sink)
{
    QMutexLocker lock(&g_sinkMutex);
    g_receiver = receiver;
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
    if (!g_enabled.load(std::memory_order_acquire))
        return 0;
    QPointer<QObject> receiver;
    LogSink sink;
    {
        QMutexLocker lock(&g_sinkMutex);
        if (!g_receiver || !g_sink)
            return 0;
        receiver = g_receiver;
        sink = g_sink;
    }
    const QString line = FormatLogLine(text);
    if (receiver->thread() == QThread::currentThread()) {
        sink(line, category);
    } else {
        QMetaObject::invokeMethod(
            receiver.data(), [sink, line, category]() { sink(line, category); }, Qt::QueuedConnection);
    }
    return 1;
}

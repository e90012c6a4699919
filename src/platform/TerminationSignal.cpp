/*
 * Uses a socket pair as a self-pipe. The signal handler only writes one byte into one end. A
 * QSocketNotifier on the other end wakes the context's event loop, where the callback then runs.
 */
#include "platform/TerminationSignal.h"

#include <QObject>
#include <QPointer>

#ifndef _WIN32
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    // Only an async-signal-safe write here; the rest happens on the GUI thread.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}
} // namespace

void WatchTerminationSignals(QObject *context, std::function<void()> onSignal)
{
    // The socket pair and handlers are set up only on the first call; later calls only add another
    // notifier on the same read end.
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
            return;
        ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes system calls the signal interrupted instead of letting them fail with
        // EINTR.
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onSignal = std::move(onSignal)] {
        char bytes[16];
        // Drains up to 16 pending bytes, so several quick signals can lead to a single callback.
        [[maybe_unused]] const auto read = ::read(g_pipe[0], bytes, sizeof bytes);
        onSignal();
    });
}
#else
void WatchTerminationSignals(QObject *, std::function<void()>) {}
#endif

#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so a service manager or a closing
// terminal ends the program the same orderly way as its exit button. No-op where there are no signals.
#include <functional>

class QObject;

// onSignal runs on context's thread at each signal while context exists. Installs the handlers once.
void WatchTerminationSignals(QObject *context, std::function<void()> onSignal);

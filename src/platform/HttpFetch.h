#pragma once
// One blocking HTTP GET for the places that need a whole small reply (version check, map service):
// only http(s), a time-out per wait and one for the whole transfer, a cap on the body, 2xx only, and a
// reason when it fails. Runs a local event loop on the calling thread, so call it from a worker; any
// thread with or without its own event loop will do.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

struct HttpFetchOptions
{
    int timeoutMs = 10000; // nothing arriving for this long ends the transfer
    int totalMs = 0;       // the whole transfer; 0 = three times timeoutMs (a trickle cannot hold it open)
    qint64 maxBytes = 64 * 1024;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Polled while waiting (every 20 ms): true ends the transfer at once and closes its connection.
    std::function<bool()> cancelled;
};

struct HttpFetchResult
{
    bool ok = false;
    int status = 0;  // HTTP status, 0 when none arrived
    QByteArray body; // empty unless ok
    QString error;   // why it failed, for the log; empty when ok
};

HttpFetchResult HttpFetch(const QString &url, const HttpFetchOptions &options);

// The name of a transfer error ("ConnectionRefusedError"), for log lines: the library's own error text
// repeats the whole address, and map-service addresses carry the access key.
QString HttpErrorName(int networkError);

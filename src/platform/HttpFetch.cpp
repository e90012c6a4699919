/*
 * Performs one blocking GET on the calling thread. It checks the address, builds a private network
 * manager and reply, then runs a local event loop until the reply finishes. Three reply handlers
 * and two timers report through one shared failure string via the fail helper, which keeps the
 * first reason and aborts the reply so that finished ends the loop. After the loop, a fixed order
 * of checks turns the reply's state into either a body or one error text. HttpErrorName supplies
 * error names for logs without repeating the address.
 */
#include "platform/HttpFetch.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

HttpFetchResult HttpFetch(const QString &url, const HttpFetchOptions &options)
{
    HttpFetchResult result;
    const QUrl target(url);
    // Only http and https addresses pass, and the error text leaves the address out.
    if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))) {
        result.error = QStringLiteral("地址无效"); // the address itself may carry a key
        return result;
    }
    // A zero or negative per-wait time-out becomes 1 ms; with the defaults 10000 and 0 the
    // whole-transfer limit comes to 30000 ms.
    const int timeoutMs = qMax(1, options.timeoutMs);
    const int totalMs = options.totalMs > 0 ? options.totalMs : 3 * timeoutMs;

    // A manager per request on the calling thread: no shared state between workers.
    QNetworkAccessManager manager;
    QNetworkRequest request(target);
    request.setTransferTimeout(timeoutMs);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Reading at most maxBytes + 1 - body.size() keeps the body at most one byte over the cap.
    // With 65536 as the cap and 65000 held, at most 537 more bytes are taken, and reaching 65537
    // proves the reply too large without buffering any more.
    reply->setReadBufferSize(options.maxBytes + 1); // the cap also bounds what is buffered below us

    QByteArray body;
    QString failure;
    QEventLoop loop;
    // Only the first reason is kept, so a later timer or handler firing during the abort cannot
    // overwrite why the transfer ended.
    const auto fail = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        // A declared length over the cap is refused before any of the body is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > options.maxBytes)
            fail(QStringLiteral("应答过大:") + QString::number(length.toLongLong()) + QStringLiteral("字节"));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!failure.isEmpty())
            return;
        body += reply->read(options.maxBytes + 1 - body.size());
        if (body.size() > options.maxBytes)
            fail(QStringLiteral("应答超过") + QString::number(options.maxBytes) + QStringLiteral("字节"));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &loop, [&] { fail(QStringLiteral("传输超时")); });
    whole.start(totalMs);
    // The owner runs on another thread; a flag it sets is the one safe way to reach this loop.
    QTimer poll;
    if (options.cancelled) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (options.cancelled())
                fail(QStringLiteral("已取消"));
        });
        poll.start(20);
        // Checked once before waiting, so a task that is already cancelled aborts at once; the
        // finished reply then skips the loop.
        if (options.cancelled())
            fail(QStringLiteral("已取消"));
    }
    // A reply that has already finished, for example one aborted above, has already emitted
    // finished, so the loop is skipped instead of waiting with nothing left to end it.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    whole.stop();
    poll.stop();
    // Picks up bytes still unread when finished was handled before a last readyRead.
    if (failure.isEmpty() && reply->isOpen())
        body += reply->read(options.maxBytes + 1 - body.size());
    if (failure.isEmpty() && body.size() > options.maxBytes)
        failure = QStringLiteral("应答超过") + QString::number(options.maxBytes) + QStringLiteral("字节");

    // The status is read even on failure so the caller can log it. The checks after it run in
    // order and the first one that applies names the failure: the time-out, a non-2xx status,
    // another network error, then no status at all.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure.isEmpty() && reply->error() == QNetworkReply::OperationCanceledError)
        failure = QStringLiteral("传输超时"); // the per-wait time-out aborts with this code
    if (failure.isEmpty() && result.status != 0 && (result.status < 200 || result.status > 299))
        failure = QStringLiteral("HTTP状态") + QString::number(result.status);
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = QStringLiteral("网络错误:") + HttpErrorName(reply->error());
    if (failure.isEmpty() && result.status == 0)
        failure = QStringLiteral("没有HTTP应答");
    if (!failure.isEmpty()) {
        result.error = failure;
        return result;
    }
    result.ok = true;
    result.body = body;
    return result;
}

QString HttpErrorName(int networkError)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(networkError);
    return name ? QString::fromLatin1(name) : QString::number(networkError);
}

// The counted-list reader over a real loopback connection whose reply arrives in small pieces: only
// whole records are handed on, each exactly as sent, none beyond the count or the data, and no memory
// is taken on the word of the count.
#include "FuzzTarget.h"

#include "net/Exchange.h"
#include "net/Records.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
int Listener(quint16 *port)
{
    static int fd = -1;
    static quint16 listenPort = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            std::abort();
        listenPort = ntohs(addr.sin_port);
    }
    *port = listenPort;
    return fd;
}

template <typename T> void Run(const QByteArray &reply, const ListOptions &options, int maxPiece)
{
    quint16 port = 0;
    const int listenFd = Listener(&port);
    TSocketClientTool channel;
    channel.TimeoutMs = 2000;
    channel.SetName(QStringLiteral("fuzz"));
    channel.Setup(QStringLiteral("127.0.0.1"), port);
    VELK_FUZZ_CHECK(channel.Open());
    const int peer = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    VELK_FUZZ_CHECK(peer >= 0);
    int on = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // The peer sends the reply in pieces, then ends its side; the client's acknowledgements go unread.
    std::thread writer([&]() {
        qsizetype sent = 0;
        int i = 0;
        while (sent < reply.size()) {
            const qsizetype piece = qMin<qsizetype>(reply.size() - sent, 1 + (i++ * 7) % maxPiece);
            if (::send(peer, reply.constData() + sent, size_t(piece), MSG_NOSIGNAL) <= 0)
                break;
            sent += piece;
            if (i % 4 == 0)
                ::usleep(50);
        }
        ::shutdown(peer, SHUT_WR);
    });
    QList<QByteArray> records;
    const ListOutcome outcome = ReceiveList<T>(channel, options, [&](const T &record) {
        records.append(QByteArray(reinterpret_cast<const char *>(&record), qsizetype(sizeof(T))));
    });
    // Closing first ends a writer that is stuck on a reply the client stopped reading.
    channel.Close();
    writer.join();
    ::close(peer);

    const qsizetype size = qsizetype(sizeof(T));
    const qsizetype whole = reply.size() < 4 ? 0 : (reply.size() - 4) / size;
    VELK_FUZZ_CHECK(outcome.delivered == records.size());
    if (reply.size() < 4) {
        VELK_FUZZ_CHECK(outcome.count == 0 && records.isEmpty());
        return;
    }
    if (outcome.outOfRange || outcome.count <= 0) {
        VELK_FUZZ_CHECK(records.isEmpty());
        return;
    }
    // Every record that was there, and nothing else.
    VELK_FUZZ_CHECK(records.size() == qMin<qsizetype>(outcome.count, whole));
    for (qsizetype i = 0; i < records.size(); ++i)
        VELK_FUZZ_CHECK(records.at(i) == reply.mid(4 + i * size, size));
}
} // namespace

VELK_FUZZ_TARGET(listreader)
{
    if (size < 2 || size > 65536)
        return 0;
    ListOptions options;
    options.limited = (data[0] & 1) != 0;
    options.minCount = 0;
    options.maxCount = (data[0] & 2) ? 300 : 400;
    options.ack = (data[0] & 4) ? AckKind::LowerOk : AckKind::None;
    options.stopOnMissingRecord = (data[0] & 8) != 0;
    const int maxPiece = 1 + data[1] % 32;
    const QByteArray reply(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    switch ((data[0] >> 4) % 5) {
    case 0:
        Run<SiteRecord>(reply, options, maxPiece);
        break;
    case 1:
        Run<STGpsRealtimeData>(reply, options, maxPiece);
        break;
    case 2:
        Run<STTankInfo>(reply, options, maxPiece);
        break;
    case 3:
        Run<STWarnMessageServer>(reply, options, maxPiece);
        break;
    default:
        Run<STWeightSample>(reply, options, maxPiece);
        break;
    }
    return 0;
}

#pragma once
#include <QByteArray>
#include <atomic>

// Blocking reads and writes on one accepted socket, bounded by time-outs and by the server's stop flag.
class SocketIo
{
public:
    SocketIo(int fd, const std::atomic_bool &stopping) : m_fd(fd), m_stopping(stopping) {}
    ~SocketIo();
    SocketIo(const SocketIo &) = delete;
    SocketIo &operator=(const SocketIo &) = delete;

    // Exactly n bytes, or false on time-out, close, error or stop.
    bool readExact(char *out, int n, int timeoutMs);
    // Bytes until the peer falls quiet for quietMs (at least one byte, within timeoutMs), at most max.
    bool readUntilQuiet(QByteArray &out, int max, int timeoutMs, int quietMs);
    // Bytes up to and including a zero byte, at most max.
    bool readUntilZero(QByteArray &out, int max, int timeoutMs);
    bool writeAll(const char *data, int n, int timeoutMs);
    bool writeAll(const QByteArray &bytes, int timeoutMs)
    {
        return writeAll(bytes.constData(), int(bytes.size()), timeoutMs);
    }
    // Why the last read failed: "time-out", "closed", "error" or "stopping".
    const char *lastError() const { return m_error; }
    void shutdownBoth();

private:
    bool waitReadable(int timeoutMs);
    int m_fd;
    const std::atomic_bool &m_stopping;
    const char *m_error = "";
};

#pragma once
#include "RequestReader.h"

#include <QByteArray>
#include <atomic>

// Reads and writes on one accepted socket, bounded by time-outs and by the server's stop flag. Writes
// never block: a peer that stops reading fails the write at its deadline. The socket stays open; its
// port closes it.
class SocketIo : public ByteSource
{
public:
    SocketIo(int fd, const std::atomic_bool &stopping) : m_fd(fd), m_stopping(stopping) {}
    SocketIo(const SocketIo &) = delete;
    SocketIo &operator=(const SocketIo &) = delete;

    bool readExact(char *out, int n, int timeoutMs) override;
    bool readUntilQuiet(QByteArray &out, int max, int timeoutMs, int quietMs) override;
    bool writeAll(const char *data, int n, int timeoutMs);
    bool writeAll(const QByteArray &bytes, int timeoutMs)
    {
        return writeAll(bytes.constData(), int(bytes.size()), timeoutMs);
    }
    const char *lastError() const override { return malformed() ? "malformed" : m_error; }
    // Waits up to ms for the stop flag; false when stopping.
    bool pause(int ms);

private:
    bool waitFor(short events, int timeoutMs);
    int m_fd;
    const std::atomic_bool &m_stopping;
    const char *m_error = "";
};

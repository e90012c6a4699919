/*
 * Turns a connected socket's peer into address text and a port. If getpeername fails, or the
 * family is neither IPv4 nor IPv6, the address text is empty (and the port 0 when getpeername
 * fails).
 */
#pragma once
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

struct PeerAddress
{
    QString address; // IPv4 mapped addresses in their IPv4 form
    int port = 0;
};

inline PeerAddress PeerOf(int fd)
{
    PeerAddress out;
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return out;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
        out.port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
        out.port = ntohs(a->sin6_port);
    }
    out.address = QString::fromLatin1(text);
    if (out.address.startsWith(QLatin1String("::ffff:")))
        out.address = out.address.mid(7);
    return out;
}

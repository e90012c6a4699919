#pragma once
// A loopback web peer on its own threads that answers every request with one scripted reply, good or
// bad: a status, a body that is not what was asked for, a body cut short, a huge body, a reply that
// stops, a trickle. Plain sockets, so it keeps answering while the thread under test blocks.
//     FakeHttpPeer peer;
//     FakeHttpPeer::Reply r;
//     r.bytes = FakeHttpPeer::Head(200, "text/html", -1) + "<html>";
//     peer.SetReply(r);
//     ... GET http://127.0.0.1:peer.Port()/... ...
#include <QByteArray>
#include <QMutex>
#include <atomic>
#include <list>
#include <thread>

class FakeHttpPeer
{
public:
    struct Reply
    {
        QByteArray bytes;        // written first: status line, headers, body or part of it
        qint64 fillBytes = 0;    // then this many more body bytes, as fast as the client takes them
        int trickleMs = 0;       // then one body byte every trickleMs until the client goes
        bool hold = false;       // then silence, the connection left open until the client goes
    };

    FakeHttpPeer();
    ~FakeHttpPeer();
    FakeHttpPeer(const FakeHttpPeer &) = delete;
    FakeHttpPeer &operator=(const FakeHttpPeer &) = delete;

    quint16 Port() const { return m_port; }
    void SetReply(const Reply &reply);
    // "HTTP/1.1 <status> X" with a content type and, when length >= 0, a Content-Length; ends the head.
    static QByteArray Head(int status, const QByteArray &contentType, qint64 length);

    int Requests() const { return m_requests; }
    // Connections still open on the peer's side.
    int Live() const { return m_live; }

private:
    void AcceptLoop();
    void Serve(int fd);

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_live{0};
    mutable QMutex m_mutex;
    Reply m_reply;
    std::thread m_acceptor;
    std::list<std::thread> m_connections;
};

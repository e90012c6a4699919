/*
 * Runs three HTTP services on the httplib server: the map page with its scripts and pictures, a
 * version handler with a program download, and the geo conversion routes answered by the geo
 * functions. Each service is a GuardedHttpServer. It admits a socket only under the total and
 * per-address caps, reads requests through a GuardedStream that carries a deadline and the stop
 * flag, and serves each connection on a thread of its own through ThreadPerTask. WebServers binds
 * every server, runs each listen loop on a separate thread, and on stop halts the connections
 * before it stops and joins the listeners.
 */
#include "WebServers.h"

#include "GeoService.h"
#include "LogThrottle.h"
#include "PeerAddress.h"
#include "platform/Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString Param(const httplib::Request &req, const char *key)
{
    // An absent key gives a null QString, which the handlers pass on unchanged.
    return req.has_param(key) ? QString::fromStdString(req.get_param_value(key)) : QString();
}

// Bodies over 65536 bytes are refused; the pre-routing check compares Content-Length against this
// value as well.
constexpr size_t kMaxBody = 64 * 1024;
constexpr int kSliceMs = 200;          // how often a waiting worker looks at the stop flag
constexpr int kKeepAliveMs = 5000;     // between requests on one connection
constexpr int kKeepAliveRequests = 50; // requests on one connection
constexpr int kWriteTimeoutMs = 15000; // for each piece of a reply to drain

// Files go out in pieces as the peer takes them, never read whole into memory.
bool ServeFile(const QString &path, const char *type, httplib::Response &res)
{
    // The provider lambda shares this pointer, so the file stays open as long as the library keeps
    // the provider and closes with the last copy.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file->size();
    // Each call seeks to the offset the library asks for and sends at most 64 KiB, so a 150 KiB
    // file goes out in several pieces. Returning false ends the reply.
    res.set_content_provider(size_t(size), type, [file](size_t offset, size_t length, httplib::DataSink &sink) {
        if (!file->seek(qint64(offset)))
            return false;
        QByteArray piece(qMin<qint64>(qint64(length), 64 * 1024), Qt::Uninitialized);
        const qint64 n = file->read(piece.data(), piece.size());
        // A file that shrank after its size was taken reads 0 bytes here, and the reply ends
        // instead of waiting for bytes that never come.
        if (n <= 0)
            return false;
        return sink.write(piece.constData(), size_t(n));
    });
    res.set_header("Cache-Control", "no-cache");
    return true;
}

// The library's socket stream, with a deadline for reading one whole request, writes that never block past
// their time, and the server's stop flag looked at while waiting.
class GuardedStream : public httplib::Stream
{
public:
    GuardedStream(int fd, const std::atomic_bool &stopping) : m_fd(fd), m_stopping(stopping) {}
    // Starts one clock for the whole request. Every read until the first write shares this
    // deadline, so a peer that trickles bytes cannot stretch a request past it.
    void startRequest(int deadlineMs)
    {
        m_deadline.start();
        m_deadlineMs = deadlineMs;
    }
    bool waitFor(short events, int timeoutMs) const
    {
        // Polls in slices of at most kSliceMs and looks at the stop flag between them. With 18000
        // ms left, that is up to 90 polls of 200 ms. EINTR polls again with the remaining time,
        // while any other poll error or the time running out gives false.
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (m_stopping.load())
                return false;
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0)
                return false;
            pollfd p{m_fd, events, 0};
            const int rc = ::poll(&p, 1, int(qMin<qint64>(left, kSliceMs)));
            // poll always reports hangup and error, so a closed peer or a shut-down socket also
            // returns true, and the recv or send that follows reports the failure.
            if (rc > 0)
                return true;
            if (rc < 0 && errno != EINTR)
                return false;
        }
    }
    // Gives the time left of the request deadline, never below 0; with a 30000 ms deadline and
    // 12000 ms gone it is 18000. Once a write has cleared the deadline, each wait gets
    // kWriteTimeoutMs.
    int readLeftMs() const
    {
        return m_deadlineMs > 0 ? int(qMax<qint64>(0, m_deadlineMs - m_deadline.elapsed())) : kWriteTimeoutMs;
    }
    bool is_readable() const override { return waitFor(POLLIN, readLeftMs()); }
    bool is_writable() const override { return waitFor(POLLOUT, kWriteTimeoutMs); }
    ssize_t read(char *ptr, size_t size) override
    {
        for (;;) {
            if (!waitFor(POLLIN, readLeftMs()))
                return -1;
            // MSG_DONTWAIT keeps a readiness that proves false from blocking. EAGAIN, EWOULDBLOCK
            // and EINTR wait again; 0 (end of stream) and other errors go back to the library.
            const ssize_t n = ::recv(m_fd, ptr, size, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return n;
        }
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        m_deadlineMs = 0; // the request is read; the reply has its own time per piece
        for (;;) {
            if (!waitFor(POLLOUT, kWriteTimeoutMs))
                return -1;
            // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising a
            // signal. A partial send returns its count for the library to continue from.
            const ssize_t n = ::send(m_fd, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return n;
        }
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        const PeerAddress p = PeerOf(m_fd);
        ip = p.address.toStdString();
        port = p.port;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        ip.clear();
        port = 0;
        // Only an IPv4 local address is filled in; for any other family the ip stays empty and the
        // port stays 0.
        if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0 && addr.ss_family == AF_INET) {
            const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
            ip = text;
            port = ntohs(a->sin_port);
        }
    }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    const std::atomic_bool &m_stopping;
    QElapsedTimer m_deadline;
    int m_deadlineMs = 0;
};

// One thread per connection, as on the other ports; the connection caps keep their number bounded.
class ThreadPerTask : public httplib::TaskQueue
{
public:
    // The task is counted before its thread starts, so shutdown() cannot see zero while a task is
    // about to run.
    void enqueue(std::function<void()> fn) override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            ++m_running;
        }
        std::thread([this, fn = std::move(fn)] {
            fn();
            std::lock_guard<std::mutex> g(m_lock);
            --m_running;
            m_done.notify_all();
        }).detach();
    }
    void shutdown() override
    {
        std::unique_lock<std::mutex> g(m_lock);
        // Waits at most 2500 ms; tasks still running after that go on in their detached threads.
        m_done.wait_for(g, std::chrono::milliseconds(2500), [this] { return m_running == 0; });
    }
    bool idle()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_running == 0;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_running = 0;
};

// A download name is one plain file in the folder, never a path.
bool PlainFileName(const QString &name)
{
    // Refuses empty names, names starting with a dot (which covers '..') and any separator:
    // 'client.exe' passes, while '../x' and 'a/b' do not.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

// Set by the pre-routing handler and read after process_request on the same thread, because
// ThreadPerTask serves each connection wholly on one thread.
thread_local bool t_closeAfterReply = false;

} // namespace

// The HTTP library's server with the same limits as the other ports: a total and a per-address
// connection cap, a deadline for each whole request, a body limit, and a stop that ends every connection.
class GuardedHttpServer : public httplib::Server
{
public:
    GuardedHttpServer(const ServerOptions &options, QString name) : m_options(options), m_name(std::move(name))
    {
        set_payload_max_length(kMaxBody);
        // Replacing the task queue puts every accepted socket on its own thread, counted by
        // ThreadPerTask.
        new_task_queue = [] { return new ThreadPerTask; };
        // Bodies are refused from their headers, before a byte of them is read.
        set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
            // A chunked body carries no length in its headers, so it is refused outright.
            const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
            const std::string length = req.get_header_value("Content-Length");
            // More than 7 characters or any non-digit refuses the request before strtoull runs, so
            // no overflowing number is parsed. A Content-Length of 100000 passes these checks but
            // is over 65536 and gets 413; 500 goes on to routing.
            bool tooLong = chunked || length.size() > 7;
            for (char c : length)
                tooLong = tooLong || c < '0' || c > '9';
            if (tooLong || (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > kMaxBody)) {
                res.status = 413;
                res.set_header("Connection", "close");
                // The keep-alive loop ends the connection after this reply, so the unread body is
                // never parsed as a next request.
                t_closeAfterReply = true;
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    void halt()
    {
        // Every GuardedStream waits on this flag. The sockets are only shut down here; each one is
        // closed by its own thread after leaving m_fds, so this loop never reaches a reused
        // descriptor.
        m_stopping = true;
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (int fd : m_fds)
                ::shutdown(fd, SHUT_RDWR);
        }
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        const QString peer = PeerOf(sock).address;
        bool admitted = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // operator[] creates a zero count for a new address. A refused address whose count is
            // still zero is erased again, so refused peers do not grow the map.
            int &fromPeer = m_perPeer[peer];
            // Both caps count only the sockets admitted here, and unlike the other ports nothing
            // is shed: a full port simply refuses.
            admitted = !m_stopping.load() && int(m_fds.size()) < m_options.maxConnections &&
                       fromPeer < m_options.maxPerAddress;
            if (admitted) {
                ++fromPeer;
                m_fds.insert(sock);
            } else if (fromPeer == 0) {
                m_perPeer.erase(peer);
            }
        }
        if (!admitted) {
            m_refusals.log(QStringLiteral("%1: connection from %2 refused, too many open").arg(m_name, peer),
                           LogServerIoError);
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return false;
        }
        GuardedStream stream(sock, m_stopping);
        bool ok = true;
        // At most 50 requests per connection. Between requests the peer has kKeepAliveMs to start
        // the next one, and each request gets httpDeadlineS seconds to arrive whole.
        for (int i = 0; i < kKeepAliveRequests && ok; ++i) {
            if (i > 0 && !stream.waitFor(POLLIN, kKeepAliveMs))
                break;
            stream.startRequest(m_options.httpDeadlineS * 1000);
            bool closed = false;
            t_closeAfterReply = false;
            // The loop ends on a failed request, on a connection the library reports closed, or
            // after a reply that asked to close. The last allowed request is passed to the library
            // as the closing one.
            ok = process_request(stream, i + 1 == kKeepAliveRequests, closed, nullptr) && !closed && !t_closeAfterReply;
        }
        {
            // Removed from both lists before the close, so halt() never shuts down a descriptor
            // number that another socket has since taken.
            std::lock_guard<std::mutex> g(m_lock);
            m_fds.erase(sock);
            if (--m_perPeer[peer] <= 0)
                m_perPeer.erase(peer);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    const ServerOptions &m_options;
    const QString m_name;
    std::atomic_bool m_stopping{false};
    std::mutex m_lock;
    std::set<int> m_fds;
    std::map<QString, int> m_perPeer;
    LogThrottle m_refusals;
};

WebServers::WebServers(ServerOptions &options) : m_options(options) {}

WebServers::~WebServers()
{
    stop();
}

// Port 0 binds any free port and writes the chosen number back through port, which refers into the
// options. listen_after_bind runs on its own thread and sets ended when it returns, whether
// through stop or failure.
bool WebServers::listen(httplib::Server &server, int &port)
{
    const std::string host = m_options.bindAddress.toStdString();
    if (port == 0) {
        port = server.bind_to_any_port(host);
        if (port <= 0)
            return false;
    } else if (!server.bind_to_port(host, port)) {
        return false;
    }
    auto ended = std::make_shared<std::atomic_bool>(false);
    m_listeners.push_back({&server, std::thread([&server, ended] {
                               server.listen_after_bind();
                               ended->store(true);
                           }),
                           ended});
    return true;
}

bool WebServers::start()
{
    // Every server is created and routed before any of them binds. listen stops at the first port
    // that fails, and ports bound before it stay listening until stop().
    m_map = std::make_unique<GuardedHttpServer>(m_options, QStringLiteral("map port"));
    m_version = std::make_unique<GuardedHttpServer>(m_options, QStringLiteral("version port"));
    m_geo = std::make_unique<GuardedHttpServer>(m_options, QStringLiteral("map-service port"));
    setupMap(*m_map);
    setupVersion(*m_version);
    setupGeo(*m_geo);
    return listen(*m_map, m_options.mapPort) && listen(*m_version, m_options.versionPort) &&
           listen(*m_geo, m_options.geoPort);
}

void WebServers::stop()
{
    // Halting first ends the connections, so their threads can finish while the listeners are
    // being stopped.
    for (GuardedHttpServer *s : {m_map.get(), m_version.get(), m_geo.get()}) {
        if (s)
            s->halt();
    }
    // The library's stop ends only a server that is already listening. One stopped between its thread's
    // start and its first wait (a stop right after the start, on a busy machine) listened on, and the
    // join never returned: the process hung until it was killed.
    for (Listener &l : m_listeners) {
        // Waits in 5 ms steps until the listener is either running or has already returned.
        while (!l.ended->load() && !l.server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A listener that already returned needs no stop; the thread is joined in either case.
        if (!l.ended->load())
            l.server->stop();
        if (l.thread.joinable())
            l.thread.join();
    }
    m_listeners.clear();
}

void WebServers::setupMap(httplib::Server &s)
{
    // Made absolute once here, so every handler and mount point uses the same folder whatever the
    // working directory becomes later.
    const QString root = QDir(m_options.webRoot).absolutePath();
    s.Get("/", [root](const httplib::Request &, httplib::Response &res) {
        if (!ServeFile(root + QStringLiteral("/index.html"), "text/html; charset=utf-8", res))
            res.status = 404;
    });
    s.Get("/index.html", [root](const httplib::Request &, httplib::Response &res) {
        if (!ServeFile(root + QStringLiteral("/index.html"), "text/html; charset=utf-8", res))
            res.status = 404;
    });
    // Marker pictures are our own drawings; the client names them N.gif.
    s.Get(R"(/icons/(\d{1,2})\.gif)", [root](const httplib::Request &req, httplib::Response &res) {
        const QString n = QString::fromStdString(req.matches[1]);
        if (!ServeFile(root + QStringLiteral("/icons/") + n + QStringLiteral(".svg"), "image/svg+xml", res))
            res.status = 404;
    });
    // The base layer's settings, for the page to read before it draws.
    const ServerOptions &o = m_options;
    // The options are captured by reference, so each request gets the values as they are at that
    // moment.
    s.Get("/map-settings.js", [&o](const httplib::Request &, httplib::Response &res) {
        QJsonObject settings;
        settings[QStringLiteral("tileUrl")] = o.tileUrl;
        settings[QStringLiteral("subdomains")] = o.tileSubdomains;
        settings[QStringLiteral("attribution")] = o.tileAttribution;
        settings[QStringLiteral("maxZoom")] = o.tileMaxZoom;
        settings[QStringLiteral("tileDatum")] = o.tileDatum;
        settings[QStringLiteral("mapDatum")] = o.mapDatum;
        // The page loads this as a script: the settings become one compact JSON object assigned to
        // a global variable.
        const QByteArray body =
            "window.VELK_MAP_SETTINGS = " + QJsonDocument(settings).toJson(QJsonDocument::Compact) + ";\n";
        res.set_content(body.constData(), size_t(body.size()), "application/javascript; charset=utf-8");
        res.set_header("Cache-Control", "no-cache");
    });
    const QString modules = root + QStringLiteral("/node_modules");
    // Each mount point serves the files of one folder from disk under its prefix; /icons is served
    // this way as well as by the .gif route above.
    s.set_mount_point("/leaflet", (modules + QStringLiteral("/leaflet/dist")).toStdString());
    s.set_mount_point("/gcoord", (modules + QStringLiteral("/gcoord/dist")).toStdString());
    s.set_mount_point("/topojson", (modules + QStringLiteral("/topojson-client/dist")).toStdString());
    s.set_mount_point("/atlas", (modules + QStringLiteral("/world-atlas")).toStdString());
    s.set_mount_point("/static", (root + QStringLiteral("/static")).toStdString());
    s.set_mount_point("/icons", (root + QStringLiteral("/icons")).toStdString());
}

void WebServers::setupVersion(httplib::Server &s)
{
    const ServerOptions &o = m_options;
    s.Get("/Handler/HandlerGetVerInfo.ashx", [&o](const httplib::Request &req, httplib::Response &res) {
        // Without an app file, the announced name is a fixed default, while the download route
        // answers 404.
        const QString fileName =
            o.appFile.isEmpty() ? QStringLiteral("VelkClient.exe") : QFileInfo(o.appFile).fileName();
        QString host = QString::fromStdString(req.get_header_value("Host"));
        // The client's Host header becomes part of AppUrl. A header that is empty or holds '/' or
        // '"' is replaced by the bind address and the version port.
        if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('"')))
            host = o.bindAddress + QLatin1Char(':') + QString::number(o.versionPort);
        QJsonObject reply;
        reply[QStringLiteral("AppVer")] = o.appVersion;
        reply[QStringLiteral("AppUrl")] = QStringLiteral("http://") + host + QStringLiteral("/download/") + fileName;
        reply[QStringLiteral("AppDescript")] = o.appDescript;
        reply[QStringLiteral("UpdateTime")] = o.appUpdateTime;
        // The AppType parameter is read and ignored; every client type gets the same reply.
        Q_UNUSED(Param(req, "AppType"));
        const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        res.set_content(body.constData(), size_t(body.size()), "application/json; charset=utf-8");
    });
    s.Get(R"(/download/([^/]+))", [&o](const httplib::Request &req, httplib::Response &res) {
        const QString name = QString::fromStdString(req.matches[1]);
        if (o.appFile.isEmpty() || !PlainFileName(name)) {
            res.status = 404;
            return;
        }
        // A file is served only from the app file's own folder: the name must be a plain file
        // name, name a regular file, and resolve to that same folder.
        const QDir folder = QFileInfo(o.appFile).absoluteDir();
        const QFileInfo file(folder.filePath(name));
        if (!file.isFile() || file.absoluteDir() != folder ||
            !ServeFile(file.absoluteFilePath(), "application/octet-stream", res))
            res.status = 404;
    });
}

void WebServers::setupGeo(httplib::Server &s)
{
    const ServerOptions &o = m_options;
    // Both geo routes build their whole reply in the geo functions, which receive the request's
    // key and the configured one.
    s.Get("/geoconv/v1/", [&o](const httplib::Request &req, httplib::Response &res) {
        const QByteArray body =
            geo::ConvertReply(Param(req, "coords"), Param(req, "from"), Param(req, "to"), Param(req, "ak"), o.geoAk);
        res.set_content(body.constData(), size_t(body.size()), "application/json; charset=utf-8");
    });
    s.Get("/geocoder/v2/", [&o](const httplib::Request &req, httplib::Response &res) {
        const QByteArray body =
            geo::ReverseReply(Param(req, "callback"), Param(req, "location"), Param(req, "ak"), o.geoAk);
        res.set_content(body.constData(), size_t(body.size()), "text/javascript; charset=utf-8");
    });
}

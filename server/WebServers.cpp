#include "WebServers.h"

#include "GeoService.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

namespace {

QString Param(const httplib::Request &req, const char *key)
{
    return req.has_param(key) ? QString::fromStdString(req.get_param_value(key)) : QString();
}

bool ServeFile(const QString &path, const char *type, httplib::Response &res)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray body = f.readAll();
    res.set_content(body.constData(), size_t(body.size()), type);
    res.set_header("Cache-Control", "no-cache");
    return true;
}

// A download name is one plain file in the folder, never a path.
bool PlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

} // namespace

WebServers::WebServers(ServerOptions &options) : m_options(options) {}

WebServers::~WebServers()
{
    stop();
}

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
    m_threads.emplace_back([&server] { server.listen_after_bind(); });
    return true;
}

bool WebServers::start()
{
    m_map = std::make_unique<httplib::Server>();
    m_version = std::make_unique<httplib::Server>();
    m_geo = std::make_unique<httplib::Server>();
    setupMap(*m_map);
    setupVersion(*m_version);
    setupGeo(*m_geo);
    for (httplib::Server *s : {m_map.get(), m_version.get(), m_geo.get()}) {
        s->set_read_timeout(15, 0);
        s->set_write_timeout(15, 0);
        s->set_keep_alive_timeout(5);
    }
    return listen(*m_map, m_options.mapPort) && listen(*m_version, m_options.versionPort) &&
           listen(*m_geo, m_options.geoPort);
}

void WebServers::stop()
{
    for (httplib::Server *s : {m_map.get(), m_version.get(), m_geo.get()}) {
        if (s)
            s->stop();
    }
    for (std::thread &t : m_threads) {
        if (t.joinable())
            t.join();
    }
    m_threads.clear();
}

void WebServers::setupMap(httplib::Server &s)
{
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
    s.set_mount_point("/leaflet", (root + QStringLiteral("/node_modules/leaflet/dist")).toStdString());
    s.set_mount_point("/static", (root + QStringLiteral("/static")).toStdString());
    s.set_mount_point("/icons", (root + QStringLiteral("/icons")).toStdString());
}

void WebServers::setupVersion(httplib::Server &s)
{
    const ServerOptions &o = m_options;
    s.Get("/Handler/HandlerGetVerInfo.ashx", [&o](const httplib::Request &req, httplib::Response &res) {
        const QString fileName =
            o.appFile.isEmpty() ? QStringLiteral("VelkClient.exe") : QFileInfo(o.appFile).fileName();
        QString host = QString::fromStdString(req.get_header_value("Host"));
        if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('"')))
            host = o.bindAddress + QLatin1Char(':') + QString::number(o.versionPort);
        QJsonObject reply;
        reply[QStringLiteral("AppVer")] = o.appVersion;
        reply[QStringLiteral("AppUrl")] = QStringLiteral("http://") + host + QStringLiteral("/download/") + fileName;
        reply[QStringLiteral("AppDescript")] = o.appDescript;
        reply[QStringLiteral("UpdateTime")] = o.appUpdateTime;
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

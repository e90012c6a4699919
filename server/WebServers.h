#pragma once
#include "ServerOptions.h"

#include <memory>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}
class GuardedHttpServer;

// The three HTTP services: the map page, the version handler with its file, the map-service stand-in.
class WebServers
{
public:
    explicit WebServers(ServerOptions &options);
    ~WebServers();
    bool start(); // binds every port (0 = any free one) and writes the chosen ports back into the options
    void stop();

private:
    bool listen(httplib::Server &server, int &port);
    void setupMap(httplib::Server &s);
    void setupVersion(httplib::Server &s);
    void setupGeo(httplib::Server &s);

    ServerOptions &m_options;
    std::unique_ptr<GuardedHttpServer> m_map, m_version, m_geo;
    std::vector<std::thread> m_threads;
};

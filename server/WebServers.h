#pragma once
#include "ServerOptions.h"

#include <atomic>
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
    struct Listener
    {
        httplib::Server *server = nullptr;
        std::thread thread;
        std::shared_ptr<std::atomic_bool> ended; // its listening returned
    };
    std::vector<Listener> m_listeners;
};

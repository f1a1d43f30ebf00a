#pragma once

#include "Router.h"

#include <QString>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace lumova::service {

class ServiceState;

// The REST API: an httplib server with its own accept thread and worker pool.
class HttpService {
public:
    explicit HttpService(ServiceState& state);
    ~HttpService();

    // Binds and listens; returns the port (a free one when `port` is 0), or -1.
    int bind(const QString& host, int port);
    // Starts accepting connections on a thread of its own.
    void start();
    // Stops accepting and waits up to `grace` for the workers, which may sit on idle kept-alive
    // connections until their keep-alive time runs out. False when they did not finish in time:
    // the server is then left running detached and the process must end without unwinding.
    bool stop(std::chrono::milliseconds grace = std::chrono::milliseconds(300));
    // For route groups that live outside the HTTP service (added before start()).
    Router& router() { return m_router; }

private:
    std::unique_ptr<httplib::Server> m_server;
    Router m_router;
    std::thread m_thread;
    std::future<void> m_finished;
};

}  // namespace lumova::service

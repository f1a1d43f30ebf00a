#include "HttpService.h"

#include "Json.h"
#include "NotificationRoutes.h"
#include "ServiceState.h"
#include "StaticRoutes.h"
#include "UpdateRoutes.h"

#include <httplib.h>

namespace lumova::service {

namespace {
// Clients keep several connections open (a browser-like client keeps up to six per host) and each
// kept-alive connection holds a worker, so the pool is generous.
constexpr size_t kWorkers = 32;
}  // namespace

HttpService::HttpService(ServiceState& state)
    : m_server(std::make_unique<httplib::Server>()), m_router(state) {
    addAuthRoutes(m_router, state);
    addUserRoutes(m_router, state);
    addAccountRoutes(m_router, state);
    addUsageRoutes(m_router, state);
    addFileRoutes(m_router, state);
    addStaticRoutes(m_router, state);
    addControlRoutes(m_router, state);
    addUpdateRoutes(m_router, state, {state.options().updateVersion, state.options().updatePackage});
    addNotificationRoutes(m_router, state);  // before conversations: its unread count wins
    addConversationRoutes(m_router, state);
    m_router.install(*m_server);

    m_server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    m_server->set_keep_alive_max_count(1000);
    m_server->set_keep_alive_timeout(5);
    m_server->set_read_timeout(30);
    m_server->set_write_timeout(30);
    m_server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            sendError(res, 500, QStringLiteral("服务器内部错误"));
        });
    // httplib's own refusals (malformed requests and the like) get the usual error body too.
    m_server->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty() || res.content_length_ > 0)
                return httplib::Server::HandlerResponse::Unhandled;
            sendError(res, res.status, QStringLiteral("请求失败"));
            return httplib::Server::HandlerResponse::Handled;
        }));
}

HttpService::~HttpService() {
    stop();
}

int HttpService::bind(const QString& host, int port) {
    const std::string h = host.toStdString();
    if (port == 0) return m_server->bind_to_any_port(h);
    return m_server->bind_to_port(h, port) ? port : -1;
}

void HttpService::start() {
    std::promise<void> finished;
    m_finished = finished.get_future();
    m_thread = std::thread([this, finished = std::move(finished)]() mutable {
        m_server->listen_after_bind();
        finished.set_value();
    });
}

bool HttpService::stop(std::chrono::milliseconds grace) {
    if (!m_thread.joinable()) return true;
    m_server->stop();
    if (m_finished.wait_for(grace) != std::future_status::ready) {
        m_thread.detach();
        (void)m_server.release();  // still in use by the detached threads
        return false;
    }
    m_thread.join();
    return true;
}

}  // namespace lumova::service

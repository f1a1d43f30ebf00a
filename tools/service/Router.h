#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lumova::service {

class ServiceState;

// One request as a route handler sees it.
struct Call {
    const httplib::Request& req;
    httplib::Response& res;
    QStringList args;  // the route pattern's captures, in order
    QString userId;    // the signed-in user on routes that need a token
    QByteArray body;   // the whole body (routes that do not stream)
    const httplib::ContentReader* reader = nullptr;  // streaming routes read the body themselves

    QJsonObject json() const;  // the body as a JSON object; empty when it is not one
    QString query(const char* key) const;
    void reply(int status, const QJsonValue& value);
    void fail(int status, const QString& message);
};

enum class Access {
    Public,   // anybody
    User,     // a valid bearer token
    Control,  // loopback peers only; never overridden and never logged
};

// Dispatches every request itself (httplib sees one catch-all handler per method) so that the
// control API can answer any path, the request log sees every body, and an overridden upload still
// has its body drained.
class Router {
public:
    using Handler = std::function<void(Call&)>;

    explicit Router(ServiceState& state);

    // `pattern` is an ECMAScript regular expression matched against the whole decoded path.
    void add(const char* method, const std::string& pattern, Access access, Handler handler);
    // Like add(), for handlers that read a large body through Call::reader.
    void addStreaming(const char* method, const std::string& pattern, Access access,
                      Handler handler);

    void install(httplib::Server& server);

    // Reads and throws away what is left of a body, at most `limit` bytes; false when the body
    // was longer or the transfer failed.
    static bool drain(const httplib::Request& req, const httplib::ContentReader& reader,
                      qint64 limit);
    // True when the request announces a body (Content-Length above 0, or chunked).
    static bool hasBody(const httplib::Request& req);
    // The announced Content-Length, or -1.
    static qint64 contentLength(const httplib::Request& req);
    // Tells the client the connection ends after this answer (the unread body stays behind).
    static void closeAfter(httplib::Response& res);

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Access access;
        bool streaming;
        Handler handler;
    };

    void dispatch(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader* reader);
    bool readBody(Call& call, const httplib::ContentReader* reader);
    void log(const Call& call, const QByteArray& body);

    ServiceState& m_state;
    std::vector<Route> m_routes;
};

// Route groups, one per concern.
void addAuthRoutes(Router& router, ServiceState& state);
void addUserRoutes(Router& router, ServiceState& state);
void addFileRoutes(Router& router, ServiceState& state);
void addControlRoutes(Router& router, ServiceState& state);
void addConversationRoutes(Router& router, ServiceState& state);
void addAccountRoutes(Router& router, ServiceState& state);
void addUsageRoutes(Router& router, ServiceState& state);

}  // namespace lumova::service

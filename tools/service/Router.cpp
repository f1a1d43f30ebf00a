/*
 * Sends every HTTP request that httplib receives through one list of regex routes, searched in the
 * order they were added, matching the method (HEAD counts as GET) and the path. Control paths
 * answer only loopback peers and are never overridden. Other requests may be answered by a
 * one-shot override taken from ServiceState; otherwise they are logged, checked for a bearer token
 * on user routes, and passed to the handler. A body is either buffered into the Call up to a
 * limit, or left to a streaming handler through the reader, and unwanted bodies are drained so the
 * client still sees the answer.
 */
#include "Router.h"

#include "Json.h"
#include "ServiceState.h"

#include <httplib.h>

#include <algorithm>
#include <memory>

namespace lumova::service {

namespace {

// Largest body readBody buffers; a larger declared or actual body gets 413 and the connection is
// closed.
constexpr qint64 kMaxJsonBody = 16LL * 1024 * 1024;
// A body that is not wanted (refused upload, overridden route) is still read up to this much, so
// the client gets to see the answer instead of a reset connection.
constexpr qint64 kMaxDrain = 512LL * 1024 * 1024;
// Size of each piece the repeating provider writes per call, and also the total below which the
// whole body is built at once.
constexpr size_t kProviderChunk = 256 * 1024;
// Logged bodies are cut to this many bytes; the request itself is not affected.
constexpr qint64 kMaxLoggedBody = 64 * 1024;

// Reads a body with httplib's reader. For multipart bodies httplib always runs its multipart
// parser, so those are read through the part callbacks (the data of every part, in order).
bool readRaw(const httplib::Request& req, const httplib::ContentReader& reader,
             const httplib::ContentReceiver& receiver) {
    // The part callback accepts every part and the receiver gets the part data, so callers see one
    // plain byte stream either way.
    if (req.is_multipart_form_data())
        return reader([](const httplib::MultipartFormData&) { return true; }, receiver);
    return reader(receiver);
}

bool isLoopback(const std::string& addr) {
    // rfind(…, 0) only matches at the start, so this is a prefix test covering the whole 127.x
    // range, IPv6 ::1 and IPv4-mapped 127.x addresses.
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

QString bearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const QString value = QString::fromStdString(header).trimmed();
    // The scheme is matched case-insensitively; mid(7) skips the seven characters of "Bearer ". A
    // missing or other header gives an empty token.
    if (!value.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive)) return {};
    return value.mid(7).trimmed();
}

QString rawQuery(const httplib::Request& req) {
    // Text after the first '?' of the raw target, still percent-encoded; empty when there is no
    // query.
    const auto pos = req.target.find('?');
    return pos == std::string::npos ? QString()
                                    : QString::fromStdString(req.target.substr(pos + 1));
}

void answerWith(httplib::Response& res, const RouteOverride& rule) {
    res.status = rule.status;
    if (!rule.location.isEmpty()) res.set_header("Location", rule.location.toStdString());
    // 204 and 304 carry no body, so only the status and Location are set.
    if (rule.status == 204 || rule.status == 304) return;
    const size_t unit = size_t(rule.body.size());
    // A repeat below 1 counts as 1; for example body "ab" with repeat 3 gives total 6.
    const size_t total = unit * size_t(std::max(rule.repeat, 1));
    const std::string type = rule.contentType.toStdString();
    if (rule.cutAfter >= 0) {
        // The headers promise the whole body; the connection breaks after `cutAfter` bytes.
        auto text = std::make_shared<std::string>();
        for (int i = 0; i < std::max(rule.repeat, 1); ++i) text->append(rule.body.constData(), unit);
        // Example: total 6 and cutAfter 4 writes 4 bytes, then the provider returns false at
        // offset 4, ending the response short of the promised length.
        const size_t cut = std::min(size_t(rule.cutAfter), total);
        res.set_content_provider(total, type,
                                 [text, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= cut) return false;
                                     return sink.write(text->data() + offset, std::min(length, cut - offset));
                                 });
        return;
    }
    if (total <= kProviderChunk) {
        std::string body;
        body.reserve(total);
        for (int i = 0; i < std::max(rule.repeat, 1); ++i) body.append(rule.body.constData(), unit);
        res.set_content(body, type);
        return;
    }
    // Large bodies (tests of oversized answers) are produced piece by piece.
    auto text = std::make_shared<std::string>(rule.body.toStdString());
    res.set_content_provider(total, type,
                             [text, unit](size_t offset, size_t length, httplib::DataSink& sink) {
                                 std::string chunk;
                                 const size_t want = std::min(length, kProviderChunk);
                                 chunk.reserve(want);
                                 // Where in the repeated unit this piece starts; for example unit
                                 // 10 and offset 25 give pos 5, so the first take is 5 bytes and
                                 // later takes restart at 0.
                                 size_t pos = offset % unit;
                                 while (chunk.size() < want) {
                                     const size_t take = std::min(unit - pos, want - chunk.size());
                                     chunk.append(text->data() + pos, take);
                                     pos = 0;
                                 }
                                 return sink.write(chunk.data(), chunk.size());
                             });
}

}  // namespace

// ---- Call --------------------------------------------------------------------------------------

QJsonObject Call::json() const {
    // A body that is not a JSON object yields an empty object rather than an error.
    return parseObject(body).value_or(QJsonObject());
}

QString Call::query(const char* key) const {
    // A missing key gives a null QString, which also tests as empty.
    return req.has_param(key) ? QString::fromStdString(req.get_param_value(key)) : QString();
}

void Call::reply(int status, const QJsonValue& value) {
    sendJson(res, status, value);
}

void Call::fail(int status, const QString& message) {
    sendError(res, status, message);
}

// ---- Router ------------------------------------------------------------------------------------

Router::Router(ServiceState& state) : m_state(state) {}

void Router::add(const char* method, const std::string& pattern, Access access, Handler handler) {
    // Registration order matters: dispatch takes the first route whose path and method both match.
    m_routes.push_back({method, std::regex(pattern), access, false, std::move(handler)});
}

void Router::addStreaming(const char* method, const std::string& pattern, Access access,
                          Handler handler) {
    m_routes.push_back({method, std::regex(pattern), access, true, std::move(handler)});
}

void Router::install(httplib::Server& server) {
    const std::string any = ".*";
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
        dispatch(req, res, nullptr);
    };
    auto reading = [this](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) { dispatch(req, res, &reader); };
    server.Get(any, plain);
    server.Options(any, plain);
    server.Post(any, reading);
    server.Put(any, reading);
    server.Patch(any, reading);
    server.Delete(any, reading);
    // Fallbacks for bodies httplib has already read itself.
    server.Post(any, plain);
    server.Put(any, plain);
    server.Patch(any, plain);
    server.Delete(any, plain);
}

qint64 Router::contentLength(const httplib::Request& req) {
    if (!req.has_header("Content-Length")) return -1;
    bool ok = false;
    const qint64 n =
        QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong(&ok);
    // A malformed or negative value is treated like an absent header.
    return ok && n >= 0 ? n : -1;
}

bool Router::hasBody(const httplib::Request& req) {
    const std::string te = req.get_header_value("Transfer-Encoding");
    // A chunked body counts as present even without Content-Length.
    if (QByteArray::fromStdString(te).toLower().contains("chunked")) return true;
    return contentLength(req) > 0;
}

void Router::closeAfter(httplib::Response& res) {
    res.set_header("Connection", "close");
}

bool Router::drain(const httplib::Request& req, const httplib::ContentReader& reader,
                   qint64 limit) {
    if (!hasBody(req)) return true;
    const qint64 declared = contentLength(req);
    // A declared length over the limit fails without reading; callers then close the connection.
    if (declared > limit) return false;
    qint64 seen = 0;
    // Returning false once the running count passes the limit stops the read and makes drain
    // return false.
    return readRaw(req, reader, [&](const char*, size_t n) {
        seen += qint64(n);
        return seen <= limit;
    });
}

bool Router::readBody(Call& call, const httplib::ContentReader* reader) {
    // Without a reader httplib has already put the whole body in req.body.
    if (!reader) {
        call.body = QByteArray::fromStdString(call.req.body);
        return true;
    }
    if (!hasBody(call.req)) return true;
    // The declared length is checked up front; chunked or undeclared bodies are caught by the
    // running total below.
    if (contentLength(call.req) > kMaxJsonBody) {
        closeAfter(call.res);
        call.fail(413, QStringLiteral("请求体过大"));
        return false;
    }
    QByteArray body;
    bool tooLarge = false;
    const bool ok = readRaw(call.req, *reader, [&](const char* data, size_t n) {
        if (body.size() + qint64(n) > kMaxJsonBody) {
            tooLarge = true;
            return false;
        }
        body.append(data, qsizetype(n));
        return true;
    });
    if (tooLarge) {
        closeAfter(call.res);
        call.fail(413, QStringLiteral("请求体过大"));
        return false;
    }
    if (!ok) {
        closeAfter(call.res);
        call.fail(400, QStringLiteral("请求体读取失败"));
        return false;
    }
    call.body = std::move(body);
    return true;
}

void Router::log(const Call& call, const QByteArray& body) {
    m_state.logRequest({QString::fromStdString(call.req.method),
                        QString::fromStdString(call.req.path), rawQuery(call.req),
                        QString::fromStdString(call.req.get_header_value("Authorization")),
                        body.left(kMaxLoggedBody)});
}

void Router::dispatch(const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader* reader) {
    Call call{req, res, {}, {}, {}, nullptr};
    // Folding HEAD into GET lets every GET route answer HEAD as well.
    const std::string method = req.method == "HEAD" ? std::string("GET") : req.method;

    const Route* route = nullptr;
    bool pathKnown = false;
    std::smatch match;
    // pathKnown is set even when only the method differs, so the caller can answer 405 instead of
    // 404.
    for (const Route& r : m_routes) {
        std::smatch m;
        if (!std::regex_match(req.path, m, r.pattern)) continue;
        pathKnown = true;
        if (r.method == method) {
            route = &r;
            match = std::move(m);
            break;
        }
    }
    // Capture groups 1..n become call.args in order; group 0, the whole path, is skipped.
    for (size_t i = 1; route && i < match.size(); ++i)
        call.args << QString::fromStdString(match[i].str());
    // Streaming needs both a streaming route and a reader; otherwise the body is buffered even for
    // a streaming route.
    const bool streaming = route && route->streaming && reader;

    const QString path = QString::fromStdString(req.path);
    const bool control =
        path == QLatin1String("/control") || path.startsWith(QLatin1String("/control/"));
    if (control || (route && route->access == Access::Control)) {
        // Non-loopback callers get 403; their body is drained first and the connection closed so
        // no unread bytes remain.
        if (!isLoopback(req.remote_addr)) {
            if (reader) drain(req, *reader, kMaxJsonBody);
            closeAfter(res);
            call.fail(403, QStringLiteral("禁止访问"));
            return;
        }
        if (!readBody(call, reader)) return;
        if (!route) {
            call.fail(pathKnown ? 405 : 404, QStringLiteral("接口不存在"));
            return;
        }
        route->handler(call);
        return;
    }

    // The override is consumed here; the body is still read so the log shows it, except on
    // streaming routes where it is drained and logged as empty.
    if (auto rule = m_state.takeOverride(QString::fromStdString(method), path)) {
        QByteArray logged;
        if (streaming) {
            if (!drain(req, *reader, kMaxDrain)) closeAfter(res);
        } else if (readBody(call, reader)) {
            logged = call.body;
        } else {
            closeAfter(res);
        }
        log(call, logged);
        // A false pause, when the service is stopping, answers 503 instead of the override.
        if (rule->delayMs > 0 && !m_state.pause(rule->delayMs)) {
            closeAfter(res);
            call.fail(503, QStringLiteral("服务正在停止"));
            return;
        }
        answerWith(res, *rule);
        return;
    }

    // readBody has already sent the 413 or 400 answer, so only logging remains.
    if (!streaming && !readBody(call, reader)) {
        log(call, {});
        return;
    }
    log(call, call.body);
    if (!route) {
        call.fail(pathKnown ? 405 : 404, QStringLiteral("接口不存在"));
        return;
    }
    if (route->access == Access::User) {
        call.userId = m_state.userForToken(bearerToken(req));
        // An unknown or missing token yields an empty user and 401; a streaming body is drained so
        // the client can read the answer.
        if (call.userId.isEmpty()) {
            if (streaming && !drain(req, *reader, kMaxDrain)) closeAfter(res);
            call.fail(401, QStringLiteral("登录已过期，请重新登录"));
            return;
        }
    }
    // Only streaming handlers get the reader; all others work from call.body.
    call.reader = streaming ? reader : nullptr;
    route->handler(call);
}

}  // namespace lumova::service

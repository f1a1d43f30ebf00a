/*
 * Runs a Qt WebSocket endpoint for realtime sessions and keeps a record of each connection for
 * tests. accept() checks the path, the shared client token and the bearer's user, then maps the
 * requested session to a service session, replaces an older socket of that session and sends a
 * ready frame. Incoming text is logged per connection; pings are answered here and other frames go
 * to onFrame. Fault switches change this behaviour, and the HTTP control routes reach them through
 * runOnThread, which queues work onto this object's thread.
 */
#include "RealtimeServer.h"

#include "Router.h"
#include "ServiceState.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <future>
#include <optional>

namespace lumova::service {

namespace {

// trimHistory prunes closed connections beyond this many. Open ones are never removed, so the list
// can exceed it while they stay open.
constexpr int kMaxKeptConnections = 200;
// Per-connection cap on logged incoming frames. Later frames are still handled, just not recorded.
constexpr int kMaxRecordedFrames = 2000;
// Upper bound for delay-ready: 600,000 ms is ten minutes.
constexpr int kMaxDelayMs = 600'000;

// A random 64-bit value as 16 lowercase hex digits, zero-padded on the left, after the s_ prefix.
QString newSessionId() {
    return QStringLiteral("s_") +
           QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
}

// Session books are keyed by user and id together, so two users asking for the same id are kept
// apart. The newline keeps user "a" with id "bc" distinct from user "ab" with id "c".
QString bookKey(const QString& userId, const QString& id) {
    return userId + QLatin1Char('\n') + id;
}

bool sameText(const QByteArray& a, const QByteArray& b) {
    // Constant time for equal lengths; the length of the fixed token is no secret.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // ORs the XOR of every byte pair, so the loop always runs the full length whatever the
    // position of the first mismatch.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// ---- Connection --------------------------------------------------------------------------------

bool RealtimeServer::Connection::send(const QJsonObject& frame) {
    return sendText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

bool RealtimeServer::Connection::sendText(const QString& text) {
    // False when the socket is gone or not connected. A send that queued no bytes also counts as a
    // failure.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return false;
    return socket->sendTextMessage(text) > 0;
}

// ---- RealtimeServer ----------------------------------------------------------------------------

RealtimeServer::RealtimeServer(ServiceState& state, QString clientToken, QObject* parent)
    : QObject(parent),
      m_state(state),
      m_clientToken(std::move(clientToken)),
      m_server(new QWebSocketServer(QStringLiteral("lumova-service"),
                                    QWebSocketServer::NonSecureMode, this)) {
    connect(m_server, &QWebSocketServer::newConnection, this, &RealtimeServer::onNewConnection);
}

// Cuts the sockets' signals to this object before its members go. A disconnected signal during
// teardown then cannot reach a lambda holding a destroyed Connection.
RealtimeServer::~RealtimeServer() {
    for (auto& conn : m_connections)
        if (conn->socket) QObject::disconnect(conn->socket, nullptr, this, nullptr);
}

// A port of 0 lets the system choose. The actual host and port are stored so that setRefuse(false)
// can listen again on the same address.
int RealtimeServer::listen(const QHostAddress& host, int port) {
    if (!m_server->listen(host, quint16(port))) return -1;
    m_host = host;
    m_port = m_server->serverPort();
    return m_port;
}

// Drains every pending socket, since one signal can stand for several connections.
void RealtimeServer::onNewConnection() {
    while (QWebSocket* socket = m_server->nextPendingConnection()) accept(socket);
}

void RealtimeServer::accept(QWebSocket* socket) {
    // Parenting ties the socket's life to the server. The disconnected handler deletes it later
    // with deleteLater.
    socket->setParent(this);
    // m_connections owns the record through unique_ptr, and the lambdas below hold a raw pointer.
    // That pointer stays valid because trimHistory and resetControl erase only closed records.
    auto owned = std::make_unique<Connection>();
    Connection* conn = owned.get();
    conn->id = m_nextId++;
    conn->socket = socket;
    m_connections.push_back(std::move(owned));
    // Trimming after the push counts the new connection toward the limit.
    trimHistory();

    // Marks the record closed and keeps the close code for stateJson. The record itself stays as
    // history.
    connect(socket, &QWebSocket::disconnected, this, [conn, socket] {
        conn->open = false;
        conn->closeCode = int(socket->closeCode());
        socket->deleteLater();
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, conn](const QString& text) { onText(conn, text); });

    // Identity comes entirely from query parameters, fully decoded so that percent escapes in ids
    // are undone.
    const QUrl url = socket->requestUrl();
    const QUrlQuery query(url);
    auto member = [&query](const char* key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    conn->userId = member("userId");
    conn->deviceId = member("deviceId");
    conn->workspaceId = member("workspaceId");
    conn->platform = member("platform");
    conn->requestedSessionId = member("sessionId");

    auto reject = [socket](int code, const QString& reason) {
        socket->close(QWebSocketProtocol::CloseCode(code), reason);
    };
    // The checks run in order: path, token and userId, bearer, then session. The first failure
    // decides the close code and reason. A rejected socket still stays in m_connections as a
    // record.
    if (url.path() != QLatin1String("/ws"))
        return reject(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
    if (!sameText(member("token").toUtf8(), m_clientToken.toUtf8()) || conn->userId.isEmpty())
        return reject(kCloseUnauthorized, QStringLiteral("unauthorized"));
    const QString authorization =
        QString::fromLatin1(socket->request().rawHeader("Authorization")).trimmed();
    // "Bearer " is matched without regard to case; 7 is its length.
    const QString bearer = authorization.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive)
                               ? authorization.mid(7).trimmed()
                               : QString();
    // The bearer must be a token that the service state maps to the same user as the userId
    // parameter.
    if (bearer.isEmpty() || m_state.userForToken(bearer) != conn->userId)
        return reject(kCloseUnauthorized, QStringLiteral("unauthorized"));
    if (conn->requestedSessionId.isEmpty())
        return reject(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no session"));

    // An empty serviceSessionId from either the resolver or the built-in book rejects the
    // connection.
    SessionInfo info =
        resolveSession ? resolveSession(conn->userId, conn->workspaceId, conn->requestedSessionId)
                       : builtInSession(conn->userId, conn->requestedSessionId);
    if (info.serviceSessionId.isEmpty())
        return reject(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no session"));
    // Values stored by the control routes for this session override what the resolver returned.
    if (m_turnActive.contains(info.serviceSessionId))
        info.turnActive = m_turnActive.value(info.serviceSessionId);
    if (m_todos.contains(info.serviceSessionId)) info.todos = m_todos.value(info.serviceSessionId);
    conn->sessionId = info.serviceSessionId;

    // A second socket of the same session replaces the first.
    for (auto& other : m_connections) {
        // Only open sockets of the same user and service session are closed. The new connection is
        // skipped by the pointer check.
        if (other.get() == conn || !other->open || !other->socket) continue;
        if (other->userId == conn->userId && other->sessionId == conn->sessionId)
            other->socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("replaced"));
    }

    // The delayed call uses the socket as its context, so it is dropped if the socket is destroyed
    // first. sendReady also checks conn->open again.
    if (m_delayReadyMs > 0)
        QTimer::singleShot(m_delayReadyMs, socket, [this, conn, info] { sendReady(conn, info); });
    else
        sendReady(conn, info);
}

void RealtimeServer::sendReady(Connection* conn, const SessionInfo& info) {
    if (!conn->open) return;
    QJsonObject ready{{QStringLiteral("type"), QStringLiteral("ready")},
                      {QStringLiteral("sessionId"),
                       m_readyWithoutSession ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(info.serviceSessionId)},
                      {QStringLiteral("isNew"), info.isNew},
                      {QStringLiteral("turnActive"), info.turnActive}};
    if (!info.todos.isUndefined()) ready.insert(QStringLiteral("todos"), info.todos);
    if (conn->send(ready)) conn->readySent = true;
}

void RealtimeServer::onText(Connection* conn, const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const bool isObject = doc.isObject();
    // Logging happens before any handling, so pings and lost frames are logged too. beforeReady
    // marks frames sent before ready was queued. Non-JSON text is cut to 1000 characters.
    if (conn->frames.size() < kMaxRecordedFrames) {
        QJsonObject entry{{QStringLiteral("beforeReady"), !conn->readySent}};
        if (isObject)
            entry.insert(QStringLiteral("frame"), doc.object());
        else
            entry.insert(QStringLiteral("text"), text.left(1000));
        conn->frames.append(entry);
    }
    if (!isObject) return;
    const QJsonObject frame = doc.object();
    const QString type = frame.value(QStringLiteral("type")).toString();
    // Pings never reach onFrame, whether answered or ignored.
    if (type == QLatin1String("ping")) {
        if (!m_ignorePings) conn->send({{QStringLiteral("type"), QStringLiteral("pong")}});
        return;
    }
    // Each of the next m_loseNext chat or file frames aborts the socket instead of being
    // delivered, and each loss is counted in m_lost. Other types pass through.
    if (m_loseNext > 0 && (type == QLatin1String("chat") || type == QLatin1String("file"))) {
        --m_loseNext;
        ++m_lost;
        if (conn->socket) conn->socket->abort();
        return;
    }
    if (onFrame) onFrame(*conn, frame);
}

// An id this book issued earlier is reused as is. An id the client invented maps to the id issued
// for it the first time. For example, user u asking for x gets a new s_ id, recorded both as known
// and as the alias of x. Asking for x again then gives that id with isNew false, and so does
// asking for the s_ id directly.
SessionInfo RealtimeServer::builtInSession(const QString& userId, const QString& requested) {
    SessionInfo info;
    if (m_knownSessions.contains(bookKey(userId, requested))) {
        info.serviceSessionId = requested;
        info.isNew = false;
    } else if (const QString alias = m_aliases.value(bookKey(userId, requested));
               !alias.isEmpty()) {
        info.serviceSessionId = alias;
        info.isNew = false;
    } else {
        info.serviceSessionId = newSessionId();
        info.isNew = true;
        m_knownSessions.insert(bookKey(userId, info.serviceSessionId), true);
        m_aliases.insert(bookKey(userId, requested), info.serviceSessionId);
    }
    return info;
}

// Removes the oldest closed records first, until the limit is met or no closed ones remain. With
// 203 records whose first five are closed, three of those five go.
void RealtimeServer::trimHistory() {
    qsizetype excess = qsizetype(m_connections.size()) - kMaxKeptConnections;
    for (auto it = m_connections.begin(); excess > 0 && it != m_connections.end();) {
        if (!(*it)->open) {
            it = m_connections.erase(it);
            --excess;
        } else {
            ++it;
        }
    }
}

// An empty sessionId selects every open connection.
QList<RealtimeServer::Connection*> RealtimeServer::openConnections(const QString& sessionId) const {
    QList<Connection*> list;
    for (const auto& conn : m_connections)
        if (conn->open && conn->socket && (sessionId.isEmpty() || conn->sessionId == sessionId))
            list.append(conn.get());
    return list;
}

// Returns how many connections accepted the frame, not how many were targeted.
int RealtimeServer::sendToSession(const QString& sessionId, const QJsonObject& frame) {
    int count = 0;
    for (Connection* conn : openConnections(sessionId)) count += conn->send(frame) ? 1 : 0;
    return count;
}

int RealtimeServer::sendRaw(const QString& sessionId, const QString& text) {
    int count = 0;
    for (Connection* conn : openConnections(sessionId)) count += conn->sendText(text) ? 1 : 0;
    return count;
}

// abort drops the connection without a close handshake, unlike closeSessions, which sends a code
// and reason.
int RealtimeServer::drop(const QString& sessionId) {
    const QList<Connection*> list = openConnections(sessionId);
    for (Connection* conn : list) conn->socket->abort();
    return int(list.size());
}

int RealtimeServer::closeSessions(int code, const QString& reason, const QString& sessionId) {
    const QList<Connection*> list = openConnections(sessionId);
    for (Connection* conn : list) conn->socket->close(QWebSocketProtocol::CloseCode(code), reason);
    return int(list.size());
}

// Refusing closes the listening socket, so new connections fail while existing ones stay. Turning
// it off listens again on the stored host and port, and the result tells whether that worked.
// Repeating the current setting returns true without doing anything.
bool RealtimeServer::setRefuse(bool on) {
    if (on == m_refuse) return true;
    m_refuse = on;
    if (on) {
        m_server->close();
        return true;
    }
    return m_server->listen(m_host, quint16(m_port));
}

void RealtimeServer::setTurnActive(const QString& sessionId, bool on) {
    m_turnActive.insert(sessionId, on);
}

void RealtimeServer::setTodos(const QString& sessionId, const QJsonValue& todos) {
    m_todos.insert(sessionId, todos);
}

// Lists closed connections as well as open ones, with their logs and close codes.
QJsonObject RealtimeServer::stateJson() const {
    QJsonArray list;
    for (const auto& conn : m_connections) {
        list.append(QJsonObject{{QStringLiteral("id"), conn->id},
                                {QStringLiteral("userId"), conn->userId},
                                {QStringLiteral("deviceId"), conn->deviceId},
                                {QStringLiteral("workspaceId"), conn->workspaceId},
                                {QStringLiteral("platform"), conn->platform},
                                {QStringLiteral("requestedSessionId"), conn->requestedSessionId},
                                {QStringLiteral("sessionId"), conn->sessionId},
                                {QStringLiteral("readySent"), conn->readySent},
                                {QStringLiteral("open"), conn->open},
                                {QStringLiteral("closeCode"), conn->closeCode},
                                {QStringLiteral("frames"), conn->frames}});
    }
    return {{QStringLiteral("ignorePings"), m_ignorePings},
            {QStringLiteral("delayReadyMs"), m_delayReadyMs},
            {QStringLiteral("loseNext"), m_loseNext},
            {QStringLiteral("lost"), m_lost},
            {QStringLiteral("refuse"), m_refuse},
            {QStringLiteral("port"), m_port},
            {QStringLiteral("connections"), list}};
}

void RealtimeServer::resetControl() {
    m_ignorePings = false;
    m_delayReadyMs = 0;
    m_loseNext = 0;
    m_lost = 0;
    m_readyWithoutSession = false;
    setRefuse(false);
    m_turnActive.clear();
    m_todos.clear();
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const auto& conn) { return !conn->open; }),
                        m_connections.end());
    for (auto& conn : m_connections) conn->frames = QJsonArray();
}

// On the owning thread, fn runs directly. Otherwise it is queued to this object's thread and the
// caller waits up to timeoutMs. On timeout it returns false, but the queued call may still run
// later, so the promise is shared to stay valid for that late run.
bool RealtimeServer::runOnThread(const std::function<void()>& fn, int timeoutMs) {
    if (QThread::currentThread() == thread()) {
        fn();
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        this,
        [fn, done] {
            fn();
            done->set_value();
        },
        Qt::QueuedConnection);
    return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

// ---- control routes ----------------------------------------------------------------------------

void addRealtimeControlRoutes(Router& router, RealtimeServer& realtime) {
    // Runs `fn` on the realtime server's thread; the result lives in shared storage so that a
    // late run after a timeout writes nowhere dangerous.
    auto answer = [&realtime](Call& call, std::function<QJsonObject()> fn) {
        // A timeout and a missing result both answer 503.
        auto result = std::make_shared<std::optional<QJsonObject>>();
        const bool ran = realtime.runOnThread([fn, result] { *result = fn(); });
        if (!ran || !result->has_value())
            return call.fail(503, QStringLiteral("realtime endpoint busy"));
        call.reply(200, **result);
    };
    // Builds {"ok": true} plus any extra members, such as a count.
    auto ok = [](std::initializer_list<QPair<QString, QJsonValue>> extra = {}) {
        QJsonObject o{{QStringLiteral("ok"), true}};
        for (const auto& [key, value] : extra) o.insert(key, value);
        return o;
    };
    // The route lambdas hold realtime by pointer and by reference, so it has to outlive the
    // router.
    RealtimeServer* rt = &realtime;

    router.add("POST", "/control/realtime/drop", Access::Control, [=](Call& call) {
        // Body values are read on the HTTP thread; only the server calls run on the realtime
        // thread.
        const QString sessionId = call.json().value(QStringLiteral("sessionId")).toString();
        answer(call, [=] { return ok({{QStringLiteral("count"), rt->drop(sessionId)}}); });
    });
    router.add("POST", "/control/realtime/ignore-pings", Access::Control, [=](Call& call) {
        const bool on = call.json().value(QStringLiteral("on")).toBool();
        answer(call, [=] {
            rt->setIgnorePings(on);
            return ok();
        });
    });
    router.add("POST", "/control/realtime/lose-next", Access::Control, [=](Call& call) {
        // Clamped to 0..1000. A missing or non-numeric count gives 0, which turns losing off.
        const int count = qBound(0, call.json().value(QStringLiteral("count")).toInt(), 1000);
        answer(call, [=] {
            rt->setLoseNext(count);
            return ok();
        });
    });
    router.add("POST", "/control/realtime/ready-without-session", Access::Control, [=](Call& call) {
        const bool on = call.json().value(QStringLiteral("on")).toBool();
        answer(call, [=] {
            rt->setReadyWithoutSession(on);
            return ok();
        });
    });
    router.add("POST", "/control/realtime/delay-ready", Access::Control, [=](Call& call) {
        // A missing value gives 0, which sends ready at once again.
        const int ms = qBound(0, call.json().value(QStringLiteral("ms")).toInt(), kMaxDelayMs);
        answer(call, [=] {
            rt->setDelayReadyMs(ms);
            return ok();
        });
    });
    router.add("POST", "/control/realtime/refuse", Access::Control, [=](Call& call) {
        const bool on = call.json().value(QStringLiteral("on")).toBool();
        answer(call, [=] {
            // Reports false when listening again failed, for example because the port was taken
            // meanwhile.
            const bool done = rt->setRefuse(on);
            return QJsonObject{{QStringLiteral("ok"), done}};
        });
    });
    router.add("POST", "/control/realtime/close", Access::Control, [=](Call& call) {
        const QJsonObject body = call.json();
        // The default is 1000. Any other code must lie in 3000–4999, the range WebSocket leaves to
        // applications, so 1001 or 2999 is refused with 400.
        const int code = body.value(QStringLiteral("code")).toInt(1000);
        if (code != 1000 && (code < 3000 || code > 4999))
            return call.fail(400, QStringLiteral("close code must be 1000 or 3000-4999"));
        const QString reason = body.value(QStringLiteral("reason")).toString();
        const QString sessionId = body.value(QStringLiteral("sessionId")).toString();
        answer(call, [=] {
            return ok({{QStringLiteral("count"), rt->closeSessions(code, reason, sessionId)}});
        });
    });
    router.add("POST", "/control/realtime/send", Access::Control, [=](Call& call) {
        const QJsonObject body = call.json();
        const QString sessionId = body.value(QStringLiteral("sessionId")).toString();
        QString text;
        // A string text is sent verbatim, even when it is not valid JSON, and wins over frame when
        // both are given.
        if (body.value(QStringLiteral("text")).isString())
            text = body.value(QStringLiteral("text")).toString();
        else if (body.value(QStringLiteral("frame")).isObject())
            text = QString::fromUtf8(QJsonDocument(body.value(QStringLiteral("frame")).toObject())
                                         .toJson(QJsonDocument::Compact));
        else
            return call.fail(400, QStringLiteral("send needs a frame object or a text"));
        answer(call, [=] { return ok({{QStringLiteral("count"), rt->sendRaw(sessionId, text)}}); });
    });
    // An "error" frame with that code on every open connection: shows any service-error banner.
    router.add("POST", "/control/realtime/error", Access::Control, [=](Call& call) {
        const QJsonObject body = call.json();
        const QJsonValue code = body.value(QStringLiteral("code"));
        if (!code.isDouble()) return call.fail(400, QStringLiteral("error needs a numeric code"));
        const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("error")},
                                {QStringLiteral("code"), code.toInt()},
                                {QStringLiteral("message"), body.value(QStringLiteral("message")).toString()}};
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        // The empty session id reaches every open connection of every session.
        answer(call, [=] { return ok({{QStringLiteral("count"), rt->sendRaw(QString(), text)}}); });
    });
    router.add("POST", "/control/realtime/set-turn-active", Access::Control, [=](Call& call) {
        const QJsonObject body = call.json();
        const QString sessionId = body.value(QStringLiteral("sessionId")).toString();
        if (sessionId.isEmpty()) return call.fail(400, QStringLiteral("sessionId missing"));
        const bool on = body.value(QStringLiteral("on")).toBool();
        const bool omitTodos = body.value(QStringLiteral("omitTodos")).toBool();
        const bool hasTodos = omitTodos || body.contains(QStringLiteral("todos"));
        const QJsonValue todos =
            omitTodos ? QJsonValue(QJsonValue::Undefined) : body.value(QStringLiteral("todos"));
        answer(call, [=] {
            rt->setTurnActive(sessionId, on);
            if (hasTodos) rt->setTodos(sessionId, todos);
            return ok();
        });
    });
    // Runs on the realtime thread like the others, so the snapshot is taken while no socket
    // handler runs.
    router.add("GET", "/control/realtime/state", Access::Control,
               [=](Call& call) { answer(call, [=] { return rt->stateJson(); }); });
    router.add("POST", "/control/realtime/reset", Access::Control, [=](Call& call) {
        answer(call, [=] {
            rt->resetControl();
            return ok();
        });
    });
}

}  // namespace lumova::service

#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace lumova::service {

class Router;
class ServiceState;

// What the realtime endpoint tells a client in its "ready" frame.
struct SessionInfo {
    QString serviceSessionId;
    bool isNew = true;
    bool turnActive = false;
    QJsonValue todos = QJsonValue(QJsonValue::Undefined);  // undefined: no `todos` member
};

// The realtime endpoint: one websocket per conversation session on its own port, served on the
// main (Qt) thread. Clients authenticate with the fixed client token and their user id in the
// query and the session token in the Authorization header. The control API (HTTP threads) reaches
// it through runOnThread().
class RealtimeServer : public QObject {
    Q_OBJECT
public:
    // One accepted socket. Records of closed sockets stay (bounded) for the control API.
    struct Connection {
        int id = 0;
        QPointer<QWebSocket> socket;
        QString userId;
        QString deviceId;
        QString workspaceId;
        QString platform;
        QString requestedSessionId;
        QString sessionId;
        bool readySent = false;
        bool open = true;
        int closeCode = 0;
        QJsonArray frames;  // every inbound frame: {frame | text, beforeReady}

        // Sends one frame; false when the socket is gone.
        bool send(const QJsonObject& frame);
        bool sendText(const QString& text);
    };

    static constexpr int kCloseUnauthorized = 4001;
    static constexpr int kCloseTakenOver = 4002;

    RealtimeServer(ServiceState& state, QString clientToken, QObject* parent = nullptr);
    ~RealtimeServer() override;

    // Listens on host:port (0: a free port); returns the port, or -1.
    int listen(const QHostAddress& host, int port);
    int port() const { return m_port; }

    // Maps a requested session id to the service's session. Unset: a built-in book where an
    // unknown id gets a new "s_…" session (isNew) and a known one is resumed.
    std::function<SessionInfo(const QString& userId, const QString& workspaceId,
                              const QString& requestedSessionId)>
        resolveSession;
    // Every inbound frame other than "ping" (the scripted agent). Default: ignored.
    std::function<void(Connection&, const QJsonObject&)> onFrame;

    // Open connections of a session (all open ones when sessionId is empty).
    QList<Connection*> openConnections(const QString& sessionId = {}) const;
    // Sends a frame to the open connections of a session; returns how many got it.
    int sendToSession(const QString& sessionId, const QJsonObject& frame);

    // ---- control (main thread) ----
    int drop(const QString& sessionId);  // abort without a close frame
    void setIgnorePings(bool on) { m_ignorePings = on; }
    // The next `count` "chat" or "file" frames are read but never reach the agent: their socket
    // is aborted right after, as if the connection had died under them.
    void setLoseNext(int count) { m_loseNext = qMax(0, count); }
    // "ready" frames that lack their sessionId (a faulty service).
    void setReadyWithoutSession(bool on) { m_readyWithoutSession = on; }
    void setDelayReadyMs(int ms) { m_delayReadyMs = qMax(0, ms); }
    bool setRefuse(bool on);  // refused connections find nothing listening
    int closeSessions(int code, const QString& reason, const QString& sessionId);
    int sendRaw(const QString& sessionId, const QString& text);
    void setTurnActive(const QString& sessionId, bool on);
    // What the session's next "ready" says about todos, whatever resolveSession answers:
    // undefined leaves the member out.
    void setTodos(const QString& sessionId, const QJsonValue& todos);
    QJsonObject stateJson() const;
    void resetControl();

    // Runs fn on this object's thread and waits for it (up to timeoutMs); false on timeout.
    bool runOnThread(const std::function<void()>& fn, int timeoutMs = 5000);

private:
    struct BookEntry {
        QString userId;
        QString sessionId;
    };

    void onNewConnection();
    void accept(QWebSocket* socket);
    void sendReady(Connection* conn, const SessionInfo& info);
    void onText(Connection* conn, const QString& text);
    SessionInfo builtInSession(const QString& userId, const QString& requested);
    void trimHistory();

    ServiceState& m_state;
    QString m_clientToken;
    QWebSocketServer* m_server = nullptr;
    QHostAddress m_host;
    int m_port = -1;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_nextId = 1;

    bool m_ignorePings = false;
    int m_loseNext = 0;
    int m_lost = 0;
    bool m_readyWithoutSession = false;
    int m_delayReadyMs = 0;
    bool m_refuse = false;
    // The built-in session book: (user, requested id) -> session id, and known sessions.
    QHash<QString, QString> m_aliases;
    QHash<QString, bool> m_knownSessions;
    QHash<QString, bool> m_turnActive;   // by session id (applies over resolveSession too)
    QHash<QString, QJsonValue> m_todos;  // by session id
};

// /control/realtime/…: drop {sessionId?}, ignore-pings {on}, lose-next {count},
// ready-without-session {on}, delay-ready {ms}, refuse {on},
// close {code, sessionId?, reason?}, send {sessionId?, frame | text}, set-turn-active {sessionId,
// on, todos? | omitTodos?}, error {code, message?} (an "error" frame on every open connection),
// state (GET), reset.
void addRealtimeControlRoutes(Router& router, RealtimeServer& realtime);

}  // namespace lumova::service

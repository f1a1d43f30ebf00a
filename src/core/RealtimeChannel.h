#pragma once

#include "Clock.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWebSocket;

namespace lumova {

class AuthStore;
class INetworkStatus;
class KeyValueStore;

struct RealtimeConfig {
    QUrl endpoint;        // the websocket endpoint ("/ws" is added when it has no path)
    QString clientToken;  // the fixed client token of this build
    QString platform;     // "windows", "macos", "linux" or "unknown"
};

// One socket of one conversation. Owned by the channel; a record that was replaced or given up is
// `dead` and lives on only until its socket has closed, so its late events are recognised and
// ignored.
class ChannelConnection : public QObject {
    Q_OBJECT
public:
    ChannelConnection(QString convId, QObject* parent);

    QWebSocket* ws = nullptr;
    QString convId;
    QString sessionId;  // from "ready"; empty before
    Clock::TimerId heartbeatTimer = 0;
    Clock::TimerId watchdog = 0;
    Clock::TimerId readyTimer = 0;  // from the socket's connect until "ready"
    QList<QJsonObject> queue;  // outgoing frames waiting for "ready"
    bool closedByUser = false;
    bool awaitingPong = false;
    bool dead = false;

    bool isOpen() const;     // the socket is connected
    bool isOpening() const;  // the socket is still being connected
    bool isReady() const { return isOpen() && !sessionId.isEmpty(); }
};

// The realtime channel: one websocket per conversation, authenticated by query members and the
// session token, frames queued until the service says "ready", a 25 s application ping with a
// 10 s watchdog, reconnects with back-off, and the status for the top bar. It knows nothing of
// conversations: what the chat module must do on "ready", on renames and for every other frame is
// signalled.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPingIntervalMs = 25000;
    static constexpr int kPongTimeoutMs = 10000;
    static constexpr int kMaxReconnectDelayMs = 15000;
    static constexpr int kStatusPollMs = 3000;
    // An open socket without "ready" after this is a failed connection.
    static constexpr int kReadyTimeoutMs = 15000;
    static constexpr auto kKickedReason = "账号在其他设备登录，已自动下线";
    static constexpr auto kSessionExpired = "登录已过期，请重新登录";
    static constexpr auto kFileReceiveFailed =
        "文件接收失败（数据过大或损坏），请让 AI 重新发送该文件";

    RealtimeChannel(RealtimeConfig config, AuthStore* auth, KeyValueStore* store, Clock* clock,
                    INetworkStatus* network, QObject* parent = nullptr);
    ~RealtimeChannel() override;

    // min(1000 × 2^attempt, 15000) ms.
    static int reconnectDelay(int attempt);

    // Opens the conversation's connection (default: the current conversation) unless it has a
    // live one, the kicked flag is set or no user is signed in.
    void connectConversation(const QString& convId = {});
    // Keeps a live connection or replaces it; the conversation becomes the active one.
    void ensureSession(const QString& convId);
    // Sends at once on a ready connection, else queues the frame until "ready". Target: convId,
    // else the active conversation, else the current one.
    void send(const QJsonObject& frame, const QString& convId = {});
    // Closes the connection(s) for good: no reconnect, queued frames dropped.
    void disconnectConversation(const QString& convId);
    void disconnectAll();
    // Reconnects every connection that is not open (and every one waiting for a reconnect).
    void reconnect();
    // Replaces the given (active, current) conversation's connection now.
    void forceReconnect(const QString& convId = {});
    // Moves a record (and everything kept per conversation) to its new key.
    void renameConnection(const QString& oldId, const QString& newId);

    // The open socket of that (or the active) conversation, else any open socket, else nullptr.
    QWebSocket* rawSocket(const QString& convId = {}) const;
    QString sessionId(const QString& convId = {}) const;
    QString activeConversationId() const { return m_activeId; }
    bool isConnected() const { return m_connected; }
    // True while the conversation has an open or opening connection.
    bool hasLiveConnection(const QString& convId) const;
    QString status() const { return m_lastStatus; }

    bool isKicked() const { return m_kicked; }
    void resetKicked() { m_kicked = false; }

    void setCurrentConversationProvider(std::function<QString()> provider) {
        m_currentProvider = std::move(provider);
    }
    // Conversations whose turn still runs reconnect like the active one.
    void setTurnActiveProvider(std::function<bool(const QString&)> provider) {
        m_turnActiveProvider = std::move(provider);
    }

signals:
    // Every inbound frame the channel does not consume itself.
    void frameReceived(const QJsonObject& frame, const QString& convId);
    // "connecting", "connected", "disconnected" or "error"; only changes are emitted.
    void statusChanged(const QString& status);
    // The service declared the session ready. Slots may rename the connection; queued frames go
    // out and the heartbeat starts after the slots returned. `turnFramesQueued`: a "chat" or
    // "file" frame waits in the queue, so a turn the service does not know of yet is about to
    // start (its "turnActive: false" describes the service before those frames).
    void sessionReady(const QString& convId, const QString& sessionId, bool isNew, bool turnActive,
                      const QJsonObject& frame, bool turnFramesQueued);
    // A "chat" or "file" frame was handed to an open socket (which may still die before the
    // service read it).
    void turnFrameWritten(const QJsonObject& frame, const QString& convId);
    void connectionRenamed(const QString& oldId, const QString& newId);
    // A frame that could not be read was a file delivery (broadcast 505).
    void broadcast(int code, const QString& message);
    void reconnectScheduled(const QString& convId, int delayMs, int attempt);
    // The service closed a socket with 4001: the session was refused and the user signed out.
    void sessionRefused();

private:
    struct PendingReconnect {
        Clock::TimerId timer = 0;
        std::shared_ptr<QString> convId;  // follows renames
    };

    QString targetId(const QString& convId) const;
    QString currentConversation() const;
    QString userId() const;
    QUrl buildUrl(const QString& convId) const;
    ChannelConnection* liveRecord(const QString& convId) const;

    void onTextMessage(ChannelConnection* rec, const QString& text);
    void handleReady(ChannelConnection* rec, const QJsonObject& frame);
    void onClosed(ChannelConnection* rec);
    void logBadFrame(const QString& error, const QString& text);
    void kick();

    void startHeartbeat(ChannelConnection* rec);
    void heartbeatTick(ChannelConnection* rec);
    void forceDead(ChannelConnection* rec);
    // After a connection was lost: keep its unsent frames, reconnect when due, report the status.
    void afterLoss(const QString& convId, bool byUser, const QList<QJsonObject>& queue);
    void stopTimers(ChannelConnection* rec);
    // Marks the record dead, stops its timers, forgets it and closes its socket. Its queued frames
    // are returned (they belong to whatever replaces it).
    QList<QJsonObject> retire(ChannelConnection* rec, bool abortSocket);
    void forget(ChannelConnection* rec);
    bool writeFrame(ChannelConnection* rec, const QJsonObject& frame);
    void flushQueue(ChannelConnection* rec);

    bool shouldReconnect(const QString& convId) const;
    void scheduleReconnect(const QString& convId);
    void cancelReconnect(const QString& convId);
    void recomputeConnected();
    // "connected" when the active conversation's socket is ready, "connecting" while it opens,
    // waits for "ready" or for a reconnect; without an active record, the other connections.
    QString computeStatus() const;
    void onSocketConnected(ChannelConnection* rec);
    void emitStatus(const QString& status);
    void emitIdleStatus();
    void pollStatus();
    void onOnlineChanged(bool online);

    RealtimeConfig m_config;
    QPointer<AuthStore> m_auth;
    KeyValueStore* m_store;
    Clock* m_clock;
    INetworkStatus* m_network;

    QHash<QString, ChannelConnection*> m_connections;
    QHash<QString, QList<QJsonObject>>
        m_orphanQueues;  // frames of records that died before "ready"
    QHash<QString, int> m_attempts;
    QHash<QString, PendingReconnect> m_pendingReconnects;
    QString m_activeId;
    bool m_connected = false;
    bool m_kicked = false;
    QString m_lastStatus;
    Clock::TimerId m_pollTimer = 0;
    std::function<QString()> m_currentProvider;
    std::function<bool(const QString&)> m_turnActiveProvider;
};

}  // namespace lumova

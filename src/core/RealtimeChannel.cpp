/*
 * Keeps one websocket per conversation id, each wrapped in a ChannelConnection record that the
 * channel owns and indexes in m_connections. A frame is written at once only to a ready record
 * whose queue is empty; otherwise it joins the record's queue. Unsent frames of a record that dies
 * move to m_orphanQueues or to the record that replaces it, so their order is kept. A "ready"
 * frame finishes the handshake, flushes the queue and starts the ping heartbeat. Close codes 4001
 * and 4002 sign the user out, other losses schedule growing-delay reconnects, and the status
 * string is recomputed from the records and emitted only when it changes.
 */
#include "RealtimeChannel.h"

#include "AuthStore.h"
#include "DeviceIdentity.h"
#include "NetworkStatus.h"
#include "PresenceReporter.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSysInfo>
#include <QWebSocket>
#include <algorithm>
#include <exception>

namespace lumova {

namespace {

const QString kConnecting = QStringLiteral("connecting");
const QString kConnected = QStringLiteral("connected");
const QString kDisconnected = QStringLiteral("disconnected");
const QString kError = QStringLiteral("error");

// 4001 signs out and emits sessionRefused; 4002 is handled exactly like an inbound "kicked" frame.
constexpr int kCloseUnauthorized = 4001;
constexpr int kCloseTakenOver = 4002;
// A socket closed politely must be gone after this; otherwise it is cut.
constexpr int kCloseGraceMs = 5000;
// Only this many leading characters of a bad frame are logged and searched for its type.
constexpr int kLoggedFrameHead = 120;

// Percent-encoding keeps a token or id containing '&', '=' or spaces from splitting the query
// built in buildUrl.
QString enc(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

// ---- ChannelConnection -------------------------------------------------------------------------

ChannelConnection::ChannelConnection(QString id, QObject* parent)
    : QObject(parent), convId(std::move(id)) {}

bool ChannelConnection::isOpen() const {
    return ws && ws->state() == QAbstractSocket::ConnectedState;
}

bool ChannelConnection::isOpening() const {
    if (!ws) return false;
    const auto s = ws->state();
    return s == QAbstractSocket::HostLookupState || s == QAbstractSocket::ConnectingState;
}

// ---- RealtimeChannel ---------------------------------------------------------------------------

RealtimeChannel::RealtimeChannel(RealtimeConfig config, AuthStore* auth, KeyValueStore* store,
                                 Clock* clock, INetworkStatus* network, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_auth(auth),
      m_store(store),
      m_clock(clock),
      m_network(network) {
    if (m_config.platform.isEmpty())
        m_config.platform = PresenceReporter::platformName(QSysInfo::productType());
    if (m_auth) {
        connect(m_auth, &AuthStore::loggingOut, this, &RealtimeChannel::disconnectAll);
        connect(m_auth, &AuthStore::loggedIn, this, &RealtimeChannel::resetKicked);
    }
    if (m_network)
        connect(m_network, &INetworkStatus::onlineChanged, this, &RealtimeChannel::onOnlineChanged);
    m_pollTimer = m_clock->every(kStatusPollMs, this, [this] { pollStatus(); });
}

RealtimeChannel::~RealtimeChannel() {
    // Sockets die with their records (our children); none of their last signals may reach us.
    for (ChannelConnection* rec : findChildren<ChannelConnection*>(Qt::FindDirectChildrenOnly)) {
        rec->dead = true;
        if (rec->ws) QObject::disconnect(rec->ws, nullptr, nullptr, nullptr);
    }
}

// Each attempt doubles the delay: attempt 0 waits 1000 ms, attempt 1 2000 ms and attempt 4 16000
// ms, all capped by kMaxReconnectDelayMs. A negative attempt counts as 0. From 14 on the cap is
// returned directly, so the shift never grows toward int overflow.
int RealtimeChannel::reconnectDelay(int attempt) {
    if (attempt < 0) attempt = 0;
    if (attempt >= 14) return kMaxReconnectDelayMs;
    return qMin(1000 << attempt, kMaxReconnectDelayMs);
}

QString RealtimeChannel::currentConversation() const {
    return m_currentProvider ? m_currentProvider() : QString();
}

// Resolution order: the explicit id, then the conversation last passed to ensureSession, then the
// provider's current conversation. The result is empty only when all three are empty.
QString RealtimeChannel::targetId(const QString& convId) const {
    if (!convId.isEmpty()) return convId;
    if (!m_activeId.isEmpty()) return m_activeId;
    return currentConversation();
}

// The user id may be a JSON string or number. A number becomes integer text, so 42.0 gives "42".
// Any other type gives empty, which makes connectConversation skip.
QString RealtimeChannel::userId() const {
    if (!m_auth || !m_auth->hasUser()) return {};
    const QJsonValue id = m_auth->user().value(QStringLiteral("id"));
    if (id.isString()) return id.toString();
    if (id.isDouble()) return QString::number(qint64(id.toDouble()));
    return {};
}

// An empty or "/" endpoint path becomes "/ws", and any other path is kept. The query is built by
// hand with pre-encoded values, so StrictMode leaves the encoding alone. The deviceId lookup may
// create and store an id on first use.
QUrl RealtimeChannel::buildUrl(const QString& convId) const {
    QUrl url = m_config.endpoint;
    if (url.path().isEmpty() || url.path() == QLatin1String("/"))
        url.setPath(QStringLiteral("/ws"));
    QString query = QStringLiteral("token=") + enc(m_config.clientToken) +
                    QStringLiteral("&userId=") + enc(userId()) + QStringLiteral("&deviceId=") +
                    enc(DeviceIdentity::deviceId(m_store));
    const QString workspace = m_auth ? m_auth->currentWorkspaceId() : QString();
    if (!workspace.isEmpty()) query += QStringLiteral("&workspaceId=") + enc(workspace);
    query += QStringLiteral("&platform=") + enc(m_config.platform) + QStringLiteral("&sessionId=") +
             enc(convId);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// A record counts as live only while it is in the map, not dead, and its socket is open or still
// opening. A closing or unconnected socket returns null, so callers replace it.
ChannelConnection* RealtimeChannel::liveRecord(const QString& convId) const {
    ChannelConnection* rec = m_connections.value(convId);
    if (!rec || rec->dead) return nullptr;
    return rec->isOpen() || rec->isOpening() ? rec : nullptr;
}

bool RealtimeChannel::hasLiveConnection(const QString& convId) const {
    return liveRecord(convId) != nullptr;
}

// ---- connecting --------------------------------------------------------------------------------

void RealtimeChannel::connectConversation(const QString& convIdArg) {
    const QString convId = convIdArg.isEmpty() ? currentConversation() : convIdArg;
    if (convId.isEmpty()) {
        qInfo() << "[WS] No conversation id, skipping connection";
        emitIdleStatus();
        return;
    }
    // A live socket makes the call a no-op. While m_kicked is set, no connection is made at all.
    if (liveRecord(convId) || m_kicked) return;
    if (userId().isEmpty()) {
        qInfo() << "[WS] No userId, skipping connection";
        return;
    }

    // Frames waiting on a stale record or left by one that died go to the new record, in order.
    QList<QJsonObject> carried;
    if (ChannelConnection* stale = m_connections.value(convId)) carried = retire(stale, false);
    // The stale record's own queue comes first, then the frames orphaned by earlier losses.
    carried += m_orphanQueues.take(convId);

    const QUrl url = buildUrl(convId);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        qWarning() << "[WS] Cannot create the socket: the realtime endpoint is not a websocket URL";
        // On an unusable URL the carried frames go back to the orphan queue, so a later attempt
        // with a valid endpoint can still send them.
        if (!carried.isEmpty()) m_orphanQueues.insert(convId, carried);
        emitStatus(kError);
        return;
    }
    emitStatus(kConnecting);

    auto* rec = new ChannelConnection(convId, this);
    rec->queue = std::move(carried);
    rec->ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, rec);
    // Each lambda uses rec as its context object, so it stops firing once the record is deleted.
    connect(rec->ws, &QWebSocket::connected, rec, [this, rec] { onSocketConnected(rec); });
    connect(rec->ws, &QWebSocket::disconnected, rec, [this, rec] { onClosed(rec); });
    connect(rec->ws, &QWebSocket::textMessageReceived, rec,
            [this, rec](const QString& text) { onTextMessage(rec, text); });
    // Socket errors themselves change nothing: the close that follows decides.
    m_connections.insert(convId, rec);

    QNetworkRequest request(url);
    const QString token = m_auth ? m_auth->token() : QString();
    // The bearer token goes in a header, in addition to the client token in the query.
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    qInfo().noquote() << "[WS] Connecting:" << convId;
    rec->ws->open(request);
}

void RealtimeChannel::ensureSession(const QString& convId) {
    if (convId.isEmpty()) {
        connectConversation();
        return;
    }
    // Remembering the id makes it the conversation that shouldReconnect always revives and that
    // computeStatus reports first.
    m_activeId = convId;
    if (!liveRecord(convId)) connectConversation(convId);
}

// ---- sending -----------------------------------------------------------------------------------

bool RealtimeChannel::writeFrame(ChannelConnection* rec, const QJsonObject& frame) {
    // False means nothing was sent: the record is dead, the socket is not open, or the socket
    // accepted no bytes. The caller decides what happens to the frame.
    if (rec->dead || !rec->isOpen()) return false;
    const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    const qint64 sent = rec->ws->sendTextMessage(text);
    if (sent <= 0) return false;
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("ping")) qInfo().noquote() << "[WS] Sent:" << type;
    // Only chat and file frames are reported through turnFrameWritten; pings are also left out of
    // the log, since the heartbeat sends one each interval.
    if (type == QLatin1String("chat") || type == QLatin1String("file"))
        emit turnFrameWritten(frame, rec->convId);
    return true;
}

void RealtimeChannel::send(const QJsonObject& frame, const QString& convIdArg) {
    const QString convId = targetId(convIdArg);
    if (convId.isEmpty()) {
        qWarning() << "[WS] Send failed: no conversation id";
        return;
    }
    ChannelConnection* rec = m_connections.value(convId);
    // A direct write happens only with an empty queue, so a new frame never overtakes frames still
    // waiting.
    if (rec && !rec->dead && rec->isReady() && rec->queue.isEmpty()) {
        if (writeFrame(rec, frame)) return;
        // The socket refused the frame: give the connection up and queue for its replacement.
        forceDead(rec);
    }
    // ensureSession may have created a new record that carries the old frames, so the map is read
    // again before queueing.
    ensureSession(convId);
    rec = m_connections.value(convId);
    // When no record exists after ensureSession (no user, kicked state or unusable endpoint), this
    // frame is dropped with only a warning.
    if (!rec || rec->dead) {
        qWarning().noquote() << "[WS] Send failed: no connection for" << convId;
        return;
    }
    rec->queue.append(frame);
    qInfo().noquote() << "[WS] Queued:" << frame.value(QStringLiteral("type")).toString();
    // A record that is not yet ready keeps the frame until handleReady flushes the queue.
    if (rec->isReady()) flushQueue(rec);
}

void RealtimeChannel::flushQueue(ChannelConnection* rec) {
    // writeFrame emits turnFrameWritten, and its slots may retire or delete the record. The guard
    // and the dead check after each write stop the loop. A frame leaves the queue only after it
    // was written, so a failed write keeps it at the front.
    QPointer<ChannelConnection> guard(rec);
    while (guard && !rec->dead && rec->isOpen() && !rec->queue.isEmpty()) {
        if (!writeFrame(rec, rec->queue.first())) break;  // stays queued and moves with the record
        if (!guard || rec->dead || rec->queue.isEmpty()) break;
        rec->queue.removeFirst();
    }
}

// ---- closing -----------------------------------------------------------------------------------

void RealtimeChannel::stopTimers(ChannelConnection* rec) {
    if (rec->heartbeatTimer) m_clock->stop(rec->heartbeatTimer);
    if (rec->watchdog) m_clock->stop(rec->watchdog);
    if (rec->readyTimer) m_clock->stop(rec->readyTimer);
    // Handles are zeroed so that a later start or stop never acts on a timer that belongs to an
    // earlier phase.
    rec->heartbeatTimer = 0;
    rec->watchdog = 0;
    rec->readyTimer = 0;
    rec->awaitingPong = false;
}

void RealtimeChannel::forget(ChannelConnection* rec) {
    auto it = m_connections.find(rec->convId);
    // The entry is erased only if it still points to this record; after a rename or replacement
    // another record may own the key.
    if (it != m_connections.end() && it.value() == rec) m_connections.erase(it);
}

// Hands the unsent frames back to the caller, which decides where they go. There are three cases.
// A socket that is missing or unconnected lets the record be deleted at once. An open socket
// closed politely gets a grace timer that aborts it, and that timer dies with the record. Anything
// else is aborted, and the resulting disconnected reaches onClosed, which finds a dead record and
// deletes it.
QList<QJsonObject> RealtimeChannel::retire(ChannelConnection* rec, bool abortSocket) {
    QList<QJsonObject> queue = std::exchange(rec->queue, {});
    rec->dead = true;  // before the socket closes: its close event must find a dead record
    stopTimers(rec);
    forget(rec);
    recomputeConnected();
    QWebSocket* ws = rec->ws;
    if (!ws || ws->state() == QAbstractSocket::UnconnectedState) {
        rec->deleteLater();
    } else if (!abortSocket && ws->state() == QAbstractSocket::ConnectedState) {
        ws->close(QWebSocketProtocol::CloseCodeNormal);
        m_clock->singleShot(kCloseGraceMs, rec, [rec] {
            if (rec->ws) rec->ws->abort();
        });
    } else {
        ws->abort();  // emits disconnected at once; the record is dead and goes away then
    }
    return queue;
}

void RealtimeChannel::onClosed(ChannelConnection* rec) {
    // A record already retired only needs deleting; its frames and status were handled when it was
    // retired.
    if (rec->dead) {
        rec->deleteLater();
        return;
    }
    rec->dead = true;
    stopTimers(rec);
    forget(rec);
    recomputeConnected();
    const QString convId = rec->convId;
    const int code = rec->ws ? int(rec->ws->closeCode()) : 0;
    QList<QJsonObject> queue = std::exchange(rec->queue, {});
    const bool byUser = rec->closedByUser;
    // deleteLater defers the deletion, so the fields read above stay valid until control returns
    // to the event loop.
    rec->deleteLater();

    if (code == kCloseUnauthorized) {
        qWarning().noquote() << "[WS] Session refused (4001), signing out:" << convId;
        const bool wasSignedIn = m_auth && m_auth->signedIn();
        if (m_auth) m_auth->logout();
        emitStatus(kError);
        if (wasSignedIn) emit sessionRefused();  // once, for the socket that signed out
        return;
    }
    if (code == kCloseTakenOver) {
        kick();
        return;
    }
    qInfo().noquote() << "[WS] Closed:" << convId << "code" << code;
    afterLoss(convId, byUser, queue);
}

// A close by the user drops its frames and schedules nothing. Otherwise the lost record's frames
// go ahead of frames already orphaned for that conversation, and a reconnect is scheduled when
// shouldReconnect allows it.
void RealtimeChannel::afterLoss(const QString& convId, bool byUser, const QList<QJsonObject>& queue) {
    if (!byUser) {
        // Frames that never went out wait for the next connection of the conversation.
        if (!queue.isEmpty()) m_orphanQueues[convId] = queue + m_orphanQueues.value(convId);
        if (shouldReconnect(convId)) scheduleReconnect(convId);
    }
    emitStatus(computeStatus());
}

// Used when a socket refuses a frame, sends a ready without a session, or misses the pong or ready
// deadline. It aborts rather than closes, then runs the same loss handling as a close.
void RealtimeChannel::forceDead(ChannelConnection* rec) {
    if (rec->dead) return;
    const QString convId = rec->convId;
    const bool byUser = rec->closedByUser;
    QList<QJsonObject> queue = retire(rec, true);
    afterLoss(convId, byUser, queue);
}

void RealtimeChannel::disconnectConversation(const QString& convId) {
    cancelReconnect(convId);
    m_attempts.remove(convId);
    m_orphanQueues.remove(convId);
    // closedByUser on the record, together with the cleared orphan queue and the ignored return of
    // retire, makes every unsent frame of this conversation be discarded.
    if (ChannelConnection* rec = m_connections.value(convId)) {
        rec->closedByUser = true;
        retire(rec, false);
    }
}

void RealtimeChannel::disconnectAll() {
    for (const PendingReconnect& p : std::as_const(m_pendingReconnects)) m_clock->stop(p.timer);
    m_pendingReconnects.clear();
    m_orphanQueues.clear();
    m_attempts.clear();
    // The values are copied first because retire() erases entries from m_connections during the
    // loop.
    const QList<ChannelConnection*> records = m_connections.values();
    for (ChannelConnection* rec : records) {
        rec->closedByUser = true;
        retire(rec, false);
    }
    m_connections.clear();
    m_connected = false;
}

// Only records that are neither open, dead nor closed by the user are replaced. Their frames
// become orphans that the new connection picks up, and their attempt counts reset. Conversations
// waiting on a reconnect timer connect immediately instead.
void RealtimeChannel::reconnect() {
    emitStatus(kConnecting);
    QStringList targets;
    const QList<ChannelConnection*> records = m_connections.values();
    for (ChannelConnection* rec : records) {
        if (rec->dead || rec->closedByUser || rec->isOpen()) continue;
        const QString convId = rec->convId;
        cancelReconnect(convId);
        m_attempts.remove(convId);
        const QList<QJsonObject> queue = retire(rec, false);
        if (!queue.isEmpty()) m_orphanQueues[convId] = queue + m_orphanQueues.value(convId);
        targets << convId;
    }
    // Conversations that lost their socket and wait for a reconnect come back now as well.
    const QStringList waiting = m_pendingReconnects.keys();
    for (const QString& convId : waiting) {
        cancelReconnect(convId);
        m_attempts.remove(convId);
        if (!targets.contains(convId)) targets << convId;
    }
    // With nothing to revive and no records at all, the current conversation is connected, or the
    // idle status is shown when there is none.
    if (targets.isEmpty() && m_connections.isEmpty()) {
        const QString current = currentConversation();
        if (current.isEmpty())
            emitIdleStatus();
        else
            connectConversation(current);
        return;
    }
    for (const QString& convId : std::as_const(targets)) connectConversation(convId);
}

// Unlike reconnect(), this retires even an open connection. Its frames are orphaned and then taken
// over by the new record that connectConversation makes right after. Without a usable record it
// falls back to reconnect().
void RealtimeChannel::forceReconnect(const QString& convIdArg) {
    emitStatus(kConnecting);
    const QString convId = targetId(convIdArg);
    ChannelConnection* rec = convId.isEmpty() ? nullptr : m_connections.value(convId);
    if (!rec || rec->dead) {
        reconnect();
        return;
    }
    cancelReconnect(convId);
    m_attempts.remove(convId);
    const QList<QJsonObject> queue = retire(rec, false);
    if (!queue.isEmpty()) m_orphanQueues[convId] = queue + m_orphanQueues.value(convId);
    connectConversation(convId);
}

// Moves everything keyed by the old id to the new one: the record, orphan frames (old ones first),
// the attempt count, the pending reconnect and the active id.
void RealtimeChannel::renameConnection(const QString& oldId, const QString& newId) {
    if (oldId.isEmpty() || newId.isEmpty() || oldId == newId) return;
    if (ChannelConnection* rec = m_connections.take(oldId)) {
        if (ChannelConnection* other = m_connections.value(newId); other && other != rec) {
            // The new key already had a socket: this one replaces it, and its frames follow.
            rec->queue += retire(other, false);
        }
        rec->convId = newId;
        m_connections.insert(newId, rec);
    }
    if (m_orphanQueues.contains(oldId))
        m_orphanQueues[newId] = m_orphanQueues.take(oldId) + m_orphanQueues.value(newId);
    if (m_attempts.contains(oldId)) m_attempts.insert(newId, m_attempts.take(oldId));
    // The reconnect timer's lambda reads the shared convId, so rewriting it makes the timer
    // connect the new id. If the new id already waits, the moved timer is stopped instead.
    if (m_pendingReconnects.contains(oldId)) {
        PendingReconnect pending = m_pendingReconnects.take(oldId);
        if (m_pendingReconnects.contains(newId)) {
            m_clock->stop(pending.timer);
        } else {
            *pending.convId = newId;
            m_pendingReconnects.insert(newId, pending);
        }
    }
    if (m_activeId == oldId) m_activeId = newId;
    try {
        emit connectionRenamed(oldId, newId);
    } catch (const std::exception& e) {
        qWarning() << "[WS] rename callback error:" << e.what();
    }
}

// ---- inbound -----------------------------------------------------------------------------------

void RealtimeChannel::onTextMessage(ChannelConnection* rec, const QString& text) {
    // Any inbound frame, even one that fails to parse, clears the pong wait and its watchdog.
    if (rec->dead) return;
    // Any frame answers a ping.
    rec->awaitingPong = false;
    if (rec->watchdog) m_clock->stop(rec->watchdog);
    rec->watchdog = 0;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return logBadFrame(error.errorString(), text);
    if (!doc.isObject()) return logBadFrame(QStringLiteral("not a JSON object"), text);
    const QJsonObject frame = doc.object();
    const QJsonValue typeValue = frame.value(QStringLiteral("type"));
    if (!typeValue.isString() || typeValue.toString().isEmpty())
        return logBadFrame(QStringLiteral("no type"), text);
    const QString type = typeValue.toString();

    // Pong needs nothing beyond the clearing above. Ready and kicked are handled here, and every
    // other type goes to frameReceived.
    if (type == QLatin1String("pong")) return;
    if (type == QLatin1String("ready")) return handleReady(rec, frame);
    if (type == QLatin1String("kicked")) return kick();
    try {
        emit frameReceived(frame, rec->convId);
    } catch (const std::exception& e) {
        logBadFrame(QString::fromLocal8Bit(e.what()), text);
    }
}

void RealtimeChannel::handleReady(ChannelConnection* rec, const QJsonObject& frame) {
    const QJsonValue sid = frame.value(QStringLiteral("sessionId"));
    if (!sid.isString() || sid.toString().isEmpty()) {
        // Without a session the socket would stay open and never ready: a failed connection.
        logBadFrame(QStringLiteral("ready without sessionId"),
                    QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        return forceDead(rec);
    }
    if (rec->readyTimer) m_clock->stop(rec->readyTimer);
    rec->readyTimer = 0;
    const QJsonValue isNewValue = frame.value(QStringLiteral("isNew"));
    // Only an explicit false means the session existed before (and may be resumed).
    const bool isNew = !(isNewValue.isBool() && !isNewValue.toBool());
    const bool turnActive = frame.value(QStringLiteral("turnActive")).toBool(false);

    rec->sessionId = sid.toString();
    // Clearing the attempts makes the next loss start again at the first reconnect delay.
    m_attempts.remove(rec->convId);
    recomputeConnected();
    const QString convId = rec->convId;
    qInfo().noquote() << "[WS] Ready:" << convId << "session" << rec->sessionId;
    if (!isNew && turnActive)
        qInfo().noquote() << "[WS] Reconnected mid-turn, resuming live deltas:" << convId;

    // Slots learn whether queued chat or file frames will go out in the flush that follows.
    const bool turnFramesQueued =
        std::any_of(rec->queue.cbegin(), rec->queue.cend(), [](const QJsonObject& f) {
            const QString type = f.value(QStringLiteral("type")).toString();
            return type == QLatin1String("chat") || type == QLatin1String("file");
        });

    // Slots may rename (or even replace) the connection: find the record again afterwards.
    QPointer<ChannelConnection> guard(rec);
    try {
        emit sessionReady(convId, rec->sessionId, isNew, turnActive, frame, turnFramesQueued);
    } catch (const std::exception& e) {
        qWarning() << "[WS] onReady error:" << e.what();
    }
    // The record is gone or dead if a slot renamed, replaced or closed it; then status, flush and
    // heartbeat are left to whatever replaced it.
    if (!guard || rec->dead) return;
    emitStatus(computeStatus());
    flushQueue(rec);
    if (!guard || rec->dead) return;
    startHeartbeat(rec);
}

void RealtimeChannel::logBadFrame(const QString& error, const QString& text) {
    const QString head = text.left(kLoggedFrameHead);
    // Takes the first "type" value found within the logged head, so a type placed later in a long
    // frame is not seen.
    static const QRegularExpression typePattern(QStringLiteral(R"re("type"\s*:\s*"([^"]*)")re"));
    const QString type = typePattern.match(head).captured(1);
    qWarning().noquote() << "[WS] WS 消息解析失败:" << error << "type:" << type
                         << "length:" << text.size() << head;
    // A broken file_download frame is the one type that also raises a user-facing broadcast.
    if (type == QLatin1String("file_download"))
        emit broadcast(505, QString::fromUtf8(kFileReceiveFailed));
}

void RealtimeChannel::kick() {
    // The flag stops connectConversation and scheduleReconnect until it is cleared again.
    m_kicked = true;
    qWarning() << "[WS] Signed in on another device; signing out";
    if (m_auth) {
        m_auth->logout();
        m_auth->setKickedReason(QString::fromUtf8(kKickedReason));
    }
    disconnectAll();  // already done by the sign-out, unless nobody was signed in
    emitStatus(kError);
}

// ---- heartbeat and reconnects ------------------------------------------------------------------

void RealtimeChannel::startHeartbeat(ChannelConnection* rec) {
    if (rec->heartbeatTimer) m_clock->stop(rec->heartbeatTimer);
    // The timer uses rec as its context, so it ends with the record; a restart stops the previous
    // timer first.
    rec->heartbeatTimer = m_clock->every(kPingIntervalMs, rec, [this, rec] { heartbeatTick(rec); });
}

void RealtimeChannel::heartbeatTick(ChannelConnection* rec) {
    // Only one ping may be in flight: ticks are skipped while a pong is awaited, and a failed
    // write kills the connection at once.
    if (rec->dead || !rec->isOpen() || rec->awaitingPong) return;
    rec->awaitingPong = true;
    if (!writeFrame(rec, QJsonObject{{QStringLiteral("type"), QStringLiteral("ping")}})) {
        forceDead(rec);
        return;
    }
    // Any inbound frame stops this watchdog. If it fires while the pong is still awaited, the
    // connection is aborted and goes through the normal reconnect logic.
    rec->watchdog = m_clock->singleShot(kPongTimeoutMs, rec, [this, rec] {
        rec->watchdog = 0;
        if (rec->dead || !rec->awaitingPong) return;
        qWarning().noquote() << "[WS] Pong watchdog timeout, forcing reconnect:" << rec->convId;
        forceDead(rec);
    });
}

bool RealtimeChannel::shouldReconnect(const QString& convId) const {
    // The active conversation is always revived; other conversations are revived only while the
    // provider says their turn is running.
    if (convId == m_activeId) return true;
    return m_turnActiveProvider && m_turnActiveProvider(convId);
}

void RealtimeChannel::scheduleReconnect(const QString& convId) {
    // A conversation already waiting keeps its timer, so repeated losses do not stack reconnects.
    if (m_kicked || m_pendingReconnects.contains(convId)) return;
    const int attempt = m_attempts.value(convId);
    const int delay = reconnectDelay(attempt);
    // Worked case: the first loss reads 0, waits 1000 ms and stores 1; the next loss waits 2000 ms
    // and stores 2.
    m_attempts.insert(convId, attempt + 1);
    qInfo().noquote()
        << QStringLiteral("[WS] Reconnect in %1ms (attempt %2)").arg(delay).arg(attempt + 1);
    emitStatus(kConnecting);
    PendingReconnect pending;
    pending.convId = std::make_shared<QString>(convId);
    // The lambda captures the shared id and not a copy, so a rename before the timer fires
    // redirects it.
    pending.timer = m_clock->singleShot(delay, this, [this, key = pending.convId] {
        const QString id = *key;
        m_pendingReconnects.remove(id);
        connectConversation(id);
    });
    m_pendingReconnects.insert(convId, pending);
    emit reconnectScheduled(convId, delay, attempt + 1);
}

void RealtimeChannel::cancelReconnect(const QString& convId) {
    auto it = m_pendingReconnects.find(convId);
    if (it == m_pendingReconnects.end()) return;
    m_clock->stop(it->timer);
    m_pendingReconnects.erase(it);
}

// ---- status ------------------------------------------------------------------------------------

void RealtimeChannel::onSocketConnected(ChannelConnection* rec) {
    if (rec->dead) return;
    // m_connected turns true here, before ready; only computeStatus waits for readiness.
    recomputeConnected();
    // A service that accepts the socket but never says "ready" would leave frames queued and no
    // heartbeat running: give the socket a deadline.
    if (rec->readyTimer) m_clock->stop(rec->readyTimer);
    // If no ready frame arrives in time, the socket is aborted and handled as a loss, which can
    // schedule a retry.
    rec->readyTimer = m_clock->singleShot(kReadyTimeoutMs, rec, [this, rec] {
        rec->readyTimer = 0;
        if (rec->dead || rec->isReady()) return;
        qWarning().noquote() << "[WS] No ready within" << kReadyTimeoutMs << "ms, reconnecting:"
                             << rec->convId;
        forceDead(rec);
    });
}

void RealtimeChannel::recomputeConnected() {
    bool connected = false;
    // True when any live record has an open socket, ready or not.
    for (ChannelConnection* rec : std::as_const(m_connections))
        if (!rec->dead && rec->isOpen()) connected = true;
    m_connected = connected;
}

// The active conversation decides first: ready gives connected, and open or opening gives
// connecting. A pending reconnect for it also gives connecting. Otherwise the aggregate applies:
// any ready record gives connected, any opening record or pending timer gives connecting, and the
// rest gives disconnected. Records closed by the user never count.
QString RealtimeChannel::computeStatus() const {
    const QString active = m_activeId.isEmpty() ? currentConversation() : m_activeId;
    if (ChannelConnection* rec = m_connections.value(active);
        rec && !rec->dead && !rec->closedByUser) {
        if (rec->isReady()) return kConnected;
        if (rec->isOpen() || rec->isOpening()) return kConnecting;
    }
    if (!active.isEmpty() && m_pendingReconnects.contains(active)) return kConnecting;
    bool ready = false;
    bool opening = !m_pendingReconnects.isEmpty();
    for (ChannelConnection* rec : std::as_const(m_connections)) {
        if (rec->dead || rec->closedByUser) continue;
        if (rec->isReady())
            ready = true;
        else if (rec->isOpen() || rec->isOpening())
            opening = true;
    }
    return ready ? kConnected : opening ? kConnecting : kDisconnected;
}

void RealtimeChannel::emitStatus(const QString& status) {
    // Repeated statuses are swallowed, so the periodic poll only signals real changes.
    if (status == m_lastStatus) return;
    m_lastStatus = status;
    emit statusChanged(status);
}

void RealtimeChannel::emitIdleStatus() {
    // With no conversation there is nothing to connect, so the status shows connected unless the
    // network is known to be offline.
    emitStatus(m_network && !m_network->isOnline() ? kDisconnected : kConnected);
}

void RealtimeChannel::pollStatus() {
    emitStatus(computeStatus());
}

void RealtimeChannel::onOnlineChanged(bool online) {
    if (!online) {
        emitStatus(kDisconnected);
        return;
    }
    qInfo() << "[WS] Network online — reconnecting all dead connections";
    // Clearing attempts makes any later reconnect of these conversations start again from the
    // shortest delay.
    m_attempts.clear();
    reconnect();
}

// ---- views -------------------------------------------------------------------------------------

QWebSocket* RealtimeChannel::rawSocket(const QString& convId) const {
    // An empty id falls back to the active conversation, and then to any open socket when that one
    // has none.
    const QString id = convId.isEmpty() ? m_activeId : convId;
    if (ChannelConnection* rec = m_connections.value(id); rec && !rec->dead && rec->isOpen())
        return rec->ws;
    for (ChannelConnection* rec : std::as_const(m_connections))
        if (!rec->dead && rec->isOpen()) return rec->ws;
    return nullptr;
}

QString RealtimeChannel::sessionId(const QString& convId) const {
    const QString id = convId.isEmpty() ? m_activeId : convId;
    ChannelConnection* rec = m_connections.value(id);
    // A record present but not yet ready gives its empty session id.
    return rec && !rec->dead ? rec->sessionId : QString();
}

}  // namespace lumova

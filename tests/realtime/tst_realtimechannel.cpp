// The realtime channel against a running lumova-service, with the fake clock driving the
// heartbeat, watchdog, back-off and status poll: queueing until "ready" (also across a socket that
// dies first), the dead-heartbeat teardown and the back-off series, late closes of replaced
// sockets, sign-out and takeover codes, the resume signal, renames, network changes and frames
// that cannot be read.
#include "FakeClock.h"
#include "FakeNetworkStatus.h"
#include "ServiceProcess.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/BuildConfig.h"
#include "core/KeyValueStore.h"
#include "core/RealtimeChannel.h"
#include "core/SecretStore.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <memory>
#include <optional>

using namespace lumova;
using lumova::test::FakeClock;
using lumova::test::FakeNetworkStatus;
using lumova::test::ServiceProcess;

namespace {

// Collects every message logged during the whole run and is never cleared. unreadableFrames counts
// new lines in it, and logsCarryNoSecrets scans all of it.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// Forwards to the handler that was installed before, so output still appears while it is being
// recorded.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_log.append(message);
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// Builds {"type": type} and adds "n" only when n >= 0. For example, frame("chat", 3) gives
// {"type":"chat","n":3}, while frame("kicked") has no "n". The "n" is what arrivals() reports back
// from the service's record.
QJsonObject frame(const QString& type, int n = -1) {
    QJsonObject f{{QStringLiteral("type"), type}};
    if (n >= 0) f.insert(QStringLiteral("n"), n);
    return f;
}

}  // namespace

// One service process serves the whole run. init() resets its realtime state and rebuilds clock,
// storage, auth, network and channel, so each case starts from a signed-in user with no
// connections.
class TestRealtimeChannel : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    QJsonObject m_login;  // {token, user, workspaces} of the demo account

    // Held in unique_ptrs so init, makeChannel and cleanup can destroy and rebuild them in a
    // chosen order. The spies watch m_channel and must go before it.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<FakeNetworkStatus> m_network;
    std::unique_ptr<RealtimeChannel> m_channel;
    std::unique_ptr<QSignalSpy> m_ready;
    std::unique_ptr<QSignalSpy> m_frames;
    std::unique_ptr<QSignalSpy> m_status;
    std::unique_ptr<QSignalSpy> m_reconnects;

    QString token() const { return m_login.value(QStringLiteral("token")).toString(); }

    // Destroys the spies before the channel they watch, then builds a new channel over the same
    // auth, storage, clock and network. The client token defaults to the build's own.
    void makeChannel(const QString& clientToken = QStringLiteral(LUMOVA_REALTIME_CLIENT_TOKEN)) {
        m_reconnects.reset();
        m_status.reset();
        m_frames.reset();
        m_ready.reset();
        m_channel.reset();
        m_channel = std::make_unique<RealtimeChannel>(
            RealtimeConfig{m_service->realtimeUrl(), clientToken, QStringLiteral("linux")},
            m_auth.get(), m_kv.get(), m_clock.get(), m_network.get());
        // Each spy is connected before the rename slot below, so it records an emission before the
        // rename runs.
        m_ready = std::make_unique<QSignalSpy>(m_channel.get(), &RealtimeChannel::sessionReady);
        m_frames = std::make_unique<QSignalSpy>(m_channel.get(), &RealtimeChannel::frameReceived);
        m_status = std::make_unique<QSignalSpy>(m_channel.get(), &RealtimeChannel::statusChanged);
        m_reconnects =
            std::make_unique<QSignalSpy>(m_channel.get(), &RealtimeChannel::reconnectScheduled);
        // As the chat module does: on "ready" the conversation takes its service id.
        connect(m_channel.get(), &RealtimeChannel::sessionReady, m_channel.get(),
                [channel = m_channel.get()](const QString& convId, const QString& sessionId) {
                    // The rename runs inside the same sessionReady emission. By the time
                    // openReady's wait sees the new count, the connection is already keyed by the
                    // service id. The channel is the connection's context, so the slot goes away
                    // with it.
                    channel->renameConnection(convId, sessionId);
                });
    }

    // Uses the first workspace; initTestCase checks the demo login has one. Any token is accepted
    // here, and a bad one is refused only by the service.
    void signIn(const QString& sessionToken) {
        m_auth->setLogin(sessionToken, m_login.value(QStringLiteral("user")).toObject(),
                         m_login.value(QStringLiteral("workspaces")).toArray());
        m_auth->selectWorkspace(m_auth->workspaces().first().toObject().value(u"id").toString());
    }

    // Opens the conversation's connection and waits for its "ready"; the service session id,
    // which is the conversation's key from then on.
    QString openReady(const QString& convId) {
        // The count taken before the call means only a "ready" after ensureSession counts. On a 10
        // s timeout the result is an empty string, which callers check.
        const int before = int(m_ready->count());
        m_channel->ensureSession(convId);
        if (!QTest::qWaitFor([&] { return m_ready->count() > before; }, 10000)) return {};
        // Argument 1 of sessionReady is the service session id.
        return m_ready->last().at(1).toString();
    }

    // The connections the service saw that asked for or were given this session id, oldest
    // first.
    QJsonArray serverConnections(const QString& id) {
        // Matching both the requested and the assigned id finds the first socket, requested under
        // a local id, as well as reconnects made under the service id.
        QJsonArray list;
        const QJsonArray all = m_service->realtimeState().value(u"connections").toArray();
        for (const QJsonValue& c : all) {
            const QJsonObject o = c.toObject();
            if (o.value(u"requestedSessionId").toString() == id ||
                o.value(u"sessionId").toString() == id)
                list.append(c);
        }
        return list;
    }

    // Every non-ping frame the service received for a session, in arrival order;
    // each entry is "n" or "n!" when it came before "ready".
    QStringList arrivals(const QString& id) {
        QStringList seen;
        for (const QJsonValue& c : serverConnections(id)) {
            for (const QJsonValue& e : c.toObject().value(u"frames").toArray()) {
                const QJsonObject f = e.toObject().value(u"frame").toObject();
                // Pings are skipped so heartbeat traffic does not disturb order comparisons;
                // pings() counts them separately.
                if (f.value(u"type").toString() == u"ping") continue;
                // For example, frame {"n":2} received before "ready" becomes "2!", and after it
                // "2". A frame without "n" reads as "0".
                seen << QString::number(f.value(u"n").toInt()) +
                            (e.toObject().value(u"beforeReady").toBool() ? QStringLiteral("!")
                                                                         : QString());
            }
        }
        return seen;
    }

    int pings(const QString& id) {
        int count = 0;
        for (const QJsonValue& c : serverConnections(id))
            for (const QJsonValue& e : c.toObject().value(u"frames").toArray())
                if (e.toObject().value(u"frame").toObject().value(u"type").toString() == u"ping")
                    ++count;
        return count;
    }

    // True if any connection the service recorded for the id is still open on its side.
    bool serverSeesOpen(const QString& id) {
        for (const QJsonValue& c : serverConnections(id))
            if (c.toObject().value(u"open").toBool()) return true;
        return false;
    }

private slots:
    void initTestCase() {
        // Installed before anything else runs, so every message of the run reaches g_log.
        g_previousHandler = qInstallMessageHandler(recordMessage);
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY(m_service->start());
        QVERIFY(m_service->realtimeUrl().isValid());
        // The demo login supplies the token, user and workspaces every case reuses. Its token is
        // also what logsCarryNoSecrets searches for.
        m_login = m_service->signInDemoSession();
        QVERIFY(!token().isEmpty());
        QVERIFY(!m_login.value(u"workspaces").toArray().isEmpty());
    }

    void init() {
        // Closes any sockets the previous case left and clears its service-side switches before
        // the new channel exists.
        QVERIFY(m_service->realtimeDrop());
        QVERIFY(m_service->realtimeReset());
        m_clock = std::make_unique<FakeClock>();
        m_kv = std::make_unique<KeyValueStore>(QString());
        m_secrets = std::make_unique<MemorySecretStore>();
        m_auth = std::make_unique<AuthStore>(AuthStorage(m_kv.get(), QString()), m_secrets.get(),
                                             m_clock.get());
        m_network = std::make_unique<FakeNetworkStatus>(true);
        signIn(token());
        makeChannel();
    }

    // Spies go before the channel they watch, and the channel before the auth store it holds a
    // pointer to. Clock, storage and network remain until the next init replaces them.
    void cleanup() {
        m_reconnects.reset();
        m_status.reset();
        m_frames.reset();
        m_ready.reset();
        m_channel.reset();
        m_auth.reset();
    }

    // The delay doubles from 1000 ms and caps at 15000. Attempt 3 gives 8000, attempt 4 would give
    // 16000 and is clipped, and any later attempt, e.g. 40, stays at 15000.
    void reconnectDelays() {
        const QList<int> expected{1000, 2000, 4000, 8000, 15000, 15000, 15000};
        for (int attempt = 0; attempt < expected.size(); ++attempt)
            QCOMPARE(RealtimeChannel::reconnectDelay(attempt), expected.at(attempt));
        QCOMPARE(RealtimeChannel::reconnectDelay(40), 15000);
    }

    // The service records the query members of each connection, so the test checks what was sent
    // rather than what the channel believes it sent.
    void connectsWithQueryMembersAndBearer() {
        const QString sessionId = openReady(QStringLiteral("conv-q"));
        QVERIFY(!sessionId.isEmpty());
        const QJsonObject seen = serverConnections(QStringLiteral("conv-q")).first().toObject();
        QCOMPARE(seen.value(u"requestedSessionId").toString(), QStringLiteral("conv-q"));
        QCOMPARE(seen.value(u"userId").toString(),
                 m_login.value(u"user").toObject().value(u"id").toString());
        QCOMPARE(seen.value(u"workspaceId").toString(), m_auth->currentWorkspaceId());
        // The device id is kept in the key-value store under that key and must be non-empty.
        QCOMPARE(seen.value(u"deviceId").toString(), m_kv->item(QStringLiteral("lmv-device-id")));
        QVERIFY(!seen.value(u"deviceId").toString().isEmpty());
        QCOMPARE(seen.value(u"platform").toString(), QStringLiteral("linux"));
        QVERIFY(m_channel->isConnected());
        // After the rename, the conversation's key is the session id itself, so the lookup returns
        // its own key and it is the active conversation.
        QCOMPARE(m_channel->sessionId(sessionId), sessionId);
        QCOMPARE(m_channel->activeConversationId(), sessionId);
        QVERIFY(m_channel->rawSocket() != nullptr);
        QCOMPARE(m_status->last().at(0).toString(), QStringLiteral("connected"));
    }

    void refusedCredentialsSignOut_data() {
        QTest::addColumn<QString>("clientToken");
        QTest::addColumn<QString>("sessionToken");
        QTest::newRow("wrong client token") << "lmv-wrong-token-x" << QString();
        QTest::newRow("unknown session token") << QString() << "not-a-token";
    }
    // Either the channel is rebuilt with a wrong client token, or the user is re-signed in with an
    // unknown session token. Both must end signed out, with no "ready", status "error" and the
    // kicked flag unset.
    void refusedCredentialsSignOut() {
        QFETCH(QString, clientToken);
        QFETCH(QString, sessionToken);
        if (!clientToken.isEmpty()) makeChannel(clientToken);
        if (!sessionToken.isEmpty()) signIn(sessionToken);
        m_channel->ensureSession(QStringLiteral("conv-bad"));
        // QTRY is used because the refusal arrives from the service asynchronously.
        QTRY_VERIFY(!m_auth->signedIn());
        QCOMPARE(m_ready->count(), 0);
        QVERIFY(!m_channel->isKicked());
        QCOMPARE(m_status->last().at(0).toString(), QStringLiteral("error"));
    }

    // Frames sent before "ready" reach the service after it, in order, exactly once, even when
    // the first socket dies before its "ready".
    void framesQueuedUntilReady_data() {
        QTest::addColumn<bool>("dropFirst");
        QTest::addColumn<bool>("sendAfterDrop");
        QTest::newRow("ready comes late") << false << false;
        QTest::newRow("socket dies, reconnect timer") << true << false;
        QTest::newRow("socket dies, next send reconnects") << true << true;
    }
    // In the drop rows, "ready" is held back far longer than the test runs, so the first socket
    // dies before any "ready".
    void framesQueuedUntilReady() {
        QFETCH(bool, dropFirst);
        QFETCH(bool, sendAfterDrop);
        const QString conv = QStringLiteral("conv-queue");
        QVERIFY(m_service->realtimeDelayReady(dropFirst ? 600000 : 300));
        m_channel->ensureSession(conv);
        // Frame 1 names no target and goes to the conversation ensureSession just made active.
        // Frame 2 names it explicitly.
        m_channel->send(frame(QStringLiteral("chat"), 1));
        m_channel->send(frame(QStringLiteral("chat"), 2), conv);
        QVERIFY(QTest::qWaitFor([&] { return serverSeesOpen(conv); }, 10000));
        // Frame 3 is sent once the service sees the socket open but before "ready", so it must
        // still wait in the queue.
        m_channel->send(frame(QStringLiteral("chat"), 3));
        QStringList expected{"1", "2", "3"};
        if (dropFirst) {
            QVERIFY(m_service->realtimeDrop());
            // The drop schedules one reconnect, and the dead socket no longer counts as live.
            QTRY_COMPARE(m_reconnects->count(), 1);
            QVERIFY(!m_channel->hasLiveConnection(conv));
            // The "ready" delay is lifted before the retry, so the second socket becomes ready at
            // once.
            QVERIFY(m_service->realtimeDelayReady(0));
            if (sendAfterDrop) {
                // A send while no socket is live opens one at once instead of waiting for the 1000
                // ms timer.
                m_channel->send(frame(QStringLiteral("chat"), 4));
                expected << "4";
            } else {
                // Exactly the first back-off delay fires the reconnect timer.
                m_clock->advance(1000);
            }
        }
        QTRY_COMPARE(m_ready->count(), 1);
        // No entry carries "!", so every frame reached the service after "ready", each once, with
        // the queue surviving the dead socket.
        QTRY_COMPARE(arrivals(conv), expected);
        // Sent after "ready": straight out, behind the queued ones.
        m_channel->send(frame(QStringLiteral("chat"), 9));
        expected << "9";
        QTRY_COMPARE(arrivals(conv), expected);
        // Two service connections when the first socket died, one otherwise.
        QCOMPARE(serverConnections(conv).size(), dropFirst ? 2 : 1);
    }

    // A socket that never becomes ready (no "ready" within 15 s, or one without a session id) is
    // a failed connection: torn down, reconnected with back-off, its frames kept for the next
    // socket. Meanwhile the status says "connecting", even while another conversation is ready.
    void noUsableReadyIsAFailedConnection_data() {
        QTest::addColumn<bool>("readyWithoutSession");
        QTest::newRow("ready never comes") << false;
        QTest::newRow("ready without sessionId") << true;
    }
    void noUsableReadyIsAFailedConnection() {
        QFETCH(bool, readyWithoutSession);
        // Another conversation is ready first, so the check shows the status staying "connecting"
        // while any connection is pending.
        QVERIFY(!openReady(QStringLiteral("conv-other")).isEmpty());
        const QString conv = QStringLiteral("conv-unready");
        if (readyWithoutSession)
            QVERIFY(!m_service->call("POST", "/control/realtime/ready-without-session",
                                     QJsonObject{{"on", true}}).isEmpty());
        else
            QVERIFY(m_service->realtimeDelayReady(600000));
        // Sent before ensureSession with an explicit target, the frame is held for a conversation
        // not yet opened.
        m_channel->send(frame(QStringLiteral("chat"), 1), conv);
        m_channel->ensureSession(conv);
        QCOMPARE(m_channel->status(), QStringLiteral("connecting"));
        if (!readyWithoutSession) {
            QVERIFY(QTest::qWaitFor([&] { return serverSeesOpen(conv); }, 10000));
            QCOMPARE(m_channel->status(), QStringLiteral("connecting"));
            // One millisecond short of the ready timeout nothing happens, and the last millisecond
            // tears the socket down. The session-less row needs no clock, since its "ready" fails
            // on arrival.
            m_clock->advance(RealtimeChannel::kReadyTimeoutMs - 1);
            QCOMPARE(m_reconnects->count(), 0);
            m_clock->advance(1);
        }
        QTRY_COMPARE(m_reconnects->count(), 1);
        QCOMPARE(m_reconnects->last().at(1).toInt(), 1000);
        QCOMPARE(m_channel->status(), QStringLiteral("connecting"));
        // After the reset, the retried socket is expected to become ready. The count of 2 includes
        // conv-other's earlier "ready".
        QVERIFY(m_service->realtimeReset());
        m_clock->advance(1000);
        QTRY_COMPARE(m_ready->count(), 2);
        // Frame 1 arrives exactly once, on the new socket, after its "ready".
        QTRY_COMPARE(arrivals(conv), QStringList{"1"});
        QTRY_COMPARE(m_channel->status(), QStringLiteral("connected"));
    }

    // 25 s without an answer to the ping plus the 10 s watchdog tear the connection down; the
    // active conversation then comes back after 1, 2, 4, 8, 15, 15 s while the service refuses.
    void silenceTearsDownAndBacksOff() {
        const QString conv = openReady(QStringLiteral("conv-silent"));
        QVERIFY(!conv.isEmpty());
        // The service now ignores pings and refuses new sockets, so every reconnect below fails.
        QVERIFY(m_service->realtimeIgnorePings(true));
        QVERIFY(m_service->realtimeRefuse(true));

        // One interval sends the first ping, which goes unanswered.
        m_clock->advance(RealtimeChannel::kPingIntervalMs);
        QTRY_COMPARE(pings(conv), 1);
        m_clock->advance(RealtimeChannel::kPongTimeoutMs - 1);
        QVERIFY(m_channel->hasLiveConnection(conv));
        QCOMPARE(m_reconnects->count(), 0);
        m_clock->advance(1);
        QCOMPARE(m_reconnects->count(), 1);
        QVERIFY(!m_channel->hasLiveConnection(conv));
        QVERIFY(!m_channel->isConnected());

        const QList<int> expected{1000, 2000, 4000, 8000, 15000, 15000};
        for (int i = 0; i < expected.size(); ++i) {
            // The reconnectScheduled arguments are the conversation, the delay in ms and the
            // attempt number starting at 1.
            const QList<QVariant> scheduled = m_reconnects->at(i);
            QCOMPARE(scheduled.at(0).toString(), conv);
            QCOMPARE(scheduled.at(1).toInt(), expected.at(i));
            QCOMPARE(scheduled.at(2).toInt(), i + 1);
            // The sixth scheduled attempt is not run here; the service is restored first.
            if (i + 1 == expected.size()) break;
            // Checks both sides of each deadline: still down at delay − 1 ms, and a live socket
            // exactly at the delay.
            m_clock->advance(expected.at(i) - 1);
            QVERIFY2(!m_channel->hasLiveConnection(conv), "reconnected too early");
            m_clock->advance(1);
            QVERIFY2(m_channel->hasLiveConnection(conv), "no reconnect at the deadline");
            // The refused socket fails, scheduling the next attempt with the next reconnectDelay
            // value.
            QTRY_COMPARE(m_reconnects->count(), i + 2);  // the refused attempt failed
        }

        // The service comes back: "ready" resets the attempt count.
        QVERIFY(m_service->realtimeRefuse(false));
        QVERIFY(m_service->realtimeIgnorePings(false));
        // 15000 is the delay scheduled by the sixth reconnect, so this runs that attempt against
        // the restored service.
        m_clock->advance(15000);
        QTRY_COMPARE(m_ready->count(), 2);
        QVERIFY(m_service->realtimeDrop());
        // A new drop after the successful "ready" schedules 1000 ms again, proving the attempt
        // counter was reset.
        QTRY_COMPARE(m_reconnects->count(), 7);
        QCOMPARE(m_reconnects->last().at(1).toInt(), 1000);
    }

    void pongKeepsTheConnection() {
        const QString conv = openReady(QStringLiteral("conv-alive"));
        QVERIFY(!conv.isEmpty());
        // The channel reads the socket before this spy does: once the spy has the pong, so has
        // the channel.
        QSignalSpy inbound(m_channel->rawSocket(conv), &QWebSocket::textMessageReceived);
        // Each round's ping gets a pong, seen as one more inbound text message. A full pong
        // timeout afterwards passes with no teardown, and the socket is never replaced.
        for (int round = 1; round <= 3; ++round) {
            m_clock->advance(RealtimeChannel::kPingIntervalMs);
            QTRY_COMPARE(inbound.count(), round);
        }
        m_clock->advance(RealtimeChannel::kPongTimeoutMs);
        QCOMPARE(pings(conv), 3);
        QVERIFY(m_channel->hasLiveConnection(conv));
        QCOMPARE(m_reconnects->count(), 0);
        QCOMPARE(serverConnections(conv).size(), 1);
    }

    // The close of a socket that was already replaced leaves the new one alone.
    void lateCloseOfReplacedSocket() {
        const QString sessionId = openReady(QStringLiteral("conv-late"));
        const QString conv = sessionId;
        QVERIFY(!sessionId.isEmpty());
        // The QPointer becomes null when the old socket object is deleted, which shows its close
        // was handled.
        QPointer<QWebSocket> old = m_channel->rawSocket(conv);
        QVERIFY(old);
        // The delayed "ready" keeps the new socket unready while the old socket's close comes in.
        QVERIFY(m_service->realtimeDelayReady(400));
        // forceReconnect replaces the socket at once, so a live connection exists immediately.
        m_channel->forceReconnect(conv);
        QVERIFY(m_channel->hasLiveConnection(conv));
        QTRY_VERIFY(old.isNull());  // its close came in and was dealt with
        QVERIFY(m_channel->hasLiveConnection(conv));
        QCOMPARE(m_ready->count(), 1);
        QTRY_COMPARE(m_ready->count(), 2);
        // No reconnect is scheduled: the old socket's close was not taken as a failure of its
        // replacement.
        QCOMPARE(m_reconnects->count(), 0);
        QCOMPARE(m_ready->last().at(1).toString(), sessionId);
        QVERIFY(!m_ready->last().at(2).toBool());                // isNew false: the same session
        m_clock->advance(RealtimeChannel::kPingIntervalMs - 1);  // status polls, no ping yet
        QCOMPARE(m_reconnects->count(), 0);
        QVERIFY(m_channel->isConnected());
        QCOMPARE(m_status->last().at(0).toString(), QStringLiteral("connected"));
    }

    // disconnectConversation is a deliberate close, so even 60 s later no back-off has been
    // scheduled.
    void closedByUserStaysClosed() {
        const QString conv = openReady(QStringLiteral("conv-closed"));
        QVERIFY(!conv.isEmpty());
        m_channel->disconnectConversation(conv);
        QVERIFY(!m_channel->hasLiveConnection(conv));
        QTRY_VERIFY(!serverSeesOpen(conv));
        m_clock->advance(60000);
        QCOMPARE(m_reconnects->count(), 0);
        QVERIFY(!m_channel->hasLiveConnection(conv));
        QVERIFY(!m_channel->isConnected());
    }

    void signOutAndTakeover_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kicked");
        QTest::newRow("close 4001") << "4001" << false;
        QTest::newRow("close 4002") << "4002" << true;
        QTest::newRow("kicked frame") << "kicked" << true;
    }
    // Rows "4002" and "kicked" set the kicked flag and the kicked reason. Row "4001" signs out
    // without either, but emits sessionRefused.
    void signOutAndTakeover() {
        QFETCH(QString, how);
        QFETCH(bool, kicked);
        const QString sessionId = openReady(QStringLiteral("conv-kick"));
        const QString conv = sessionId;
        QVERIFY(!sessionId.isEmpty());
        QSignalSpy refused(m_channel.get(), &RealtimeChannel::sessionRefused);
        if (how == u"kicked")
            QVERIFY(m_service->realtimeSend(frame(QStringLiteral("kicked")), sessionId));
        else
            QVERIFY(m_service->realtimeClose(how.toInt(), sessionId));
        QTRY_VERIFY(!m_auth->signedIn());
        QCOMPARE(m_channel->isKicked(), kicked);
        QCOMPARE(m_auth->kickedReason(),
                 kicked ? QString::fromUtf8(RealtimeChannel::kKickedReason) : QString());
        QCOMPARE(m_status->last().at(0).toString(), QStringLiteral("error"));
        // A refused session tells the user why they are back at the sign-in page.
        QCOMPARE(refused.count(), how == u"4001" ? 1 : 0);
        QVERIFY(!m_channel->hasLiveConnection(conv));
        // After sign-out, 60 s pass without any reconnect being scheduled.
        m_clock->advance(60000);
        QCOMPARE(m_reconnects->count(), 0);

        if (kicked) {
            // The flag alone blocks connecting, even with a user at hand…
            {
                // With the auth store's signals blocked, the channel does not hear of this
                // sign-in, so only its kicked flag stands between a valid user and a connection.
                const QSignalBlocker quiet(m_auth.get());
                signIn(token());
            }
            m_channel->ensureSession(conv);
            QVERIFY(!m_channel->hasLiveConnection(conv));
            // A send with no target goes to the active conversation and also opens nothing. The
            // frame is dropped, not queued.
            m_channel->send(frame(QStringLiteral("chat"), 1));
            QVERIFY(!m_channel->hasLiveConnection(conv));
        }
        // …until the next sign-in.
        signIn(token());
        QVERIFY(!m_channel->isKicked());
        QVERIFY(!openReady(conv).isEmpty());
        QVERIFY(!arrivals(conv).contains(u"1"));  // the frame sent while kicked was dropped
    }

    // The resume signal carries what "ready" said: isNew false after a reconnect, turnActive,
    // and todos absent, null or a list.
    void resumeSignal_data() {
        QTest::addColumn<bool>("turnActive");
        QTest::addColumn<int>("todos");  // 0 absent, 1 null, 2 list
        for (bool active : {true, false}) {
            const char* a = active ? "turn active" : "turn over";
            QTest::addRow("%s, todos absent", a) << active << 0;
            QTest::addRow("%s, todos null", a) << active << 1;
            QTest::addRow("%s, todos list", a) << active << 2;
        }
    }
    void resumeSignal() {
        QFETCH(bool, turnActive);
        QFETCH(int, todos);
        const QString sessionId = openReady(QStringLiteral("conv-resume"));
        const QString conv = sessionId;
        QVERIFY(!sessionId.isEmpty());
        const QJsonArray list{QJsonObject{{"content", "读取文件"}, {"status", "in_progress"}}};
        std::optional<QJsonValue> todosValue = QJsonValue(QJsonValue::Undefined);
        if (todos == 1) todosValue = QJsonValue(QJsonValue::Null);
        if (todos == 2) todosValue = list;
        QVERIFY(m_service->realtimeSetTurnActive(sessionId, turnActive, todosValue));
        // Only this session is dropped, and it reconnects after the first 1000 ms delay.
        QVERIFY(m_service->realtimeDrop(sessionId));
        QTRY_COMPARE(m_reconnects->count(), 1);
        m_clock->advance(1000);
        QTRY_COMPARE(m_ready->count(), 2);

        const QList<QVariant> ready = m_ready->last();
        QCOMPARE(ready.at(0).toString(), conv);
        QCOMPARE(ready.at(1).toString(), sessionId);
        QCOMPARE(ready.at(2).toBool(), false);
        QCOMPARE(ready.at(3).toBool(), turnActive);
        const QJsonObject readyFrame = ready.at(4).toJsonObject();
        QCOMPARE(readyFrame.contains(u"todos"), todos != 0);
        if (todos == 1) QVERIFY(readyFrame.value(u"todos").isNull());
        if (todos == 2) QCOMPARE(readyFrame.value(u"todos").toArray(), list);
    }

    // The slot renaming the connection on "ready" (the fixture's, as the chat module's): the
    // queue still goes out, and the record, the active id and the heartbeat follow the new key.
    void renameOnReady() {
        QSignalSpy renamed(m_channel.get(), &RealtimeChannel::connectionRenamed);
        const QString local = QStringLiteral("local-1");
        // Before "ready" the connection is keyed by the local id. The untargeted send goes to it
        // and is queued.
        m_channel->ensureSession(local);
        m_channel->send(frame(QStringLiteral("chat"), 1));
        QTRY_COMPARE(m_ready->count(), 1);
        const QString sessionId = m_ready->last().at(1).toString();
        QCOMPARE(renamed.count(), 1);
        // connectionRenamed carries the old key, then the new one.
        QCOMPARE(renamed.first().at(0).toString(), local);
        QCOMPARE(renamed.first().at(1).toString(), sessionId);
        QCOMPARE(m_channel->activeConversationId(), sessionId);
        QVERIFY(m_channel->hasLiveConnection(sessionId));
        QVERIFY(!m_channel->hasLiveConnection(local));
        QCOMPARE(m_channel->sessionId(sessionId), sessionId);
        QTRY_COMPARE(arrivals(sessionId), QStringList{"1"});

        m_channel->send(frame(QStringLiteral("chat"), 2));
        QTRY_COMPARE(arrivals(sessionId), (QStringList{"1", "2"}));
        QVERIFY(m_service->realtimeSend(frame(QStringLiteral("agent_end")), sessionId));
        QTRY_COMPARE(m_frames->count(), 1);
        // frameReceived's argument 1 is the conversation key, now the session id.
        QCOMPARE(m_frames->first().at(1).toString(), sessionId);

        m_clock->advance(RealtimeChannel::kPingIntervalMs);
        // The heartbeat moved with the key: the ping is recorded under the session id.
        QTRY_COMPARE(pings(sessionId), 1);

        // A drop now reconnects under the new key, with the service id as the session.
        QVERIFY(m_service->realtimeDrop(sessionId));
        QTRY_COMPARE(m_reconnects->count(), 1);
        QCOMPARE(m_reconnects->first().at(0).toString(), sessionId);
        m_clock->advance(1000);
        QTRY_COMPARE(m_ready->count(), 2);
        QCOMPARE(m_ready->last().at(0).toString(), sessionId);
        QVERIFY(!m_ready->last().at(2).toBool());
    }

    // A conversation that is not the active one reconnects only while its turn runs.
    void turnActiveConversationReconnects() {
        QSet<QString> running;
        // Reports a conversation's turn as running only while its id is in the set. It is
        // consulted when a non-active connection drops.
        m_channel->setTurnActiveProvider(
            [&running](const QString& id) { return running.contains(id); });
        const QString busy = openReady(QStringLiteral("conv-busy"));
        const QString idle = openReady(QStringLiteral("conv-idle"));
        const QString busySession = busy;
        const QString idleSession = idle;
        QVERIFY(!busySession.isEmpty() && !idleSession.isEmpty());
        // Opening a third conversation makes it active, so busy and idle are both non-active.
        m_channel->ensureSession(QStringLiteral("conv-active"));  // neither is active now
        QTRY_COMPARE(m_ready->count(), 3);
        running.insert(busy);
        QVERIFY(m_service->realtimeDrop(busySession));
        QVERIFY(m_service->realtimeDrop(idleSession));
        // Only one reconnect is scheduled, for busy. Idle loses its connection and is never
        // retried.
        QTRY_COMPARE(m_reconnects->count(), 1);
        QTRY_VERIFY(!m_channel->hasLiveConnection(idle));
        QCOMPARE(m_reconnects->first().at(0).toString(), busy);
        m_clock->advance(1000);
        QTRY_COMPARE(m_ready->count(), 4);
        QCOMPARE(m_ready->last().at(0).toString(), busy);
        QVERIFY(!m_channel->hasLiveConnection(idle));
    }

    void statusPollEmitsOnlyChanges() {
        // The first poll emits "disconnected" once. Four more polls with no change emit nothing.
        m_clock->advance(RealtimeChannel::kStatusPollMs);
        QCOMPARE(m_status->count(), 1);
        QCOMPARE(m_status->last().at(0).toString(), QStringLiteral("disconnected"));
        m_clock->advance(4 * RealtimeChannel::kStatusPollMs);
        QCOMPARE(m_status->count(), 1);

        QVERIFY(!openReady(QStringLiteral("conv-poll")).isEmpty());
        m_clock->advance(4 * RealtimeChannel::kStatusPollMs);
        QStringList seen;
        for (const QList<QVariant>& s : std::as_const(*m_status)) seen << s.at(0).toString();
        // Opening adds "connecting" and "connected". The later polls add nothing, since the status
        // did not change.
        QCOMPARE(seen, (QStringList{"disconnected", "connecting", "connected"}));
        QCOMPARE(m_channel->status(), QStringLiteral("connected"));
    }

    void offlineThenOnlineStartsAfresh() {
        const QString conv = openReady(QStringLiteral("conv-net"));
        QVERIFY(!conv.isEmpty());
        m_network->setOnline(false);
        // Going offline reports "disconnected" at once, without waiting for a poll.
        QCOMPARE(m_status->last().at(0).toString(), QStringLiteral("disconnected"));

        QVERIFY(m_service->realtimeRefuse(true));
        QVERIFY(m_service->realtimeDrop());
        // The back-off keeps advancing while offline: the 1000 ms step leads to a 2000 ms one.
        QTRY_COMPARE(m_reconnects->count(), 1);
        m_clock->advance(1000);
        QTRY_COMPARE(m_reconnects->count(), 2);
        QCOMPARE(m_reconnects->last().at(1).toInt(), 2000);

        // Back online (the service still refusing): the pending reconnect runs at once, and its
        // failure starts the back-off from the beginning.
        m_network->setOnline(true);
        // Coming online runs the pending reconnect synchronously, so a live socket exists before
        // any wait.
        QVERIFY(m_channel->hasLiveConnection(conv));
        QTRY_COMPARE(m_reconnects->count(), 3);
        QCOMPARE(m_reconnects->last().at(1).toInt(), 1000);
        QCOMPARE(m_reconnects->last().at(2).toInt(), 1);
        QVERIFY(m_service->realtimeRefuse(false));
        m_clock->advance(1000);
        QTRY_COMPARE(m_ready->count(), 2);
    }

    // Frames that cannot be read are logged and dropped; the channel goes on. A broken file
    // delivery tells the user.
    void unreadableFrames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("broadcast");
        QTest::newRow("not JSON") << "hello {" << false;
        QTest::newRow("JSON array") << "[1,2]" << false;
        QTest::newRow("no type") << "{\"delta\":\"x\"}" << false;
        QTest::newRow("type not text") << "{\"type\":5}" << false;
        QTest::newRow("cut file delivery")
            << "{\"type\":\"file_download\",\"filename\":\"a.png\",\"content\":\"iVBORw0KGgo"
            << true;
    }
    void unreadableFrames() {
        QFETCH(QString, text);
        QFETCH(bool, broadcast);
        QSignalSpy broadcasts(m_channel.get(), &RealtimeChannel::broadcast);
        const QString sessionId = openReady(QStringLiteral("conv-bad-frames"));
        const QString conv = sessionId;
        QVERIFY(!sessionId.isEmpty());
        // The log size is taken before the bad frame, so only lines logged after it are searched.
        const int logged = int(g_log.size());
        QVERIFY(m_service->realtimeSendRawText(text, sessionId));
        // "agent_end" follows as a marker. Its being the first and only frameReceived proves the
        // bad frame was dropped and reading went on.
        QVERIFY(m_service->realtimeSend(frame(QStringLiteral("agent_end")), sessionId));
        QTRY_COMPARE(m_frames->count(), 1);
        QCOMPARE(m_frames->first().at(0).toJsonObject().value(u"type").toString(),
                 QStringLiteral("agent_end"));
        // Exactly one parse-failure line is logged per bad frame.
        QVERIFY(g_log.mid(logged).filter(QStringLiteral("WS 消息解析失败")).size() == 1);
        QCOMPARE(broadcasts.count(), broadcast ? 1 : 0);
        if (broadcast) {
            // The broken file delivery is reported through broadcast with code 505 and the
            // channel's receive-failed text.
            QCOMPARE(broadcasts.first().at(0).toInt(), 505);
            QCOMPARE(broadcasts.first().at(1).toString(),
                     QString::fromUtf8(RealtimeChannel::kFileReceiveFailed));
        }
        QVERIFY(m_channel->hasLiveConnection(conv));
    }

    void signOutClosesEverything() {
        const QString a = openReady(QStringLiteral("conv-a"));
        const QString b = openReady(QStringLiteral("conv-b"));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        // Logout closes every connection at once, on the client and at the service. Sixty seconds
        // later nothing has been rescheduled and no raw socket remains.
        m_auth->logout();
        QVERIFY(!m_channel->isConnected());
        QVERIFY(!m_channel->hasLiveConnection(a));
        QVERIFY(!m_channel->hasLiveConnection(b));
        QTRY_VERIFY(!serverSeesOpen(a) && !serverSeesOpen(b));
        m_clock->advance(60000);
        QCOMPARE(m_reconnects->count(), 0);
        QCOMPARE(m_channel->rawSocket(), nullptr);
    }

    // Runs last: no log line of any case above carried the query or a token.
    void logsCarryNoSecrets() {
        // A non-empty log keeps the check from passing vacuously. It relies on QtTest running
        // slots in declaration order, so this case comes after all the others.
        QVERIFY(!g_log.isEmpty());
        for (const QString& line : std::as_const(g_log)) {
            // Each line is searched for the build's client token, the session token and the query
            // key "userId=". An offending line is printed as the failure message.
            QVERIFY2(!line.contains(QStringLiteral(LUMOVA_REALTIME_CLIENT_TOKEN)),
                     qPrintable(line));
            QVERIFY2(!line.contains(token()), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("userId=")), qPrintable(line));
        }
    }

    void cleanupTestCase() {
        // The earlier handler is restored before the service is stopped; the lines already in
        // g_log are kept.
        qInstallMessageHandler(g_previousHandler);
        m_service.reset();
    }
};

// No window is needed, but the event loop still drives the sockets, the spies and the QTRY waits.
QTEST_GUILESS_MAIN(TestRealtimeChannel)
#include "tst_realtimechannel.moc"

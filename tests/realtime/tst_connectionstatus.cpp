// The top bar's connection state: the indicator rule, the store's start value and its mirror of
// the channel's status (without a service: an unusable endpoint is the channel's "error").
#include "FakeClock.h"
#include "FakeNetworkStatus.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/ConnectionStatusStore.h"
#include "core/KeyValueStore.h"
#include "core/RealtimeChannel.h"
#include "core/SecretStore.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace lumova;
using lumova::test::FakeClock;
using lumova::test::FakeNetworkStatus;

// Covers the store without a running service. Where a channel is needed, its endpoint cannot make
// a socket, so every attempt ends in "error".
class TestConnectionStatus : public QObject {
    Q_OBJECT

private slots:
    // Table of the pure mapping. Offline yields "disconnected" whatever the channel says. Online,
    // a channel "disconnected" is shown as "connected", and the other statuses map one to one.
    // Each state has one label.
    void indicatorRule_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("label");
        QTest::newRow("offline beats everything") << false << "connected"
                                                  << "disconnected"
                                                  << "网络已断开";
        QTest::newRow("offline with error") << false << "error"
                                            << "disconnected"
                                            << "网络已断开";
        QTest::newRow("error") << true << "error"
                               << "error"
                               << "连接失败";
        QTest::newRow("connecting") << true << "connecting"
                                    << "connecting"
                                    << "连接中…";
        QTest::newRow("disconnected shows connected") << true << "disconnected"
                                                      << "connected"
                                                      << "已连接";
        QTest::newRow("connected") << true << "connected"
                                   << "connected"
                                   << "已连接";
    }
    // Both helpers are static, so the rule is checked with no store instance. labelFor takes the
    // derived indicator state, not the raw channel status.
    void indicatorRule() {
        QFETCH(bool, online);
        QFETCH(QString, status);
        QFETCH(QString, state);
        QFETCH(QString, label);
        QCOMPARE(ConnectionStatusStore::indicatorStateFor(online, status), state);
        QCOMPARE(ConnectionStatusStore::labelFor(state), label);
    }

    // With a null channel, the store's start value comes from the network alone. Offline gives
    // "disconnected"; online gives "connected" with a null error and no reconnect offered.
    void startsFromTheNetwork() {
        FakeNetworkStatus offline(false);
        ConnectionStatusStore down(&offline, nullptr);
        QCOMPARE(down.status(), QStringLiteral("disconnected"));
        QCOMPARE(down.indicatorState(), QStringLiteral("disconnected"));
        FakeNetworkStatus online(true);
        ConnectionStatusStore up(&online, nullptr);
        QCOMPARE(up.status(), QStringLiteral("connected"));
        QVERIFY(up.error().isNull());
        QVERIFY(!up.canReconnect());
    }

    void mirrorsTheChannel() {
        FakeClock clock;
        KeyValueStore kv{QString()};
        MemorySecretStore secrets;
        AuthStore auth(AuthStorage(&kv, QString()), &secrets, &clock);
        // Signing in gives the channel a user, so ensureSession actually tries the socket. Signed
        // out, sendWithoutTargetOrUserIsDropped shows no socket is made.
        auth.setLogin(QStringLiteral("t"), QJsonObject{{"id", "u1"}}, {});
        FakeNetworkStatus network(true);
        // Not a websocket URL: the socket cannot be made, the status is "error".
        RealtimeChannel channel(RealtimeConfig{QUrl(QStringLiteral("https://example.invalid/ws")),
                                               QStringLiteral("lmv-desktop-2026x"),
                                               {}},
                                &auth, &kv, &clock, &network);
        ConnectionStatusStore store(&network, &channel);
        // Exactly one indicatorChanged emission is expected for the move into "error".
        QSignalSpy indicator(&store, &ConnectionStatusStore::indicatorChanged);

        // The failure is synchronous: status, error text and label are already set when
        // ensureSession returns, with no event-loop wait.
        channel.ensureSession(QStringLiteral("c1"));
        QCOMPARE(store.status(), QStringLiteral("error"));
        QCOMPARE(store.error(), QStringLiteral("Connection failed"));
        QCOMPARE(store.label(), QStringLiteral("连接失败"));
        QVERIFY(store.canReconnect());
        QCOMPARE(indicator.count(), 1);

        // Going offline masks the error as "disconnected" and withdraws the reconnect offer, so
        // "重连" cannot be pressed without a network.
        network.setOnline(false);
        QCOMPARE(store.indicatorState(), QStringLiteral("disconnected"));
        QCOMPARE(store.label(), QStringLiteral("网络已断开"));
        QVERIFY(!store.canReconnect());

        network.setOnline(true);  // nothing to reconnect: the idle status
        QCOMPARE(store.status(), QStringLiteral("connected"));
        // The provider names "c1", so forceReconnect has a conversation to retry, and it fails
        // exactly as the first attempt did.
        channel.setCurrentConversationProvider([] { return QStringLiteral("c1"); });
        store.forceReconnect();  // "重连": the current conversation fails the same way
        QCOMPARE(store.status(), QStringLiteral("error"));
        clock.advance(RealtimeChannel::kStatusPollMs);  // nothing is connecting: "disconnected"
        QCOMPARE(store.status(), QStringLiteral("disconnected"));
        // The cleared error is null, not merely empty. Online with status "disconnected", the rule
        // shows "已连接".
        QVERIFY(store.error().isNull());
        QCOMPARE(store.label(), QStringLiteral("已连接"));
    }

    // Two drops: a send with no target and no active conversation, then a send that names "c1"
    // while the user is signed out.
    void sendWithoutTargetOrUserIsDropped() {
        FakeClock clock;
        KeyValueStore kv{QString()};
        MemorySecretStore secrets;
        AuthStore auth(AuthStorage(&kv, QString()), &secrets, &clock);
        FakeNetworkStatus network(true);
        RealtimeChannel channel(RealtimeConfig{QUrl(QStringLiteral("ws://127.0.0.1:9/ws")),
                                               QStringLiteral("lmv-desktop-2026x"),
                                               {}},
                                &auth, &kv, &clock, &network);
        // ignoreMessage both silences the expected warning and fails the test if that exact text
        // is not logged.
        QTest::ignoreMessage(QtWarningMsg, "[WS] Send failed: no conversation id");
        channel.send(QJsonObject{{"type", "chat"}});
        // Signed out: no socket, and the frame is not kept for later.
        QTest::ignoreMessage(QtWarningMsg, "[WS] Send failed: no connection for c1");
        channel.send(QJsonObject{{"type", "chat"}}, QStringLiteral("c1"));
        QVERIFY(!channel.hasLiveConnection(QStringLiteral("c1")));
        // The dropped send still makes "c1" the active conversation.
        QCOMPARE(channel.activeConversationId(), QStringLiteral("c1"));
    }
};

// No window is needed here, but the event loop still drives the channel's signals.
QTEST_GUILESS_MAIN(TestConnectionStatus)
#include "tst_connectionstatus.moc"

// Messages reach the service exactly once and replies land under them, through the real composer,
// store, realtime channel and frame dispatcher against lumova-service: sending into a listed
// conversation whose socket is not ready yet (the "ready" describes the service before the
// message), a second message queued behind the running reply, a message written into a socket
// that dies before the service read it, and a chaos run of real turns under random faults
// (LUMOVA_CHAOS_FAULTS of them, 200 by default; `make chaos` runs 1,000).
#include "ClientFixture.h"
#include "FakeNetworkStatus.h"
#include "ServiceProcess.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/ChannelWiring.h"
#include "chat/turn/ChatController.h"
#include "chat/turn/FrameDispatcher.h"
#include "chat/turn/UIStore.h"
#include "core/BuildConfig.h"
#include "core/RealtimeChannel.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace lumova;
using lumova::test::FakeNetworkStatus;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;

namespace {

// The whole client side of a conversation, wired as the application wires it.
struct Client : ServiceClientBase {
    FakeNetworkStatus networkStatus{true};
    std::unique_ptr<ConversationStore> store;
    std::unique_ptr<RealtimeChannel> channel;
    std::unique_ptr<ChannelWiring> wiring;
    std::unique_ptr<FrameDispatcher> dispatcher;
    std::unique_ptr<UIStore> ui;
    std::unique_ptr<ChatController> chat;

    Client(ServiceProcess& service, const QJsonObject& login) {
        connectTo(service.baseUrl(), service.realtimeUrl());
        signIn(login);
        auth.selectWorkspace(auth.workspaces().first().toObject().value("id").toString());
        store = std::make_unique<ConversationStore>(requestThrough(api.get()), &auth, &kv, &clock);
        channel = std::make_unique<RealtimeChannel>(
            RealtimeConfig{service.realtimeUrl(), QStringLiteral(LUMOVA_REALTIME_CLIENT_TOKEN),
                           QStringLiteral("linux")},
            &auth, &kv, &clock, &networkStatus);
        wiring = std::make_unique<ChannelWiring>(channel.get(), store.get(), &auth);
        FrameDispatcher::Services d;
        d.store = store.get();
        d.clock = &clock;
        d.send = [this](const QJsonObject& f, const QString& c) { channel->send(f, c); };
        dispatcher = std::make_unique<FrameDispatcher>(d);
        QObject::connect(channel.get(), &RealtimeChannel::frameReceived, dispatcher.get(),
                         &FrameDispatcher::handleFrame);
        ui = std::make_unique<UIStore>(nullptr);
        ChatController::Services s;
        s.store = store.get();
        s.ui = ui.get();
        s.clock = &clock;
        s.send = [this](const QJsonObject& f, const QString& c) { channel->send(f, c); };
        s.ensureSession = [this](const QString& c) { channel->ensureSession(c); };
        s.upload = uploadThrough(api.get());
        s.workspaceId = [this] { return auth.currentWorkspaceId(); };
        chat = std::make_unique<ChatController>(s);
        chat->setDispatcher(dispatcher.get());
    }

    void type(const QString& text) {
        ui->setInputText(text);
        chat->sendMessage();
    }
    // "role:content" of the conversation's messages from `from` on.
    QStringList tail(const QString& id, int from) const {
        QStringList out;
        const Conversation* c = store->conversation(id);
        for (int i = from; c && i < c->messages.size(); ++i)
            out << c->messages[i].role + u':' + c->messages[i].content;
        return out;
    }
    bool idle(const QString& id) const {
        return !store->streaming().has(id) && ui->messageQueue().isEmpty() && !store->hasActiveTurn(id);
    }
};

}  // namespace

class TestDelivery : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    QJsonObject m_login;

    // "role:content" of the service's stored history of a conversation from `from` on.
    QStringList serviceTail(const QString& id, int from) {
        int status = 0;
        const QJsonObject page = m_service->call(
            "GET", QStringLiteral("/api/conversations/%1/messages?limit=200").arg(id), {}, &status,
            m_login.value("token").toString());
        QStringList out;
        const QJsonArray list = page.value("messages").toArray();
        for (int i = from; i < list.size(); ++i)
            out << list[i].toObject().value("role").toString() + u':' +
                       list[i].toObject().value("content").toString();
        return out;
    }
    int serviceCount(const QString& id) { return int(serviceTail(id, 0).size()); }
    // The newest `n` stored messages of a conversation.
    QStringList serviceLast(const QString& id, int n) {
        const QStringList all = serviceTail(id, 0);
        return all.mid(qMax<qsizetype>(0, all.size() - n));
    }

    // A listed conversation other than the one selected at start, with its history loaded.
    QString pickListed(Client& c, int index) {
        c.store->loadConversations();
        if (!QTest::qWaitFor([&] { return c.store->loaded(); }, 10000)) return {};
        if (c.store->conversations().size() <= index) return {};
        const QString id = c.store->conversations()[index].id;
        c.store->setCurrentConversation(id);
        if (!QTest::qWaitFor([&] { return !c.store->conversation(id)->messages.isEmpty(); }, 10000))
            return {};
        return id;
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY(m_service->start());
        m_login = m_service->signInDemoSession();
        QVERIFY(!m_login.value("token").toString().isEmpty());
    }

    void init() {
        QVERIFY(m_service->realtimeReset());
        QVERIFY(!m_service->call("POST", "/control/agent/reset").isEmpty());
        // Every turn answers "回复：{message}" in a few steps.
        const QJsonArray frames{
            QJsonObject{{"type", "message_update"},
                        {"assistantMessageEvent", QJsonObject{{"type", "text_delta"}, {"delta", "回复："}}}},
            QJsonObject{{"type", "message_update"},
                        {"assistantMessageEvent", QJsonObject{{"type", "text_delta"}, {"delta", "{text}"}}}},
            QJsonObject{{"type", "agent_end"}}};
        QVERIFY(!m_service->call("POST", "/control/agent/script",
                                 QJsonObject{{"frames", frames}, {"repeat", true}}).isEmpty());
    }

    // The first message after picking a listed conversation: its socket opens with the message
    // queued, and the "ready" (no turn running) must not close the new reply, reload the history
    // or let the second message overtake the first.
    void sendIntoListedConversation() {
        Client c(*m_service, m_login);
        const QString id = pickListed(c, 1);
        QVERIFY(!id.isEmpty());
        QVERIFY(!c.channel->hasLiveConnection(id));
        const int before = int(c.store->conversation(id)->messages.size());
        const int storedBefore = serviceCount(id);

        c.type(QStringLiteral("第一条"));
        const QString waiting = c.store->streaming().get(id);
        QVERIFY(waiting.startsWith(QStringLiteral("waiting-")));
        c.type(QStringLiteral("第二条"));
        QCOMPARE(c.ui->messageQueue().size(), 1);

        // When the second message goes out, the first reply has ended in its own bubble.
        std::optional<ChatMessage> firstAtSecondSend;
        QObject::connect(c.channel.get(), &RealtimeChannel::turnFrameWritten,
                         [&](const QJsonObject& f) {
                             if (f.value("content").toString() == QStringLiteral("第二条"))
                                 if (const ChatMessage* m = c.store->message(waiting)) firstAtSecondSend = *m;
                         });
        QVERIFY(QTest::qWaitFor([&] { return serviceCount(id) == storedBefore + 4 && c.idle(id); }, 15000));
        QVERIFY(firstAtSecondSend.has_value());
        QCOMPARE(firstAtSecondSend->content, QStringLiteral("回复：第一条"));
        QVERIFY(!firstAtSecondSend->isStreaming);

        const QStringList expected{"user:第一条", "assistant:回复：第一条", "user:第二条",
                                   "assistant:回复：第二条"};
        QCOMPARE(serviceTail(id, storedBefore), expected);
        QTRY_COMPARE(c.tail(id, before), expected);
    }

    // A message the service never read is sent again after the reconnect, once; one it did read
    // is not sent twice.
    void lostSocketUnderAMessage_data() {
        QTest::addColumn<bool>("serviceReadIt");
        QTest::newRow("written into a dying socket") << false;
        QTest::newRow("socket died after the service read it") << true;
    }
    void lostSocketUnderAMessage() {
        QFETCH(bool, serviceReadIt);
        Client c(*m_service, m_login);
        QSignalSpy reconnects(c.channel.get(), &RealtimeChannel::reconnectScheduled);
        const QString id = pickListed(c, 2);
        QVERIFY(!id.isEmpty());
        c.type(QStringLiteral("先连上"));
        QVERIFY(QTest::qWaitFor([&] { return c.idle(id) && c.store->outbox().size() == 0; }, 15000));
        const int before = int(c.store->conversation(id)->messages.size());
        const int storedBefore = serviceCount(id);

        if (serviceReadIt)
            QVERIFY(!m_service->call("POST", "/control/agent/speed", QJsonObject{{"factor", 20}}).isEmpty());
        else
            QVERIFY(!m_service->call("POST", "/control/realtime/lose-next", QJsonObject{{"count", 1}}).isEmpty());
        c.type(QStringLiteral("第三条"));
        if (serviceReadIt) {
            QVERIFY(QTest::qWaitFor([&] { return serviceCount(id) == storedBefore + 1; }, 10000));
            QVERIFY(m_service->realtimeDrop());
        }
        QTRY_COMPARE(reconnects.count(), 1);
        c.clock.advance(reconnects.last().at(1).toInt());
        QVERIFY(QTest::qWaitFor([&] { return serviceCount(id) >= storedBefore + 2 && c.idle(id); }, 20000));

        const QStringList expected{"user:第三条", "assistant:回复：第三条"};
        QCOMPARE(serviceTail(id, storedBefore), expected);
        QTRY_COMPARE(c.tail(id, before), expected);
        QCOMPARE(c.store->outbox().size(), 0);
        QCOMPARE(m_service->realtimeState().value("lost").toInt(), serviceReadIt ? 0 : 1);
    }

    // Real turns while the service drops sockets without a close frame, ignores pings, delays
    // "ready", closes with 3000/4001/4002, loses a message in a dying socket and cuts history
    // answers. After each turn: the service holds every message once, in order, with its reply,
    // and the client shows exactly what the service holds.
    void chaos() {
        const int faults = qEnvironmentVariableIntValue("LUMOVA_CHAOS_FAULTS") > 0
                               ? qEnvironmentVariableIntValue("LUMOVA_CHAOS_FAULTS")
                               : 200;
        const quint32 seed = qEnvironmentVariableIsSet("LUMOVA_CHAOS_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("LUMOVA_CHAOS_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("chaos: %d faults, seed %u", faults, seed);
        QRandomGenerator rng(seed);
        // A slower turn in several pieces, so that faults can land in its middle.
        QJsonArray frames;
        for (const char* piece : {"回复：", "{text}", "。", "完"})
            frames.append(QJsonObject{{"type", "message_update"},
                                      {"assistantMessageEvent", QJsonObject{{"type", "text_delta"}, {"delta", piece}}}});
        frames.append(QJsonObject{{"type", "agent_end"}});
        QVERIFY(!m_service->call("POST", "/control/agent/script",
                                 QJsonObject{{"frames", frames}, {"repeat", true}}).isEmpty());
        QVERIFY(!m_service->call("POST", "/control/agent/speed", QJsonObject{{"factor", 1}}).isEmpty());

        auto client = std::make_unique<Client>(*m_service, m_login);
        const QString id = pickListed(*client, 3);
        QVERIFY(!id.isEmpty());
        QStringList expected;
        QMap<QString, int> kinds;
        int lost = 0, duplicated = 0, reordered = 0, stuck = 0;
        QElapsedTimer elapsed;
        elapsed.start();

        // Lets the fake clock run (reconnect back-off, heartbeats, retries) while real time
        // passes, until `done` or the deadline.
        auto drive = [&](const std::function<bool()>& done, int ms) {
            QElapsedTimer t;
            t.start();
            while (!done()) {
                if (t.elapsed() > ms) return false;
                QTest::qWait(5);
                client->clock.advance(250);
            }
            return true;
        };
        auto signInAgain = [&] {
            // What the user does after a sign-out: sign in, and open the conversation again.
            client = std::make_unique<Client>(*m_service, m_login);
            client->store->loadConversations();
            drive([&] { return client->store->loaded(); }, 10000);
            client->store->setCurrentConversation(id);
            drive([&] { return !client->store->conversation(id)->messages.isEmpty(); }, 10000);
        };
        const char* names[] = {"drop before send", "drop mid-turn", "lost in a dying socket",
                               "pings ignored", "ready delayed", "history cut", "close 3000",
                               "sign-out 4001/4002 between turns"};

        for (int i = 0; i < faults; ++i) {
            const QString text = QStringLiteral("消息 %1").arg(i);
            const QStringList pair{"user:" + text, "assistant:回复：" + text + "。完"};
            const int kind = int(rng.bounded(8));
            kinds[QString::fromLatin1(names[kind])]++;
            if (kind == 0) m_service->realtimeDrop();
            if (kind == 2) m_service->call("POST", "/control/realtime/lose-next", QJsonObject{{"count", 1}});
            if (kind == 4) {
                m_service->realtimeDelayReady(int(rng.bounded(50, 400)));
                m_service->realtimeDrop();
            }
            if (kind == 5)
                m_service->overrideRoute({{"method", "GET"}, {"path", "/api/conversations/" + id + "/messages"},
                                          {"status", 200}, {"body", QJsonObject{{"messages", QJsonArray{}}}},
                                          {"cutAfter", int(rng.bounded(0, 10))}, {"times", 1}});
            if (kind == 7) {
                m_service->realtimeClose(rng.bounded(2) ? 4001 : 4002);
                drive([&] { return !client->auth.signedIn(); }, 5000);
                signInAgain();
            }
            client->type(text);
            expected << pair;
            if (kind == 1) {
                drive([&] { return serviceLast(id, 1) == QStringList{pair[0]}; }, 5000);
                QTest::qWait(int(rng.bounded(0, 60)));
                m_service->realtimeDrop();
            }
            if (kind == 3) {
                m_service->realtimeIgnorePings(true);
                client->clock.advance(RealtimeChannel::kPingIntervalMs);
                QTest::qWait(20);
                client->clock.advance(RealtimeChannel::kPongTimeoutMs);
                m_service->realtimeIgnorePings(false);
            }
            if (kind == 6) {
                QTest::qWait(int(rng.bounded(0, 60)));
                m_service->realtimeClose(3000);
            }
            const bool settled = drive([&] {
                return serviceLast(id, 2) == pair && client->idle(id) && client->store->outbox().size() == 0 &&
                       m_service->call("GET", "/control/agent/state").value("turns").toArray().isEmpty();
            }, 20000);
            if (!settled) {
                ++stuck;
                qWarning("chaos: turn %d (%s) did not settle", i, names[kind]);
            }
            m_service->realtimeDelayReady(0);
            m_service->call("POST", "/control/realtime/lose-next", QJsonObject{{"count", 0}});

            // The service's newest messages are the last turns, each once and in order.
            const int n = int(qMin<qsizetype>(expected.size(), 6));
            const QStringList last = serviceLast(id, n);
            if (last != expected.mid(expected.size() - n)) {
                const int copies = int(last.count(pair[0]));
                if (copies == 0) ++lost;
                else if (copies > 1) ++duplicated;
                else ++reordered;
                qWarning().noquote() << "chaos: turn" << i << names[kind] << "left" << last;
            }
        }

        // The client ends connected and, after a reload, shows what the service holds.
        drive([&] { return client->channel->status() == QLatin1String("connected"); }, 10000);
        const QString status = client->channel->status();
        bool reloaded = false;
        client->store->loadMessages(id, [&](bool ok) { reloaded = ok; });
        drive([&] { return reloaded; }, 5000);
        const QStringList shown = client->tail(id, 0);
        const int n = int(qMin<qsizetype>(shown.size(), expected.size()));
        const bool clientMatches = n > 0 && shown.mid(shown.size() - n) == serviceLast(id, n) &&
                                   shown.mid(shown.size() - n) == expected.mid(expected.size() - n);
        QStringList kindText;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            kindText << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        qInfo().noquote() << QStringLiteral("chaos: %1 faults in %2 s: %3 lost, %4 duplicated, %5 reordered, "
                                            "%6 unsettled turns; client %7, status %8; seed %9; %10")
                                 .arg(faults).arg(elapsed.elapsed() / 1000.0, 0, 'f', 1).arg(lost).arg(duplicated)
                                 .arg(reordered).arg(stuck).arg(clientMatches ? "matches" : "differs")
                                 .arg(status).arg(seed).arg(kindText.join(", "));
        QCOMPARE(lost, 0);
        QCOMPARE(duplicated, 0);
        QCOMPARE(reordered, 0);
        QCOMPARE(stuck, 0);
        QVERIFY(clientMatches);
        QCOMPARE(status, QStringLiteral("connected"));
    }

    void cleanupTestCase() {
        m_service->call("POST", "/control/agent/reset");
    }
};

QTEST_GUILESS_MAIN(TestDelivery)
#include "tst_delivery.moc"

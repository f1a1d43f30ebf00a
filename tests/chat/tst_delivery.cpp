// Messages reach the service exactly once and replies land under them, through the real composer,
// store, realtime channel and frame dispatcher against lumova-service: sending into a listed
// conversation whose socket is not ready yet (the "ready" describes the service before the
// message), a second message queued behind the running reply, and a message written into a
// socket that dies before the service read it.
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

    void cleanupTestCase() {
        m_service->call("POST", "/control/agent/reset");
    }
};

QTEST_GUILESS_MAIN(TestDelivery)
#include "tst_delivery.moc"

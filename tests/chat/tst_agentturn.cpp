// Whole agent turns from lumova-service's scripted agent through the real realtime channel into
// the conversation store: the default turn (reply, reasoning, tool events, finished task list,
// sub-task, delivered file saved, history reloaded from the service) and a question answered by
// the user.
#include "ClientFixture.h"
#include "FakeNetworkStatus.h"
#include "ServiceProcess.h"
#include "chat/turn/ChannelWiring.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/FrameDispatcher.h"
#include "core/BuildConfig.h"
#include "core/RealtimeChannel.h"

#include <QSignalSpy>
#include <QtTest>

using namespace lumova;
using lumova::test::FakeNetworkStatus;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;

// Test class for whole agent turns. One service process and one demo sign-in are shared by every
// test function. Each test builds its own Client, so the store, the channel and the counters start
// fresh.
class TestAgentTurn : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    // The demo session's sign-in reply, made once in initTestCase and handed to every Client. Its
    // "token" is checked non-empty before any test runs.
    QJsonObject m_login;

    // A signed-in client wired like the app. Frames the channel receives go into the dispatcher,
    // which writes into the store, and the dispatcher's outgoing frames leave through the same
    // channel. The unique_ptr members are destroyed in reverse order (dispatcher, wiring, channel,
    // store), so nothing outlives what it points at.
    struct Client : ServiceClientBase {
        // Reports the network as online from the start. The channel keeps a pointer to it, and it
        // is declared before the channel so it outlives it.
        FakeNetworkStatus networkStatus{true};
        std::unique_ptr<ConversationStore> store;
        std::unique_ptr<RealtimeChannel> channel;
        std::unique_ptr<ChannelWiring> wiring;
        std::unique_ptr<FrameDispatcher> dispatcher;
        // One entry per auto-save request: decoded content, file name and target, in that order.
        // Tests read them as [0], [1] and [2].
        QList<QStringList> saves;
        // Counts turnEnded signals. Tests poll it with qWaitFor instead of using a spy.
        int turnEnded = 0;
        std::optional<ChatMessage> replyAtEnd;  // the streamed reply when the turn ended

        // Connect and sign in first: the workspace list read on the next line is only available
        // from auth after sign-in. The first listed workspace is selected, and the store and
        // channel then take pointers into the base's auth, kv and clock.
        Client(ServiceProcess& service, const QJsonObject& login) {
            connectTo(service.baseUrl(), service.realtimeUrl());
            signIn(login);
            auth.selectWorkspace(auth.workspaces().first().toObject().value("id").toString());
            store = std::make_unique<ConversationStore>(requestThrough(api.get()), &auth, &kv, &clock);
            channel = std::make_unique<RealtimeChannel>(
                RealtimeConfig{service.realtimeUrl(), QStringLiteral(LUMOVA_REALTIME_CLIENT_TOKEN), QStringLiteral("linux")},
                &auth, &kv, &clock, &networkStatus);
            // Created only after both the channel and the store exist, since it takes pointers to
            // both.
            wiring = std::make_unique<ChannelWiring>(channel.get(), store.get(), &auth);
            FrameDispatcher::Services s;
            s.store = store.get();
            s.clock = &clock;
            // Outgoing frames from the dispatcher go through this client's channel. The lambda
            // captures this, so it is valid only while the Client lives.
            s.send = [this](const QJsonObject& f, const QString& c) { channel->send(f, c); };
            // Stands in for saving a delivered file. It records the base64-decoded text and calls
            // done at once with a path under "/saved/", so the dispatcher's completion runs
            // synchronously inside the frame handling.
            s.autoSave = [this](const QString& b64, const QString& name, const QString& target,
                                std::function<void(const QString&)> done) {
                saves.append({QString::fromUtf8(QByteArray::fromBase64(b64.toLatin1())), name, target});
                done(QStringLiteral("/saved/") + name);
            };
            dispatcher = std::make_unique<FrameDispatcher>(s);
            // Without this connection no frame would reach the store and no turn would ever end.
            QObject::connect(channel.get(), &RealtimeChannel::frameReceived, dispatcher.get(),
                             &FrameDispatcher::handleFrame);
            // Snapshots the placeholder when the turn ends. The later history reload replaces
            // "waiting-1" with the service's copy, so replyAtEnd keeps the streamed version for
            // the assertions.
            QObject::connect(dispatcher.get(), &FrameDispatcher::turnEnded, [this] {
                ++turnEnded;
                // "waiting-1" is the fixed id that send() gives the placeholder. If that message
                // is already gone, replyAtEnd stays empty.
                if (const ChatMessage* m = store->message(QStringLiteral("waiting-1"))) replyAtEnd = *m;
            });
        }

        // What the composer does on send: the user message, the waiting placeholder, the turn
        // marked, one "chat" frame.
        QString send(const QString& text) {
            // Each send opens a new local conversation. Its id stays local until the service names
            // the session, which is why callers go through resolveConversationId afterwards.
            const QString conv = store->createConversation();
            const qint64 now = clock.nowMs();
            ChatMessage user;
            user.id = QStringLiteral("user-1");
            user.conversationId = conv;
            user.role = QStringLiteral("user");
            user.content = text;
            user.status = QStringLiteral("sent");
            user.timestamp = now;
            store->addMessage(user);
            ChatMessage waiting = ConversationStore::placeholder(QStringLiteral("waiting-1"), conv, now);
            waiting.status = QStringLiteral("pending");
            store->addMessage(waiting);
            // Registering the placeholder as the streaming message and marking the turn active is
            // what lets incoming frames find the message to write into.
            store->streaming().set(conv, waiting.id);
            store->activeTurns().mark(conv, auth.currentWorkspaceId());
            // The frame carries the local conversation id, before any session name from the
            // service.
            channel->send(QJsonObject{{"type", "chat"}, {"content", text}, {"images", QJsonArray()}}, conv);
            return conv;
        }
    };

private slots:
    // Agent speed 0 is set for the whole run. The stop test raises it through the control endpoint
    // and sets it back afterwards, because the process is shared.
    void initTestCase() {
        m_service = std::make_unique<ServiceProcess>(QStringList{"--agent-speed", "0"});
        QVERIFY(m_service->start());
        m_login = m_service->signInDemoSession();
        QVERIFY(!m_login.value("token").toString().isEmpty());
    }

    void defaultTurnArrivesComplete() {
        Client c(*m_service, m_login);
        const QString local = c.send(QStringLiteral("帮我调研一下智能手表市场"));
        // The turn stops at one question with two options; the answer continues it.
        QVERIFY(QTest::qWaitFor([&] {
            const ChatMessage* m = c.store->message(QStringLiteral("waiting-1"));
            return m && m->waitingForUser;
        }, 15000));
        {
            const ChatMessage* m = c.store->message(QStringLiteral("waiting-1"));
            QCOMPARE(m->pendingQuestion, QStringLiteral("报告需要写到多详细？"));
            QCOMPARE(m->pendingOptions, (QStringList{QStringLiteral("完整报告"), QStringLiteral("只要要点")}));
            QVERIFY(m->isStreaming);
            QCOMPARE(c.turnEnded, 0);
            // Does what the composer does: clear waitingForUser locally, then send "user_answer"
            // with the first option. The resolved id is used because the service may already have
            // renamed the conversation.
            c.store->updateMessage(QStringLiteral("waiting-1"), [](ChatMessage& msg) { msg.waitingForUser = false; });
            c.channel->send(QJsonObject{{"type", "user_answer"}, {"answer", m->pendingOptions.at(0)}},
                            c.store->resolveConversationId(local));
        }
        QVERIFY(QTest::qWaitFor([&] { return c.turnEnded > 0; }, 15000));
        // By turn end the local id resolves to the service's session id. All later lookups use
        // that id.
        const QString id = c.store->resolveConversationId(local);
        QVERIFY(id != local);  // the service named the session
        const Conversation* conv = c.store->conversation(id);
        QVERIFY(conv);

        // The streamed reply, before the history reload replaces it.
        QVERIFY(c.replyAtEnd.has_value());
        // Points into the optional, so it stays valid only while c lives and replyAtEnd is not
        // reassigned.
        const ChatMessage* reply = &*c.replyAtEnd;
        QVERIFY(!reply->isStreaming);
        QCOMPARE(reply->status, QStringLiteral("delivered"));
        // The whole answer, Markdown included: heading, table and a fenced code block.
        QVERIFY(reply->content.startsWith(QStringLiteral("## 调研结果")));
        QVERIFY(reply->content.contains(QStringLiteral("已完成「")));
        QVERIFY(reply->content.contains(QStringLiteral("```python\n")));
        QVERIFY(!reply->thinking.isEmpty());
        QStringList types;
        // Collects the event types. Only their presence is checked, not their order or count.
        for (const QJsonValue& e : reply->events) types << e.toObject().value("type").toString();
        QVERIFY(types.contains("tool_call") && types.contains("tool_result") && types.contains("tool_progress"));
        // The narration before the search became a process step; only the answer is content.
        QVERIFY(reply->events.contains(QJsonObject{{"type", "tool_progress"}, {"content", "我先搜索一下相关资料。"}}));
        QVERIFY(!reply->content.contains(QStringLiteral("我先搜索")));
        // The answer is the question's result among the steps.
        QVERIFY(reply->events.contains(QJsonObject{{"type", "tool_result"}, {"content", "用户选择：完整报告"}}));
        QCOMPARE(reply->files.size(), 1);
        QCOMPARE(reply->files[0].toObject().value("filename").toString(), QStringLiteral("调研报告.md"));

        QVERIFY(conv->todos.has_value());
        for (const QJsonValue& t : *conv->todos)
            QCOMPARE(t.toObject().value("status").toString(), QStringLiteral("completed"));
        QCOMPARE(conv->subtasks->size(), 1);
        QCOMPARE(conv->subtasks->at(0).toObject().value("phase").toString(), QStringLiteral("done"));
        QVERIFY(conv->contextTokens.has_value());
        // The active-turn mark is cleared under the service id once the turn ends.
        QVERIFY(!c.store->activeTurns().has(id));

        // Exactly one auto-save: the delivered report, targeted at "downloads", with its decoded
        // text starting with the report heading.
        QCOMPARE(c.saves.size(), 1);
        QCOMPARE(c.saves[0][1], QStringLiteral("调研报告.md"));
        QCOMPARE(c.saves[0][2], QStringLiteral("downloads"));
        QVERIFY(c.saves[0][0].startsWith(QStringLiteral("# 调研报告")));

        // The history reload brings the service's copy: the user message and the reply.
        QVERIFY(QTest::qWaitFor([&] {
            const Conversation* now = c.store->conversation(id);
            return now && now->messages.size() == 2 && !now->messages[1].id.startsWith("waiting-");
        }, 10000));
        const ChatMessage& stored = c.store->conversation(id)->messages[1];
        QVERIFY(stored.content.startsWith(QStringLiteral("## 调研结果")));
        QCOMPARE(stored.files.size(), 1);
        QVERIFY(!stored.events.isEmpty());
    }

    // Same question flow with another prompt: three options and a 120-second ask timeout. It is
    // answered with the second option, and the final reply must contain that option's text.
    void questionWaitsForTheAnswer() {
        Client c(*m_service, m_login);
        const QString local = c.send(QStringLiteral("有个问题想确认"));
        QVERIFY(QTest::qWaitFor([&] {
            const ChatMessage* m = c.store->message(QStringLiteral("waiting-1"));
            return m && m->waitingForUser;
        }, 15000));
        const ChatMessage* m = c.store->message(QStringLiteral("waiting-1"));
        QCOMPARE(m->pendingQuestion, QStringLiteral("你希望报告做成哪种形式？"));
        QCOMPARE(m->pendingOptions.size(), 3);
        // value_or(0) turns a missing timeout into a failed compare instead of an empty-optional
        // access.
        QCOMPARE(m->pendingAskTimeoutSec.value_or(0), 120.0);
        QCOMPARE(c.turnEnded, 0);

        // The composer's answer: the question closes locally, the stream goes on.
        const QString id = c.store->resolveConversationId(local);
        c.store->updateMessage(QStringLiteral("waiting-1"), [](ChatMessage& msg) { msg.waitingForUser = false; });
        // Sends the second option, under the resolved id.
        c.channel->send(QJsonObject{{"type", "user_answer"}, {"answer", m->pendingOptions.at(1)}}, id);
        QVERIFY(QTest::qWaitFor([&] { return c.turnEnded > 0; }, 15000));
        QVERIFY(c.replyAtEnd && c.replyAtEnd->content.contains(QStringLiteral("详细版（含数据表）")));
    }

    // "error" 504 fails the bubble and pushes the banner; the turn ends for the queue.
    void errorTurnFailsTheBubble() {
        // The fixture's dispatcher is replaced by one that has a broadcast hook and no send hook.
        // Resetting it first destroys the old dispatcher, which drops its connections, before the
        // new one is connected.
        Client c(*m_service, m_login);
        QList<int> codes;
        c.dispatcher.reset();
        FrameDispatcher::Services s;
        s.store = c.store.get();
        s.clock = &c.clock;
        // Collects every code passed to broadcast; the message text is ignored.
        s.broadcast = [&codes](int code, const QString&) { codes.append(code); };
        c.dispatcher = std::make_unique<FrameDispatcher>(s);
        QObject::connect(c.channel.get(), &RealtimeChannel::frameReceived, c.dispatcher.get(),
                         &FrameDispatcher::handleFrame);
        // Only counts turns. In this test replyAtEnd is never filled.
        QObject::connect(c.dispatcher.get(), &FrameDispatcher::turnEnded, [&c] { ++c.turnEnded; });
        // This prompt leads the scripted agent into an error turn. The placeholder ends with
        // status "error" and broadcast receives 504 exactly once.
        c.send(QStringLiteral("这里会出错 error"));
        QVERIFY(QTest::qWaitFor([&] { return c.turnEnded > 0; }, 15000));
        const ChatMessage* m = c.store->message(QStringLiteral("waiting-1"));
        QVERIFY(m);
        QCOMPARE(m->status, QStringLiteral("error"));
        QCOMPARE(m->content, QStringLiteral("模型响应超时，本次任务已自动终止"));
        QCOMPARE(codes, QList<int>{504});
    }

    // Escape mid-turn: "abort" reaches the service, which ends the turn; the book says so.
    void stopTurnAbortsOnTheService() {
        Client c(*m_service, m_login);
        // Raises agent speed to 1 so the turn runs long enough to be stopped mid-way. A non-empty
        // reply counts as success.
        QVERIFY(!m_service->call("POST", "/control/agent/speed", QJsonObject{{"factor", 1}}).isEmpty());
        const QString local = c.send(QStringLiteral("慢慢来"));
        // The first thinking text shows the turn is running before the stop is requested.
        QVERIFY(QTest::qWaitFor([&] {
            const ChatMessage* m = c.store->message(QStringLiteral("waiting-1"));
            return m && !m->thinking.isEmpty();
        }, 15000));
        // stopTurn returns true and appends the stop marker to the placeholder at once, before the
        // service confirms anything.
        QVERIFY(c.dispatcher->stopTurn(c.store->resolveConversationId(local)));
        const ChatMessage* m = c.store->message(QStringLiteral("waiting-1"));
        QVERIFY(m && m->content.endsWith(QStringLiteral("⏹ 已终止任务")));
        // The service's state lists its running turns. An empty list means the abort reached it
        // and the turn ended there.
        QVERIFY(QTest::qWaitFor([&] {
            return m_service->call("GET", "/control/agent/state").value("turns").toArray().isEmpty();
        }, 10000));
        // Sets the shared service back to speed 0 for the tests that follow.
        QVERIFY(!m_service->call("POST", "/control/agent/speed", QJsonObject{{"factor", 0}}).isEmpty());
    }

    // A test can dictate the next turn's frames.
    void scriptedTurn() {
        Client c(*m_service, m_login);
        const QJsonArray frames{
            QJsonObject{{"type", "message_update"},
                        {"assistantMessageEvent", QJsonObject{{"type", "text_delta"}, {"delta", "脚本回复"}}}},
            QJsonObject{{"type", "agent_end"}}};
        // Frames posted to the script endpoint become the agent's next turn: one text delta, then
        // agent_end.
        QVERIFY(!m_service->call("POST", "/control/agent/script", QJsonObject{{"frames", frames}}).isEmpty());
        c.send(QStringLiteral("随便"));
        QVERIFY(QTest::qWaitFor([&] { return c.turnEnded > 0; }, 15000));
        // The reply equals the single delta exactly, so nothing else was streamed into it.
        QCOMPARE(c.replyAtEnd->content, QStringLiteral("脚本回复"));
    }
};

// Runs without a GUI application, since no window is created here.
QTEST_GUILESS_MAIN(TestAgentTurn)
#include "tst_agentturn.moc"

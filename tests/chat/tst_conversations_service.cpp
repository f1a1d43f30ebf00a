/*
 * Runs ConversationStore against a real lumova-service process that is started once for the whole
 * test case, and signs in once to get a token that every test shares. Each test builds its own
 * Client fixture for one workspace, waits for the store to load, then drives store calls. It
 * checks both the store's local state and, through serviceTitles, what the service itself now
 * holds. Waits poll the event loop with ten-second timeouts so replies can arrive while the test
 * blocks. Service changes such as renames and deletes persist for later tests, because all tests
 * share the one service process.
 */
#include "ClientFixture.h"
#include "ServiceProcess.h"
#include "chat/conversations/ConversationRules.h"
#include "chat/conversations/ConversationStore.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace lumova;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;

// The store against lumova-service's demo account: list order, paging, the split reply, rename,
// pin, delete, and a conversation that vanished on the service.
class TestConversationsService : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    // Token from the demo sign-in, used by each Client's signIn and by the direct service calls
    // that go around the store.
    QString m_token;

    // Each test makes a fresh Client, so no store state carries over between tests.
    struct Client : ServiceClientBase {
        std::unique_ptr<ConversationStore> store;

        // Order matters: the clock is set, the connection made and the session signed in with two
        // workspaces before the store is built on auth, kv and clock, so the store starts out
        // authenticated in the chosen workspace.
        Client(const QUrl& base, const QString& token, const QString& workspace) {
            clock.setNow(QDateTime::currentMSecsSinceEpoch());  // pin times compare with the service's
            connectTo(base);
            signIn(token, QJsonObject{{"id", "u_demo"}, {"name", "林小满"}},
                   QJsonArray{QJsonObject{{"id", "ws_default"}}, QJsonObject{{"id", "ws_research"}}}, workspace);
            store = std::make_unique<ConversationStore>(requestThrough(api.get()), &auth, &kv, &clock);
        }
        // Returns an empty string when no title matches; the first match in the store's list order
        // wins.
        QString idOf(const QString& title) const {
            for (const Conversation& c : store->conversations())
                if (c.title == title) return c.id;
            return {};
        }
        QStringList titles() const {
            QStringList out;
            for (const Conversation& c : store->conversations()) out << c.title;
            return out;
        }
        // Starts the workspace load and spins the event loop until loaded() is true; returns false
        // after ten seconds so the caller's QVERIFY fails.
        bool enter() {
            store->enterWorkspace();
            return QTest::qWaitFor([&] { return store->loaded(); }, 10000);
        }
        // A set hasMore is taken as the sign that the first history page has arrived; a missing
        // conversation or unset hasMore keeps it waiting.
        bool historyOf(const QString& id) {
            return QTest::qWaitFor([&] {
                const Conversation* c = store->conversation(id);
                return c && c->hasMore.has_value();
            }, 10000);
        }
    };

    // Reads the list straight from the service, bypassing the store, to confirm a change reached
    // the server; passing nullptr means the HTTP status is not checked.
    QStringList serviceTitles(const QString& workspace) {
        QStringList out;
        const QJsonObject body = m_service->call("GET", "/api/conversations?workspaceId=" + workspace, {}, nullptr, m_token);
        for (const QJsonValue& v : body.value("conversations").toArray()) out << v.toObject().value("title").toString();
        return out;
    }

private slots:
    // Test mode points QStandardPaths at separate test locations; an empty token fails the whole
    // case before any test runs.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY(m_service->start());
        m_token = m_service->signInDemo();
        QVERIFY(!m_token.isEmpty());
    }

    void listOrderAndPaging() {
        Client client(m_service->baseUrl(), m_token, "ws_research");
        QVERIFY(client.enter());
        // Pinned by pin time, then by activity; empty sessions hidden.
        QCOMPARE(client.titles(), (QStringList{"AI 办公软件定价对比", "新能源汽车市场竞品调研",
                                               "2024 年跨境电商趋势报告", "用户访谈提纲", "光伏产业链成本拆解"}));
        // The service's most recent conversation with messages is current.
        const QString id = client.idOf("2024 年跨境电商趋势报告");
        QCOMPARE(client.store->currentConversationId(), id);
        QVERIFY(client.historyOf(id));
        // The first history fetch gives 50 rows; paging then grows this to 140. The loop's cap of
        // five pages stops it if hasMore never clears.
        QCOMPARE(client.store->messageModel()->rowCount(), 50);

        // Older pages must be added to the model without a modelReset; the spy must stay at zero.
        QSignalSpy resets(client.store->messageModel(), &QAbstractItemModel::modelReset);
        for (int pageNo = 0; pageNo < 5 && client.store->currentHasMore(); ++pageNo) {
            QSignalSpy done(client.store.get(), &ConversationStore::olderMessagesLoaded);
            // loadOlderMessages returns true when it starts a request, and false once nothing
            // older remains.
            QVERIFY(client.store->loadOlderMessages(id));
            QVERIFY(done.wait(10000));
        }
        QCOMPARE(client.store->messageModel()->rowCount(), 140);
        QVERIFY(!client.store->currentHasMore());
        QVERIFY(!client.store->loadOlderMessages(id));
        QCOMPARE(resets.size(), 0);
        // Oldest first, no duplicates.
        const auto& messages = client.store->conversation(id)->messages;
        // Adjacent timestamps are compared with <=, so equal timestamps pass.
        for (int i = 1; i < messages.size(); ++i) QVERIFY(messages[i - 1].timestamp <= messages[i].timestamp);
    }

    void splitReplyIsOneBubble() {
        Client client(m_service->baseUrl(), m_token, "ws_default");
        QVERIFY(client.enter());
        const QString id = client.idOf("季度销售数据分析");
        QVERIFY(!id.isEmpty());
        client.store->setCurrentConversation(id);
        QVERIFY(client.historyOf(id));
        const auto& messages = client.store->conversation(id)->messages;
        // The split reply comes out as one message at index 1, carrying six events, two files and
        // thinking text that contains a blank line.
        QCOMPARE(messages.size(), 4);
        const ChatMessage& reply = messages[1];
        QVERIFY(reply.content.startsWith("## 第二季度销售分析"));
        QCOMPARE(reply.events.size(), 6);
        QCOMPARE(reply.files.size(), 2);
        // File URLs must begin with the service's base URL.
        QVERIFY(reply.files[0].toObject().value("url").toString().startsWith(m_service->baseUrl().toString()));
        QVERIFY(reply.thinking.contains("\n\n"));
        QCOMPARE(messages[0].attachments.size(), 1);
    }

    void titleFromPicturesIsSent() {
        Client client(m_service->baseUrl(), m_token, "ws_default");
        QVERIFY(client.enter());
        // Finds a conversation still titled kNewConversationTitle; the loop has no break, so the
        // last match wins.
        QString id;
        for (const Conversation& c : client.store->conversations())
            if (c.title == kNewConversationTitle) id = c.id;
        QVERIFY(!id.isEmpty());
        client.store->setCurrentConversation(id);
        QVERIFY(client.historyOf(id));
        const QString title = QStringLiteral("图片: 首页设计稿.png, 详情页.png");
        // Once its history has loaded, the store has retitled it from the picture attachment names
        // and must also send the new title to the service.
        QCOMPARE(client.store->conversation(id)->title, title);
        QTRY_VERIFY_WITH_TIMEOUT(serviceTitles("ws_default").contains(title), 10000);
    }

    void renamePinDelete() {
        Client client(m_service->baseUrl(), m_token, "ws_research");
        QVERIFY(client.enter());
        const QString id = client.idOf("光伏产业链成本拆解");
        // The padded title checks trimming; the local title changes at once, while the service is
        // polled until it catches up.
        client.store->renameConversation(id, "  光伏成本  ");
        QCOMPARE(client.store->conversation(id)->title, QStringLiteral("光伏成本"));
        QTRY_VERIFY_WITH_TIMEOUT(serviceTitles("ws_research").contains("光伏成本"), 10000);

        bool answered = false;
        // answered turns true only on success; after that the pinned conversation must sort first.
        client.store->togglePin(id, true, [&](std::optional<ApiError> error) { answered = !error; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QCOMPARE(client.store->conversations().first().id, id);

        // Refused by the service: nothing changes locally.
        QVERIFY(m_service->overrideRoute({{"method", "PUT"}, {"path", "/api/conversations/*"},
                                          {"status", 500}, {"body", QJsonObject{{"error", "暂时无法置顶"}}}, {"times", 1}}));
        std::optional<ApiError> refused;
        bool done = false;
        client.store->togglePin(id, false, [&](std::optional<ApiError> error) { refused = error; done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(refused->message, QStringLiteral("暂时无法置顶"));
        QVERIFY(client.store->conversation(id)->pinned);

        // Removal from the store is immediate; the service deletion is polled.
        client.store->deleteConversation(id);
        QVERIFY(!client.store->conversation(id));
        QTRY_VERIFY_WITH_TIMEOUT(!serviceTitles("ws_research").contains("光伏成本"), 10000);
    }

    void vanishedConversationIsRemoved() {
        Client client(m_service->baseUrl(), m_token, "ws_research");
        QVERIFY(client.enter());
        const QString id = client.idOf("用户访谈提纲");
        int status = 0;
        // Deletes the conversation on the service behind the store's back, so the store still
        // lists it until selecting it shows that it is gone.
        m_service->call("DELETE", "/api/conversations/" + id, {}, &status, m_token);
        QCOMPARE(status, 200);
        QSignalSpy removed(client.store.get(), &ConversationStore::conversationRemoved);
        client.store->setCurrentConversation(id);
        QVERIFY(removed.wait(10000));
        QVERIFY(!client.store->conversation(id));
        // The extra wait checks that conversationRemoved fires exactly once.
        QTest::qWait(300);
        QCOMPARE(removed.size(), 1);
    }
};

// QCoreApplication is enough; the test needs no GUI.
QTEST_GUILESS_MAIN(TestConversationsService)
#include "tst_conversations_service.moc"

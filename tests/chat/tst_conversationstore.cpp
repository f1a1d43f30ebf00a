/*
 * Checks how a conversation store lists, orders, pages, merges, renames and recovers conversations
 * against a fake service that holds each request until the test answers it, in whatever order the
 * test chooses. Most tests build a Fixture, which signs in to workspace w1 and gives the store the
 * fake's request function. Calling enterWorkspace and answering the list request then sets up the
 * store. Later requests (history pages, PATCH renames, PUT pins, DELETE) wait in the fake's queue,
 * where the test answers or counts them to see what the store sent and how it reacted. Signal
 * spies and QAbstractItemModelTester confirm that changes reach the models as moves, inserts and
 * data changes, never as resets. The rest covers the pure helpers: titles, run merging, the
 * outbox, aliases, both caches and sidebar state.
 */
#include "ClientFixture.h"
#include "chat/conversations/ConversationRules.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/conversations/SidebarState.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUuid>
#include <QtTest>

using namespace lumova;
using lumova::test::ClientBase;

namespace {

// The service as a queue of unanswered calls that a test answers in any order.
struct FakeService {
    // One request as the store issued it; done is the store's own callback and runs only when the
    // test answers this call.
    struct Call {
        QString method;
        QString path;
        QJsonValue body;
        std::function<void(JsonResult)> done;
    };
    // Kept in issue order, so find returns the oldest matching request and answering by prefix
    // settles requests first-in, first-out.
    QList<Call> calls;

    // The returned function captures this, so the FakeService must outlive any store that holds
    // it; Fixture declares service before store, which builds it first and destroys it last.
    ServiceRequest request() {
        return [this](const QString& method, const QString& path, const QJsonValue& body, QObject*,
                      std::function<void(JsonResult)> done) {
            // The parent object argument is ignored; only the method, path, body and callback are
            // kept.
            calls.append({method, path, body, std::move(done)});
        };
    }
    // The index of the oldest call whose path starts with `prefix` (and method matches), or -1.
    int find(const QString& method, const QString& prefix) const {
        for (int i = 0; i < calls.size(); ++i)
            if (calls[i].method == method && calls[i].path.startsWith(prefix)) return i;
        return -1;
    }
    // Matching is by prefix, so a prefix such as "/api/conversations/" counts every
    // per-conversation request and a zero proves none of them was sent.
    int count(const QString& method, const QString& prefix) const {
        int n = 0;
        for (const Call& c : calls)
            if (c.method == method && c.path.startsWith(prefix)) ++n;
        return n;
    }
    void answer(int index, JsonResult result) {
        // The call leaves the queue before its callback runs, so requests the callback issues are
        // appended behind it and the answered call can never be found again.
        Call call = calls.takeAt(index);
        call.done(std::move(result));
    }
    // Returns false when nothing matches; callers wrap it in QVERIFY so a request the store never
    // made fails the test.
    bool answer(const QString& method, const QString& prefix, JsonResult result) {
        const int i = find(method, prefix);
        if (i < 0) return false;
        answer(i, std::move(result));
        return true;
    }
};

// A list entry whose createdAt is 1000 before updatedAt; for example record("p1", 100, 2, true,
// 1000) gives createdAt -900, updatedAt 100, pinned true and pinnedAt 1000, and without pinnedAt
// the member is JSON null.
QJsonObject record(const QString& id, qint64 updatedAt, int messageCount = 2, bool pinned = false,
                   std::optional<qint64> pinnedAt = {}, const QString& title = QString()) {
    return {{"id", id},
            {"title", title.isEmpty() ? QStringLiteral("对话 ") + id : title},
            {"createdAt", double(updatedAt - 1000)},
            {"updatedAt", double(updatedAt)},
            {"messageCount", messageCount},
            {"pinned", pinned},
            {"pinnedAt", pinnedAt ? QJsonValue(double(*pinnedAt)) : QJsonValue()}};
}

QJsonObject msg(const QString& id, const QString& role, const QString& content, qint64 ts) {
    return {{"id", id}, {"role", role}, {"content", content}, {"timestamp", double(ts)}};
}

// The answer shape of the conversation list request: the records under "conversations".
JsonResult list(const QJsonArray& records) {
    return QJsonValue(QJsonObject{{"conversations", records}});
}

// One history page as the messages endpoint answers it, with the flag that says whether older
// messages exist.
JsonResult page(const QJsonArray& messages, bool hasMore) {
    return QJsonValue(QJsonObject{{"messages", messages}, {"hasMore", hasMore}});
}

// `n` alternating messages ending with an assistant message; ids "{prefix}{i}".
QJsonArray history(const QString& prefix, int n, qint64 startTs) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) {
        // A message is a user message when (n - i) is even, so the last one (n - i = 1) is always
        // an assistant; for n = 4 the roles run user, assistant, user, assistant and the
        // timestamps run startTs, +1000, +2000, +3000.
        const bool user = (n - i) % 2 == 0;
        out.append(msg(prefix + QString::number(i), user ? "user" : "assistant",
                       QStringLiteral("内容 %1").arg(i), startTs + i * 1000));
    }
    return out;
}

ChatMessage chatMessage(const QString& id, const QString& role, const QString& content = {},
                        bool streaming = false) {
    ChatMessage m;
    m.id = id;
    m.role = role;
    m.content = content;
    m.isStreaming = streaming;
    return m;
}

// A signed-in user in workspace "w1" and a store on the fake service.
struct Fixture : ClientBase {
    FakeService service;
    // The store takes the fake's request function and ClientBase's auth, key-value storage and
    // clock; it must follow service here because member order decides construction order.
    ConversationStore store{service.request(), &auth, &kv, &clock};

    // Two workspaces with w1 selected, so enterWorkspace asks for w1's list and a test can switch
    // to w2 later.
    Fixture() {
        signIn("token", QJsonObject{{"id", "u1"}, {"name", "林小满"}},
               QJsonArray{QJsonObject{{"id", "w1"}}, QJsonObject{{"id", "w2"}}}, "w1");
    }

    QStringList ids() const {
        QStringList out;
        for (const Conversation& c : store.conversations()) out << c.id;
        return out;
    }
    // Empty when the conversation is unknown, which keeps callers from dereferencing a null
    // conversation.
    QStringList messageIds(const QString& convId) const {
        QStringList out;
        if (const Conversation* c = store.conversation(convId))
            for (const ChatMessage& m : c->messages) out << m.id;
        return out;
    }
    // The workspace's list is loaded with `records`; the first one's history request stays open.
    void loadList(const QJsonArray& records) {
        // QVERIFY in a void helper only returns from the helper: the failure is recorded but the
        // calling test keeps running.
        store.enterWorkspace();
        QVERIFY(service.answer("GET", "/api/conversations?workspaceId=w1", list(records)));
    }
};

}  // namespace

class TestConversationStore : public QObject {
    Q_OBJECT

private slots:
    // Standard locations point at test directories, so files the store may write there stay apart
    // from a real user's data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // ---- rules -------------------------------------------------------------------------------

    void titles_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QJsonArray>("attachments");
        QTest::addColumn<QString>("title");
        // The trailing numbers count characters: 17 and 27, so joined with one break the text is
        // 45 long.
        const QString first = QStringLiteral("请帮我整理一下第二季度的销售数据，");  // 17
        const QString second = QStringLiteral("按区域汇总并画一张趋势图，最后写一段结论说明和后续建议");  // 27
        // The break becomes a space and the title stops at 30 characters (17 + 1 + 12) followed by
        // "...".
        QTest::newRow("45 characters with a line break")
            << first + "\n" + second << QJsonArray()
            << first + " " + second.left(12) + "...";
        // Outer whitespace is trimmed and a run of CR and LF characters, however long, collapses
        // to one space.
        QTest::newRow("break runs fold to one space")
            << QStringLiteral("  你好\r\n\r\n\n世界  ") << QJsonArray() << QStringLiteral("你好 世界");
        QTest::newRow("exactly 30 stays whole")
            << QString(30, QChar(u'字')) << QJsonArray() << QString(30, QChar(u'字'));
        // One image is marked by type and the other only by mimeType; both count as images, and
        // the title lists their names after the image prefix.
        const QJsonArray images{QJsonObject{{"name", "a.png"}, {"type", "image"}},
                                QJsonObject{{"name", "b.png"}, {"mimeType", "image/png"}}};
        QTest::newRow("two images, no text") << QString() << images << QStringLiteral("图片: a.png, b.png");
        const QJsonArray files{QJsonObject{{"name", "报告.pdf"}, {"mimeType", "application/pdf"}},
                               QJsonObject{{"name", "c.png"}, {"type", "image"}}};
        // Whitespace-only text counts as no text, and the first attachment, a PDF, picks the
        // generic attachment prefix even though the second is an image.
        QTest::newRow("first attachment decides") << QStringLiteral(" \n ") << files
                                                  << QStringLiteral("附件: 报告.pdf, c.png");
        QTest::newRow("text wins over attachments") << QStringLiteral("看看这个") << images
                                                    << QStringLiteral("看看这个");
        QTest::newRow("nothing at all") << QString() << QJsonArray() << QString();
    }
    void titles() {
        QFETCH(QString, content);
        QFETCH(QJsonArray, attachments);
        QFETCH(QString, title);
        QCOMPARE(titleForFirstMessage(content, attachments), title);

        // The first user message names a new conversation the same way, and the title is sent.
        Fixture f;
        // An empty list, so the new conversation is the only one and becomes current.
        f.loadList({});
        const QString id = f.store.createConversation();
        // Without this the conversation stays local, and local conversations send no PATCH, so the
        // count below would always be zero.
        f.store.reconcileConversation(id, "c-service");
        ChatMessage m = chatMessage("u1", "user", content);
        m.conversationId = "c-service";
        m.attachments = attachments;
        f.store.addMessage(m);
        QCOMPARE(f.store.conversation("c-service")->title,
                 title.isEmpty() ? kNewConversationTitle : title);
        QCOMPARE(f.service.count("PATCH", "/api/conversations/c-service"), title.isEmpty() ? 0 : 1);
    }

    void ordering_data() {
        QTest::addColumn<QJsonArray>("records");
        QTest::addColumn<QStringList>("order");
        // Pinned rows come first with the later pinnedAt ahead (p2 at 2000 before p1 at 1000),
        // then the rest by updatedAt descending (b at 900 before a at 500), whatever order the
        // records arrive in.
        QTest::newRow("later pin first, then by activity")
            << QJsonArray{record("a", 500), record("p1", 100, 2, true, 1000),
                          record("b", 900), record("p2", 50, 2, true, 2000)}
            << QStringList{"p2", "p1", "b", "a"};
        // Equal updatedAt values fall back to createdAt, later first, so y (5) precedes x (1).
        QTest::newRow("same activity: later created first")
            << QJsonArray{QJsonObject{{"id", "x"}, {"updatedAt", 10}, {"createdAt", 1}, {"messageCount", 1}},
                          QJsonObject{{"id", "y"}, {"updatedAt", 10}, {"createdAt", 5}, {"messageCount", 1}}}
            << QStringList{"y", "x"};
        // A pin without pinnedAt sorts as pinned at 0, so q, pinned at 5, precedes p even though
        // p's activity (900) is far later.
        QTest::newRow("pinned without pinnedAt counts as 0")
            << QJsonArray{record("p", 900, 2, true), record("q", 100, 2, true, 5)}
            << QStringList{"q", "p"};
        // Records with messageCount 0, values that are not objects and objects without an id are
        // all dropped, and the repeated id "a" yields a single row.
        QTest::newRow("empty sessions and bad records are hidden")
            << QJsonArray{record("e", 999, 0), record("a", 10), QJsonValue(7),
                          QJsonObject{{"title", "无 id"}, {"messageCount", 3}}, record("a", 20)}
            << QStringList{"a"};
    }
    void ordering() {
        QFETCH(QJsonArray, records);
        QFETCH(QStringList, order);
        Fixture f;
        f.loadList(records);
        QCOMPARE(f.ids(), order);
        // loaded() turns true once the list answer has been handled.
        QVERIFY(f.store.loaded());
    }

    void pinMovesOneRow() {
        Fixture f;
        f.loadList({record("p", 100, 2, true, 50), record("a", 900), record("b", 500), record("c", 300)});
        // The tester checks the model's consistency after each signal it emits for the rest of the
        // test.
        QAbstractItemModelTester tester(f.store.conversationModel());
        QSignalSpy resets(f.store.conversationModel(), &QAbstractItemModel::modelReset);
        QSignalSpy moves(f.store.conversationModel(), &QAbstractItemModel::rowsMoved);

        // The clock moves on before pinning; once the service agrees, c sorts ahead of p, whose
        // pin is at 50.
        f.clock.advance(1000);
        f.store.togglePin("c", true);
        // Pinning waits for the service: the order stays as it was until the PUT is answered.
        QCOMPARE(f.ids(), (QStringList{"p", "a", "b", "c"}));  // nothing before the service agreed
        QVERIFY(f.service.answer("PUT", "/api/conversations/c/pin", QJsonValue(QJsonObject{{"ok", true}})));
        QCOMPARE(f.ids(), (QStringList{"c", "p", "a", "b"}));

        // Unpinning sorts it back among the others by activity.
        f.store.togglePin("c", false);
        // The unpin request names the new state in its body instead of relying on a toggle on the
        // service side.
        QCOMPARE(f.service.calls.last().body.toObject().value("pinned"), QJsonValue(false));
        QVERIFY(f.service.answer("PUT", "/api/conversations/c/pin", QJsonValue(QJsonObject{{"ok", true}})));
        // Unpinned again, c returns to its activity slot: 300 is below b's 500, so it ends last.
        QCOMPARE(f.ids(), (QStringList{"p", "a", "b", "c"}));
        QVERIFY(!f.store.conversation("c")->pinnedAt);
        // Each pin change moved exactly one row, and nothing reset the model.
        QCOMPARE(moves.size(), 2);
        QCOMPARE(resets.size(), 0);

        // A refusal changes nothing and is reported.
        QSignalSpy failed(&f.store, &ConversationStore::pinFailed);
        f.store.togglePin("a", true);
        // A failed answer emits pinFailed with the service's message and leaves the conversation
        // unpinned.
        QVERIFY(f.service.answer("PUT", "/api/conversations/a/pin", ApiError{500, "服务繁忙"}));
        QCOMPARE(failed.value(0).value(0).toString(), QStringLiteral("服务繁忙"));
        QVERIFY(!f.store.conversation("a")->pinned);
    }

    void mergeAssistantRuns_data() {
        QTest::addColumn<QList<ChatMessage>>("input");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("content");  // of the last merged message
        // Gives a message the given thinking text, `events` tool-call events and one file named
        // after its id, so the merged totals can be counted.
        auto withParts = [](ChatMessage m, const QString& thinking, int events) {
            m.thinking = thinking;
            for (int i = 0; i < events; ++i) m.events.append(QJsonObject{{"type", "tool_call"}});
            m.files.append(QJsonObject{{"filename", m.id + ".csv"}});
            return m;
        };
        QTest::newRow("three replies become one")
            << QList<ChatMessage>{chatMessage("u", "user", "问"),
                                  withParts(chatMessage("a1", "assistant", "先看看"), "想一", 2),
                                  withParts(chatMessage("a2", "assistant", "最终答案"), "", 1),
                                  withParts(chatMessage("a3", "assistant", "  "), "想三", 1)}
            << QStringList{"u", "a1"} << QStringLiteral("最终答案");
        // A user message ends a run, so assistant messages on either side of it stay separate.
        QTest::newRow("user messages split runs")
            << QList<ChatMessage>{chatMessage("a1", "assistant", "x"), chatMessage("u", "user", "y"),
                                  chatMessage("a2", "assistant", "z")}
            << QStringList{"a1", "u", "a2"} << QStringLiteral("z");
        QTest::newRow("a streaming reply keeps its own record")
            << QList<ChatMessage>{chatMessage("a1", "assistant", "旧"),
                                  chatMessage("recover-1", "assistant", "", true)}
            << QStringList{"a1", "recover-1"} << QString();
    }
    void mergeAssistantRuns() {
        QFETCH(QList<ChatMessage>, input);
        QFETCH(QStringList, ids);
        QFETCH(QString, content);
        const QList<ChatMessage> merged = lumova::mergeAssistantRuns(input);
        QStringList got;
        for (const ChatMessage& m : merged) got << m.id;
        QCOMPARE(got, ids);
        QCOMPARE(merged.last().content, content);
        // The part totals are checked only for the row built with withParts on every reply.
        if (QByteArray(QTest::currentDataTag()) == "three replies become one") {
            QCOMPARE(merged.last().thinking, QStringLiteral("想一\n\n想三"));
            QCOMPARE(merged.last().events.size(), 4);
            QCOMPARE(merged.last().files.size(), 3);
        }
    }

    // ---- history -------------------------------------------------------------------------------

    void paging() {
        Fixture f;
        f.loadList({record("c1", 1000, 120)});
        // The first listed conversation becomes current and its newest page is requested at once,
        // 50 messages per page.
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("c1"));
        const int first = f.service.find("GET", "/api/conversations/c1/messages");
        QVERIFY(first >= 0);
        QCOMPARE(f.service.calls[first].path, QStringLiteral("/api/conversations/c1/messages?limit=50"));
        // The newest page starts with an assistant message: the older page ends with one too.
        QJsonArray newest;
        // Even indexes are assistant messages, so the newest page starts with assistant n0, whose
        // content differs from the rest so the merge below can be traced.
        for (int i = 0; i < 50; ++i)
            newest.append(msg(QStringLiteral("n%1").arg(i), i % 2 ? "user" : "assistant",
                              i ? QStringLiteral("内容 %1").arg(i) : QStringLiteral("续"), 100'000 + i * 1000));
        f.service.answer(first, page(newest, true));
        QCOMPARE(f.store.messageModel()->rowCount(), 50);

        QAbstractItemModelTester tester(f.store.messageModel());
        QSignalSpy resets(f.store.messageModel(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(f.store.messageModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(f.store.messageModel(), &QAbstractItemModel::dataChanged);
        // A second call while the first older page is outstanding is refused, so at most one page
        // request is open per conversation.
        QVERIFY(f.store.loadOlderMessages("c1"));
        QVERIFY(!f.store.loadOlderMessages("c1"));  // one page at a time
        // The older page is requested before the oldest loaded message, here n0.
        const int older = f.service.find("GET", "/api/conversations/c1/messages?limit=50&before=n0");
        QVERIFY(older >= 0);
        f.service.answer(older, page(history("o", 50, 1000), true));  // ends with assistant "o49"

        // 49 rows above; "o49" and "n0" are one bubble under the first id.
        QCOMPARE(f.store.messageModel()->rowCount(), 99);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(inserts[0].value(1).toInt(), 0);
        // 49 rows inserted at 0..48 and no new row for n0: o49 and n0 were adjacent assistant
        // messages and merged, which shows up as one dataChanged, giving 50 + 49 = 99 rows.
        QCOMPARE(inserts[0].value(2).toInt(), 48);
        QCOMPARE(changes.size(), 1);
        const QStringList ids = f.messageIds("c1");
        QCOMPARE(ids.value(49), QStringLiteral("o49"));
        QVERIFY(!ids.contains("n0"));
        // The merged bubble keeps o49's id but takes n0's later content.
        QCOMPARE(f.store.conversation("c1")->messages[49].content, QStringLiteral("续"));

        // The last page says there is nothing older: no further request.
        QVERIFY(f.store.loadOlderMessages("c1"));
        QVERIFY(f.service.find("GET", "/api/conversations/c1/messages?limit=50&before=o0") >= 0);
        f.service.answer(f.service.find("GET", "/api/conversations/c1/messages"),
                         page(history("p", 20, 10), false));
        QCOMPARE(f.store.messageModel()->rowCount(), 119);
        QVERIFY(!f.store.currentHasMore());
        const int before = int(f.service.calls.size());
        // With hasMore false no further page is requested and the call list stays the same length.
        QVERIFY(!f.store.loadOlderMessages("c1"));
        QCOMPARE(int(f.service.calls.size()), before);
        QCOMPARE(resets.size(), 0);
    }

    void pageWithMissingMembersRenders() {
        Fixture f;
        f.loadList({record("c1", 1000)});
        // Each entry lacks or breaks something: a missing id and content, a bare number, a missing
        // role and time, and a time, attachments and files of the wrong types.
        const QJsonArray messages{
            QJsonObject{{"role", "user"}, {"timestamp", 10}},  // no id, no content
            QJsonValue(42),                                   // not a message
            QJsonObject{{"id", "m2"}, {"content", "答"}},      // no role, no time
            QJsonObject{{"id", "m3"}, {"role", "user"}, {"timestamp", "坏"}, {"attachments", "x"},
                        {"files", QJsonArray{1, QJsonObject{{"filename", "a.csv"}, {"data", "https://h/a.csv"}}}}},
        };
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", QJsonValue(QJsonObject{{"messages", messages}})));
        const Conversation* c = f.store.conversation("c1");
        // The bare number is dropped and the other three entries render.
        QCOMPARE(c->messages.size(), 3);
        // A message without a role is shown as an assistant message.
        QCOMPARE(c->messages[1].role, QStringLiteral("assistant"));
        QCOMPARE(c->messages[1].timestamp, 10);  // keeps its place
        QCOMPARE(c->messages[2].files.size(), 1);
        // File entries that are not objects are dropped, and the remaining file's data is exposed
        // as its url.
        QCOMPARE(c->messages[2].files[0].toObject().value("url").toString(), QStringLiteral("https://h/a.csv"));
        // A message without an id is given one, so each row still has a key.
        QVERIFY(!c->messages[0].id.isEmpty());
        // A page without hasMore reads as having nothing older.
        QCOMPARE(c->hasMore, std::optional<bool>(false));
        QCOMPARE(f.store.messageModel()->rowCount(), 3);
    }

    void historyKeepsStreamingAndCachedFiles() {
        Fixture f;
        // The default title lets the store derive a title from the loaded history.
        f.loadList({record("c1", 1000, 4, false, {}, kNewConversationTitle)});
        // Cached content for this conversation and filename, later used instead of the service's
        // link.
        f.store.fileContentCache().put("c1", "图.png", QString(80, 'A'));
        ChatMessage live = ConversationStore::placeholder("waiting-1", "c1", 99'000);
        // A placeholder added before the history arrives; the history is placed ahead of it rather
        // than over it.
        f.store.addMessage(live);
        const QJsonArray messages{
            QJsonObject{{"id", "u"}, {"role", "user"}, {"content", ""}, {"timestamp", 1000},
                        {"attachments", QJsonArray{QJsonObject{{"name", "a.png"}, {"type", "image"}},
                                                   QJsonObject{{"name", "b.png"}, {"type", "image"}}}}},
            QJsonObject{{"id", "a"}, {"role", "assistant"}, {"timestamp", 2000},
                        {"files", QJsonArray{QJsonObject{{"filename", "图.png"}, {"data", "http://s/图.png"}}}}}};
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", page(messages, false)));
        const Conversation* c = f.store.conversation("c1");
        QCOMPARE(f.messageIds("c1"), (QStringList{"u", "a", "waiting-1"}));
        // The file's data is the cached content, not the link from the page, and the file takes
        // its message's timestamp, 2000.
        QCOMPARE(c->messages[1].files[0].toObject().value("data").toString(), QString(80, 'A'));
        QCOMPARE(c->messages[1].files[0].toObject().value("timestamp").toDouble(), 2000.0);
        // The title follows from the history and is sent to the service.
        QCOMPARE(c->title, QStringLiteral("图片: a.png, b.png"));
        const int patch = f.service.find("PATCH", "/api/conversations/c1");
        QVERIFY(patch >= 0);
        QCOMPARE(f.service.calls[patch].body.toObject().value("title").toString(), c->title);
    }

    void notFoundRemovesOnce() {
        Fixture f;
        f.loadList({record("c1", 900), record("c2", 800)});
        QSignalSpy removed(&f.store, &ConversationStore::conversationRemoved);
        // A 404 on a history request removes the conversation on this client only and moves
        // current to the next one, whose history is then requested.
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", ApiError{404, "对话不存在"}));
        QCOMPARE(f.ids(), QStringList{"c2"});
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("c2"));
        QVERIFY(f.service.answer("GET", "/api/conversations/c2/messages", ApiError{404, "对话不存在"}));
        QVERIFY(f.ids().isEmpty());
        QCOMPARE(removed.size(), 2);
        QVERIFY(f.service.calls.isEmpty());  // no retries, no DELETE
        QVERIFY(f.store.currentConversationId().isEmpty());
    }

    // ---- conversations -----------------------------------------------------------------------

    void createInsertsAfterPinned() {
        Fixture f;
        // One pinned and one unpinned conversation, so the new one's slot between the two groups
        // is visible.
        f.loadList({record("p", 10, 2, true, 5), record("a", 900)});
        // Clears the history request for the first conversation, so only requests caused by
        // creating can remain.
        f.service.calls.clear();
        const QString id = f.store.createConversation();
        // A new conversation goes right after the pinned rows, ahead of every unpinned one.
        QCOMPARE(f.ids(), (QStringList{"p", id, "a"}));
        QCOMPARE(f.store.currentConversationId(), id);
        // Marked local: the service does not know this id yet.
        QVERIFY(f.store.conversation(id)->local);
        QVERIFY(f.service.calls.isEmpty());  // nothing to fetch for a conversation made here
        // The id is a UUID made on the client.
        QVERIFY(!QUuid::fromString(id).isNull());
        // The current id survives a restart.
        const QJsonObject saved = QJsonDocument::fromJson(f.kv.item("tarnel-chat").toUtf8()).object();
        QCOMPARE(saved.value("state").toObject().value("currentConversationId").toString(), id);
        QCOMPARE(saved.value("version").toInt(-1), 0);
    }

    void reconcileFollowsAliases() {
        Fixture f;
        f.loadList({record("s-old", 10)});
        const QString local = f.store.createConversation();
        // An active turn and a streaming entry recorded under the local id, to see both move to
        // the service id.
        f.store.activeTurns().mark(local, "w1");
        f.store.streaming().set(local, "waiting-1");
        // Renaming trims the title; while the conversation is local the rename is kept on the
        // client and no PATCH goes out.
        f.store.renameConversation(local, "  计划  ");
        QCOMPARE(f.service.count("PATCH", "/api/conversations/"), 0);  // unknown to the service yet
        QSignalSpy renames(&f.store, &ConversationStore::connectionRenameRequested);

        f.store.reconcileConversation(local, "s-new");
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("s-new"));
        // Reconciling carries the current selection, title, active turn and streaming entry to the
        // service id, clears local, and records an alias from the old id.
        QVERIFY(!f.store.conversation("s-new")->local);
        QCOMPARE(f.store.conversation("s-new")->title, QStringLiteral("计划"));
        QVERIFY(f.store.activeTurns().has("s-new") && !f.store.activeTurns().has(local));
        QCOMPARE(f.store.streaming().get("s-new"), QStringLiteral("waiting-1"));
        QCOMPARE(f.store.resolveConversationId(local), QStringLiteral("s-new"));
        // The connection side is asked to rename from the local id to the service id.
        QCOMPARE(renames.value(0), (QVariantList{local, "s-new"}));
        // The title kept while local is sent once, now under the service id.
        QCOMPARE(f.service.count("PATCH", "/api/conversations/s-new"), 1);
        // Todos addressed to the old id still arrive.
        f.store.updateConversationTodos(local, QJsonArray{QJsonObject{{"content", "x"}}});
        QVERIFY(f.store.conversation("s-new")->todos.has_value());

        // A local conversation whose service id is already listed gives way to it.
        const QString other = f.store.createConversation();
        f.store.reconcileConversation(other, "s-old");
        QVERIFY(!f.store.conversation(other));
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("s-old"));
        // Nothing for unknown or non-local ids.
        f.store.reconcileConversation("s-old", "zzz");
        QVERIFY(f.store.conversation("s-old"));
    }

    // A list that failed to load says why and can be fetched again.
    void failedListOffersRetry() {
        Fixture f;
        f.store.enterWorkspace();
        // A failed list still counts as loaded, so anything waiting on loaded() stops waiting, and
        // listError holds the service's message.
        QVERIFY(f.service.answer("GET", "/api/conversations?workspaceId=w1", ApiError{500, "服务内部错误"}));
        QVERIFY(f.store.loaded());
        QCOMPARE(f.store.listError(), QStringLiteral("服务内部错误"));
        // Retrying clears both the loaded flag and the error until the new answer arrives.
        f.store.retryLoadConversations();
        QVERIFY(!f.store.loaded());
        QVERIFY(f.store.listError().isEmpty());
        QVERIFY(f.service.answer("GET", "/api/conversations?workspaceId=w1", list({record("c1", 900)})));
        QVERIFY(f.store.loaded());
        QVERIFY(f.store.listError().isEmpty());
        QCOMPARE(f.ids(), QStringList{"c1"});
    }

    // The service may keep the client's id: that confirms the conversation too, so its title,
    // renames and deletion reach the service and its history can be reloaded.
    void equalIdsConfirm() {
        Fixture f;
        f.loadList({record("s-old", 10)});
        const QString local = f.store.createConversation();
        f.store.renameConversation(local, "计划");
        QCOMPARE(f.service.count("PATCH", "/api/conversations/"), 0);
        // A ready frame whose service id equals the local id confirms the conversation without any
        // id change.
        f.store.handleSessionReady(local, local, true, false, QJsonObject{{"type", "ready"}});
        QVERIFY(!f.store.conversation(local)->local);
        // Confirmation sends the title renamed while local, and after that every rename and the
        // delete reach the service.
        QCOMPARE(f.service.count("PATCH", "/api/conversations/" + local), 1);
        f.store.renameConversation(local, "计划二");
        QCOMPARE(f.service.count("PATCH", "/api/conversations/" + local), 2);
        f.store.deleteConversation(local);
        QCOMPARE(f.service.count("DELETE", "/api/conversations/" + local), 1);
    }

    // What only this client knew of a finished reply survives the reload that brings the
    // service's copy: the error text, the expired question, the stop marker. Without a stored
    // copy the local bubble itself stays.
    void localMarkersSurviveReload_data() {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("storedReply");
        // Three markers times stored reply or not give six rows.
        for (const char* marker : {"error", "expired", "stopped"})
            for (const bool stored : {true, false})
                QTest::addRow("%s, %s", marker, stored ? "stored reply" : "no stored reply")
                    << QString::fromLatin1(marker) << stored;
    }
    void localMarkersSurviveReload() {
        QFETCH(QString, marker);
        QFETCH(bool, storedReply);
        Fixture f;
        f.loadList({record("c1", 900)});
        // h0 (user) and h1 (assistant) are already loaded before the local turn is added.
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", page(history("h", 2, 1000), false)));
        ChatMessage user = chatMessage("local-user", "user", "再来一次");
        user.conversationId = "c1";
        user.timestamp = 5000;
        f.store.addMessage(user);
        // The local reply that carries a marker only this client knows: an error status with its
        // text, an expired question with options, or content ending in the stop marker.
        ChatMessage reply = chatMessage("waiting-9", "assistant", "部分回答");
        reply.conversationId = "c1";
        reply.timestamp = 5001;
        reply.status = "delivered";
        if (marker == "error") {
            reply.status = "error";
            reply.content = "模型响应超时，本次任务已自动终止";
        } else if (marker == "expired") {
            reply.askExpired = true;
            reply.pendingQuestion = "要继续吗？";
            reply.pendingOptions = {"是", "否"};
        } else {
            reply.content = "部分回答\n\n⏹ 已终止任务";
        }
        f.store.addMessage(reply);

        // The service's copy has its own ids and later timestamps for the same turn, with or
        // without the reply.
        QJsonArray stored = history("h", 2, 1000);
        stored.append(msg("s-user", "user", "再来一次", 6000));
        if (storedReply) stored.append(msg("s-reply", "assistant", "部分回答", 6001));
        f.store.loadMessages("c1");
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", page(stored, false)));

        const QString id = storedReply ? QStringLiteral("s-reply") : QStringLiteral("waiting-9");
        // The service's user message replaces local-user; the reply is the service's one when
        // stored, and otherwise the local bubble stays in its place.
        QCOMPARE(f.messageIds("c1"), (QStringList{"h0", "h1", "s-user", id}));
        const ChatMessage* m = f.store.message(id);
        if (marker == "error") {
            QCOMPARE(m->status, QStringLiteral("error"));
            QCOMPARE(m->content, QStringLiteral("模型响应超时，本次任务已自动终止"));
        } else if (marker == "expired") {
            QVERIFY(m->askExpired);
            QCOMPARE(m->pendingQuestion, QStringLiteral("要继续吗？"));
            QCOMPARE(m->pendingOptions, (QStringList{"是", "否"}));
        } else {
            QCOMPARE(m->content, QStringLiteral("部分回答\n\n⏹ 已终止任务"));
        }
        // The next reload keeps it as well.
        const ChatMessage merged = *m;
        f.store.loadMessages("c1");
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", page(stored, false)));
        QCOMPARE(f.store.message(id)->content, merged.content);
        QCOMPARE(f.store.message(id)->status, merged.status);
        QCOMPARE(f.store.message(id)->askExpired, merged.askExpired);
    }

    // Sent messages wait in the outbox until a history shows them; a history message confirms
    // one entry only, and never one whose text was already there when it was sent.
    void outboxConfirmsEachMessageOnce() {
        Outbox box;
        // Every entry was sent at 10,000,000 with one chat frame carrying its text; knownIds are
        // the message ids present when it was sent.
        auto entry = [](const QString& id, const QString& text, QSet<QString> known = {}) {
            Outbox::Entry e;
            e.convId = "c1";
            e.messageId = id;
            e.content = text;
            e.sentAt = 10'000'000;
            e.frames = {QJsonObject{{"type", "chat"}, {"content", text}}};
            e.knownIds = known;
            return e;
        };
        box.add(entry("a", "好的", {"old"}));
        box.add(entry("b", "好的", {"old"}));
        // Both entries carry the same frame, yet a written frame marks only one of them, the older
        // "a".
        box.markWritten("c1", QJsonObject{{"type", "chat"}, {"content", "好的"}});
        QCOMPARE(box.writtenUnconfirmed("c1").size(), 1);
        QCOMPARE(box.writtenUnconfirmed("c1").first().messageId, QStringLiteral("a"));
        auto user = [](const QString& id, qint64 ts) {
            ChatMessage m = chatMessage(id, "user", "好的");
            m.timestamp = ts;
            return m;
        };
        // The old one, and one far too old for this send, confirm nothing.
        box.confirm("c1", {user("old", 10'000'000), user("ancient", 1000)});
        QCOMPARE(box.size(), 2);
        // s1 is later than the send and was not known then, so it confirms one entry, a, and b
        // remains.
        box.confirm("c1", {user("old", 10'000'000), user("s1", 10'000'500)});
        QCOMPARE(box.size(), 1);
        QVERIFY(box.contains("b"));
        // s1 already confirmed "a": the same history again leaves "b" waiting.
        box.confirm("c1", {user("old", 10'000'000), user("s1", 10'000'500)});
        QCOMPARE(box.size(), 1);
        // Only s2 is new, and it confirms b.
        box.confirm("c1", {user("s1", 10'000'500), user("s2", 10'000'900)});
        QCOMPARE(box.size(), 0);
        // A turn that ended in front of the client confirms what was written before it.
        box.add(entry("c", "再来"));
        box.add(entry("d", "还有"));
        box.markWritten("c1", QJsonObject{{"type", "chat"}, {"content", "再来"}});
        // confirmWritten removes the written entry c; d, never written, stays.
        box.confirmWritten("c1");
        QCOMPARE(box.size(), 1);
        QVERIFY(box.contains("d"));
    }

    void aliasChainStops() {
        ConversationAliases aliases;
        aliases.add("a", "b");
        // A two-way loop must not hang resolve; the test accepts either end.
        aliases.add("b", "a");  // a loop
        const QString r = aliases.resolve("a");
        QVERIFY(r == "a" || r == "b");
        ConversationAliases chain;
        for (int i = 0; i < 12; ++i) chain.add(QString::number(i), QString::number(i + 1));
        // The chain 0 → 1 → … → 12 resolves "0" to "10", so resolve follows at most ten links.
        QCOMPARE(chain.resolve("0"), QStringLiteral("10"));
        chain.add("self", "self");
        // An id aliased to itself resolves to itself.
        QCOMPARE(chain.resolve("self"), QStringLiteral("self"));
    }

    void deleteCurrentSelectsNext() {
        Fixture f;
        f.loadList({record("c1", 900), record("c2", 800), record("c3", 700)});
        f.service.calls.clear();
        // An active turn and a streaming entry on the conversation about to be deleted, to see
        // both cleared.
        f.store.activeTurns().mark("c1", "w1");
        f.store.streaming().set("c1", "m");
        QSignalSpy removed(&f.store, &ConversationStore::conversationRemoved);
        f.store.deleteConversation("c1");
        QCOMPARE(f.ids(), (QStringList{"c2", "c3"}));
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("c2"));
        // Deleting the current conversation selects the next in order and requests its history,
        // and also sends DELETE for the deleted one.
        QVERIFY(f.service.find("GET", "/api/conversations/c2/messages") >= 0);
        QVERIFY(f.service.find("DELETE", "/api/conversations/c1") >= 0);
        QCOMPARE(removed.value(0).value(0).toString(), QStringLiteral("c1"));
        QVERIFY(!f.store.activeTurns().has("c1") && !f.store.streaming().has("c1"));

        f.store.deleteConversation("c3");  // not current: the current stays
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("c2"));
        f.store.deleteConversation("c2");
        // Deleting the last remaining conversation leaves no current id.
        QVERIFY(f.store.currentConversationId().isEmpty());
        QVERIFY(f.ids().isEmpty());
    }

    // ---- workspace change --------------------------------------------------------------------

    void staleWorkspaceListIsDropped_data() {
        QTest::addColumn<bool>("oldAnswersFirst");
        QTest::newRow("old list arrives first") << true;
        QTest::newRow("old list arrives last") << false;
    }
    void staleWorkspaceListIsDropped() {
        QFETCH(bool, oldAnswersFirst);
        Fixture f;
        QSignalSpy closes(&f.store, &ConversationStore::closeAllConnectionsRequested);
        f.store.enterWorkspace();
        f.auth.selectWorkspace("w2");
        f.store.enterWorkspace();
        // Each entry into a workspace asks to close all connections.
        QCOMPARE(closes.size(), 2);
        const int oldCall = f.service.find("GET", "/api/conversations?workspaceId=w1");
        QVERIFY(oldCall >= 0);
        // The old workspace's list request is taken out of the queue so the test can answer it
        // before or after the new one.
        FakeService::Call old = f.service.calls.takeAt(oldCall);
        auto answerOld = [&] { old.done(list({record("old", 999)})); };
        if (oldAnswersFirst) {
            answerOld();
            // A list for the workspace no longer selected is ignored, and the store still waits
            // for its own.
            QVERIFY(f.ids().isEmpty());
            QVERIFY(!f.store.loaded());
        }
        QVERIFY(f.service.answer("GET", "/api/conversations?workspaceId=w2", list({record("new", 5)})));
        if (!oldAnswersFirst) answerOld();
        QCOMPARE(f.ids(), QStringList{"new"});
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("new"));
        // History of the old workspace's conversation, if it still arrives, is dropped too.
        QCOMPARE(f.service.count("GET", "/api/conversations/old/"), 0);
    }

    void workspaceChangeRecoversActiveTurn() {
        Fixture f;
        // c2 has an active turn in w1, the workspace entered below, while x's turn belongs to w2.
        f.store.activeTurns().mark("c2", "w1");
        f.store.activeTurns().mark("x", "w2");
        f.store.streaming().set("c2", "old-stream");
        QSignalSpy sessions(&f.store, &ConversationStore::sessionRequested);
        // The clock is fixed so the recovery placeholder's id, "recover-" plus id plus this time
        // in milliseconds, can be predicted.
        f.clock.setNow(1'700'000'123'456);
        f.loadList({record("c1", 900), record("c2", 800)});

        // The conversation with an active turn in this workspace becomes current instead of the
        // first listed one, c1.
        QCOMPARE(f.store.currentConversationId(), QStringLiteral("c2"));
        const QString placeholder = QStringLiteral("recover-c2-1700000123456");
        // The old streaming entry is replaced by a fresh placeholder that is streaming, delivered
        // and empty.
        QCOMPARE(f.store.streaming().get("c2"), placeholder);
        QCOMPARE(f.messageIds("c2"), QStringList{placeholder});
        const ChatMessage* m = f.store.message(placeholder);
        QVERIFY(m->isStreaming && m->isAssistant() && m->status == "delivered" && m->content.isEmpty());
        // A session is requested for c2 so the running turn can continue.
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].value(0).toString(), QStringLiteral("c2"));

        // Its history arrives around the placeholder, which keeps streaming.
        QVERIFY(f.service.answer("GET", "/api/conversations/c2/messages", page(history("h", 4, 1000), false)));
        QCOMPARE(f.messageIds("c2").last(), placeholder);
        // Four history messages land before the placeholder, which stays last: five ids in all.
        QCOMPARE(f.messageIds("c2").size(), 5);
    }

    void workspaceChangeWithoutTurnsOpensCurrent() {
        Fixture f;
        QSignalSpy sessions(&f.store, &ConversationStore::sessionRequested);
        QSignalSpy queue(&f.store, &ConversationStore::queueResetRequested);
        f.store.streaming().set("c1", "m");
        f.loadList({record("c1", 900)});
        // With no active turn, a session opens for the current conversation, the queue reset is
        // asked for once, and stale streaming entries are cleared.
        QCOMPARE(sessions.value(0).value(0).toString(), QStringLiteral("c1"));
        QCOMPARE(queue.size(), 1);
        QCOMPARE(f.store.streaming().size(), 0);
    }

    // ---- resume after ready ------------------------------------------------------------------

    void resumeAfterReady_data() {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("turnActive");
        QTest::addColumn<bool>("streamingPresent");
        QTest::addColumn<QString>("todos");  // "absent", "null" or "list"
        for (const bool isNew : {false, true})
            for (const bool active : {false, true})
                for (const bool streaming : {false, true})
                    for (const char* todos : {"absent", "null", "list"})
                        QTest::addRow("new=%d active=%d streaming=%d todos=%s", isNew, active, streaming, todos)
                            << isNew << active << streaming << QString::fromLatin1(todos);
    }
    void resumeAfterReady() {
        QFETCH(bool, isNew);
        QFETCH(bool, turnActive);
        QFETCH(bool, streamingPresent);
        QFETCH(QString, todos);
        Fixture f;
        f.loadList({record("c1", 900)});
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", page(history("h", 2, 1000), false)));
        const QJsonArray before{QJsonObject{{"content", "旧"}, {"status", "pending"}}};
        f.store.updateConversationTodos("c1", before);
        if (streamingPresent) {
            f.store.addMessage(ConversationStore::placeholder("waiting-7", "c1", 5000));
            f.store.streaming().set("c1", "waiting-7");
        }
        const QStringList idsBefore = f.messageIds("c1");
        QJsonObject frame{{"type", "ready"}, {"sessionId", "c1"}};
        const QJsonArray listed{QJsonObject{{"content", "新"}, {"status", "in_progress"}}};
        if (todos == "null") frame.insert("todos", QJsonValue::Null);
        if (todos == "list") frame.insert("todos", listed);
        QSignalSpy inactive(&f.store, &ConversationStore::turnInactive);

        f.store.handleSessionReady("c1", "c1", isNew, turnActive, frame);

        const auto& got = f.store.conversation("c1")->todos;
        if (todos == "absent") QCOMPARE(got, std::optional<QJsonArray>(before));
        if (todos == "null") QVERIFY(!got);
        if (todos == "list") QCOMPARE(got, std::optional<QJsonArray>(listed));

        // A new session changes no messages or turns, sends no request and leaves any streaming
        // entry as it was.
        if (isNew) {  // a new session resumes nothing
            QCOMPARE(f.messageIds("c1"), idsBefore);
            QVERIFY(!f.store.activeTurns().has("c1"));
            QCOMPARE(f.store.streaming().has("c1"), streamingPresent);
            QVERIFY(f.service.calls.isEmpty());
            return;
        }
        if (turnActive) {
            QVERIFY(f.store.activeTurns().has("c1"));
            QCOMPARE(f.store.activeTurns().workspaceOf("c1"), QStringLiteral("w1"));
            QVERIFY(f.service.calls.isEmpty());  // the history is there already
            // An existing placeholder is kept as the streaming target; without one a recovery
            // placeholder is added at the end.
            if (streamingPresent) {
                QCOMPARE(f.messageIds("c1"), idsBefore);
                QCOMPARE(f.store.streaming().get("c1"), QStringLiteral("waiting-7"));
            } else {
                const QString id = f.store.streaming().get("c1");
                QVERIFY(id.startsWith("recover-c1-"));
                QCOMPARE(f.messageIds("c1"), idsBefore + QStringList{id});
                QVERIFY(f.store.message(id)->isStreaming);
            }
            return;
        }
        // Turn over while away: close the reply, reload, then say the turn is inactive.
        QVERIFY(!f.store.streaming().has("c1"));
        QVERIFY(!f.store.activeTurns().has("c1"));
        // A placeholder left over is closed: no longer streaming, status delivered.
        if (streamingPresent) {
            const ChatMessage* m = f.store.message("waiting-7");
            QVERIFY(!m->isStreaming);
            QCOMPARE(m->status, QStringLiteral("delivered"));
        }
        // turnInactive waits for the reloaded history, so it is emitted only once that answer has
        // been handled.
        QCOMPARE(inactive.size(), 0);
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", page(history("h", 4, 1000), false)));
        QCOMPARE(inactive.size(), 1);
        // After the reload only the four history messages remain.
        QCOMPARE(f.messageIds("c1").size(), 4);
    }

    void streamingChangesOneRowAndRole() {
        Fixture f;
        f.loadList({record("c1", 900)});
        QVERIFY(f.service.answer("GET", "/api/conversations/c1/messages", page(history("h", 6, 1000), false)));
        // Six history rows, so the placeholder sits at row 6.
        f.store.addMessage(ConversationStore::placeholder("waiting-1", "c1", 9000));
        QSignalSpy changes(f.store.messageModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(f.store.messageModel(), &QAbstractItemModel::modelReset);
        QVERIFY(f.store.appendStreamChunk("waiting-1", "你"));
        QVERIFY(f.store.appendStreamChunk("waiting-1", "好"));
        // Each chunk emits one dataChanged for the placeholder's row that names only the content
        // role, and the chunks concatenate in order.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0].value(0).toModelIndex().row(), 6);
        QCOMPARE(changes[0].value(2).value<QList<int>>(), QList<int>{MessageListModel::ContentRole});
        QCOMPARE(f.store.message("waiting-1")->content, QStringLiteral("你好"));
        QCOMPARE(resets.size(), 0);
    }

    // ---- caches --------------------------------------------------------------------------------

    void fileContentCacheBounds() {
        FileContentCache cache;
        const QString content(64, 'Q');
        // The default cache keeps 300 entries, so the 301st pushes out the oldest, f0.
        for (int i = 0; i < 301; ++i) cache.put("c", QStringLiteral("f%1").arg(i), content);
        QCOMPARE(cache.size(), 300);
        QVERIFY(!cache.contains("c", "f0"));
        QCOMPARE(cache.get("c", "f300"), content);
        // Content of 64 characters is stored but 50 is not, so the default cache has a minimum
        // length somewhere between them.
        cache.put("c", "short", QString(50, 'x'));
        QVERIFY(!cache.contains("c", "short"));

        // Storing again makes an entry the newest.
        FileContentCache small(3, 1000);
        small.put("c", "a", QString(300, 'a'));
        small.put("c", "b", QString(300, 'b'));
        small.put("c", "a", QString(300, 'a'));
        // a, stored again, became the newest, so b is now the oldest: 300 + 300 + 500 = 1100
        // exceeds 1000, b goes, and 800 remain.
        small.put("c", "d", QString(500, 'd'));  // 1,100 bytes: the oldest ("b") goes
        QVERIFY(!small.contains("c", "b"));
        QVERIFY(small.contains("c", "a") && small.contains("c", "d"));
        QCOMPARE(small.bytes(), 800);
        // An entry larger than the whole budget is refused without evicting anything, so two
        // entries stay.
        small.put("c", "huge", QString(1001, 'h'));  // larger than the whole budget
        QVERIFY(!small.contains("c", "huge"));
        QCOMPARE(small.size(), 2);
    }

    void localFileCacheBounds() {
        LocalFileCache cache;
        // Six files under one conversation push the first one out.
        for (int i = 0; i < 6; ++i)
            cache.put("c1", QStringLiteral("f%1.mov").arg(i), LocalFile{QStringLiteral("/tmp/%1").arg(i), QStringLiteral("f%1.mov").arg(i), {}, 0});
        QVERIFY(!cache.get("c1", "f0.mov"));
        QCOMPARE(cache.get("c1", "f5.mov")->path, QStringLiteral("/tmp/5"));
        // Another conversation finds it by name alone.
        QCOMPARE(cache.get("c9", "f3.mov")->path, QStringLiteral("/tmp/3"));
    }

    // ---- sidebar state -------------------------------------------------------------------------

    void credits_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Thousands get separators, at most one decimal is kept, 99.96 rounds to 100 with no ".0",
        // and -3.25 becomes "-3.3".
        QTest::newRow("thousands") << 1280.0 << QStringLiteral("1,280");
        QTest::newRow("one decimal") << 12.34 << QStringLiteral("12.3");
        QTest::newRow("rounds up") << 99.96 << QStringLiteral("100");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        QTest::newRow("negative") << -3.25 << QStringLiteral("-3.3");
        QTest::newRow("large with decimal") << 1234567.5 << QStringLiteral("1,234,567.5");
    }
    void credits() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatCredits(value), text);
    }

    void sidebarState() {
        Fixture f;
        SidebarState state(f.service.request(), &f.auth, &f.kv, &f.clock);
        // The badge is empty for zero and capped at "99+" above 99.
        QCOMPARE(unreadBadge(0), QString());
        QCOMPARE(unreadBadge(99), QStringLiteral("99"));
        QCOMPARE(unreadBadge(100), QStringLiteral("99+"));

        // Showing the sidebar requests the user's credits and the unread count.
        state.shown();
        QVERIFY(f.service.answer("GET", "/api/user/me",
                                 QJsonValue(QJsonObject{{"credits", 0}, {"creditsMilli", 0}})));
        // credits and creditsMilli both at zero mark the credits as exhausted.
        QVERIFY(state.creditsExhausted());
        QVERIFY(f.service.answer("GET", "/api/user/notifications/unread-count", QJsonValue(QJsonObject{{"count", 120}})));
        QCOMPARE(state.unreadBadgeText(), QStringLiteral("99+"));
        QVERIFY(f.service.calls.isEmpty());
        // Thirty seconds after the answers, the unread count is polled again, once.
        f.clock.advance(30'000);
        QCOMPARE(f.service.count("GET", "/api/user/notifications/unread-count"), 1);
        f.service.calls.clear();

        QSignalSpy restored(&state, &SidebarState::creditsRestored);
        // Opening the menu fetches credits again; a positive value after exhaustion emits
        // creditsRestored.
        state.menuOpened();
        QVERIFY(f.service.answer("GET", "/api/user/me", QJsonValue(QJsonObject{{"credits", 8.5}})));
        QCOMPARE(restored.size(), 1);  // creditsMilli absent counts as positive
        QCOMPARE(state.creditsText(), QStringLiteral("8.5"));

        // Wide at first; afterwards only crossing 768 px changes it; the toggle opens it again.
        state.setWindowWidth(1000);
        QVERIFY(state.isOpen());
        state.setWindowWidth(700);
        QVERIFY(!state.isOpen());
        state.toggle();
        state.setWindowWidth(720);
        QVERIFY(state.isOpen());
        state.setWindowWidth(900);
        QVERIFY(state.isOpen());
        QVERIFY(!state.isOverlay());
        state.conversationPicked();  // wide: picking keeps the sidebar
        QVERIFY(state.isOpen());
        // Narrow: an overlay that closes on a pick and on a click outside.
        state.setWindowWidth(400);
        // Below the threshold the sidebar becomes an overlay and starts closed; picking a
        // conversation or closing the overlay shuts it.
        QVERIFY(state.isOverlay() && !state.isOpen());
        state.toggle();
        QVERIFY(state.isOpen());
        state.conversationPicked();
        QVERIFY(!state.isOpen());
        state.toggle();
        state.closeOverlay();
        QVERIFY(!state.isOpen());
        state.setWindowWidth(900);

        // Both feature dots show until the features are opened; the connectors visit is saved in
        // storage, and each opening emits featureRequested.
        QVERIFY(state.connectorDot() && state.worksDot());
        QSignalSpy features(&state, &SidebarState::featureRequested);
        state.openFeature("connectors");
        state.openFeature("works");
        QVERIFY(!state.connectorDot() && !state.worksDot());
        QCOMPARE(f.kv.item("connector-visited"), QStringLiteral("1"));
        QCOMPARE(features.size(), 2);

        // Hiding stops the polling: a minute later no unread-count request has been made.
        state.hidden();
        f.clock.advance(60'000);
        QCOMPARE(f.service.count("GET", "/api/user/notifications/unread-count"), 0);
    }
};

// Runs the tests without a GUI application, since only models and signals are exercised.
QTEST_GUILESS_MAIN(TestConversationStore)
#include "tst_conversationstore.moc"

// The agent frame dispatcher over a conversation store with a fake service and the fake clock:
// each frame type with and without a registered streaming message, bad members, the running
// tool's clock, delivered files, stopping a turn and the tool label tables.
#include "FakeClock.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/FrameDispatcher.h"
#include "chat/turn/ToolLabels.h"
#include "core/Toasts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace lumova;
using lumova::test::FakeClock;

// Each private slot is a QtTest case, and a slot with a _data twin runs once per row of that
// table. Every case builds its own Fixture, so no store, clock or recorded call carries over
// between cases or rows.
class TestFrameDispatcher : public QObject {
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void deltasEmitOneChangeEach();
    void currentConversationByDefault();
    void agentEndWithoutStreamingMessageReloads();
    void agentEndWithQueuedMessageDoesNotReload();
    void fileDownloadPlacementNewMessage();
    void autoSaveOnlyForANamedTarget_data();
    void autoSaveOnlyForANamedTarget();
    void placeholdersAreUniqueWithinOneMillisecond();
    void hugeToolResultIsBounded();
    void runningToolClock();
    void localReadRequestWaitsForPermission();
    void stopTurn_data();
    void stopTurn();
    void toolLabels_data();
    void toolLabels();
};


namespace {

// Parses a JSON literal into an object. Malformed text or a top level that is not an object yields
// an empty QJsonObject rather than an error, so a typo in a table row turns into an empty frame or
// expectation.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
// Same as obj for arrays: malformed text or a non-array top level gives an empty QJsonArray.
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Builds a message_update frame whose assistantMessageEvent carries the kind and a delta. The
// delta is a QJsonValue rather than a string, so a row can pass a number and check that it is
// dropped.
QJsonObject delta(const char* kind, const QJsonValue& text) {
    return {{"type", "message_update"},
            {"assistantMessageEvent", QJsonObject{{"type", QString::fromLatin1(kind)}, {"delta", text}}}};
}

// Every member of `expected` must equal the same member of `actual`: objects member by member
// and lists of the same length item by item, recursively; other values exactly.
bool subset(const QJsonValue& expected, const QJsonValue& actual, const QString& path, QString* why) {
    // Only members named in the expected value are checked, so extra snapshot members are ignored.
    // For example, {"last":{"id":"a1"}} passes whatever content the last message has. Arrays of
    // different lengths skip the branch below and fall to the exact comparison, which fails and
    // reports both whole arrays.
    if (expected.isObject() && actual.isObject()) {
        const QJsonObject e = expected.toObject(), a = actual.toObject();
        for (auto it = e.begin(); it != e.end(); ++it)
            if (!subset(it.value(), a.value(it.key()), path + u'.' + it.key(), why)) return false;
        return true;
    }
    if (expected.isArray() && actual.isArray() && expected.toArray().size() == actual.toArray().size()) {
        const QJsonArray e = expected.toArray(), a = actual.toArray();
        for (qsizetype i = 0; i < e.size(); ++i)
            if (!subset(e[i], a[i], path + QStringLiteral("[%1]").arg(i), why)) return false;
        return true;
    }
    // Each value is wrapped in a one-element array before printing because QJsonDocument cannot
    // hold a bare string, number or null.
    if (expected == actual) return true;
    *why = path + QStringLiteral(": expected ") +
           QString::fromUtf8(QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact)) +
           QStringLiteral(" got ") +
           QString::fromUtf8(QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact));
    return false;
}

// Wires a real ConversationStore and FrameDispatcher to recorders instead of a network. Every
// service callback appends to a list that the test reads afterwards, and requests wait in calls
// until answer() delivers a body.
struct Fixture {
    // One recorded request. Its done callback is held until answer() runs it, and until then it
    // counts in pending().
    struct Call {
        QString method, path;
        std::function<void(JsonResult)> done;
    };
    // Shared by the toasts, the store and the dispatcher. Time only moves when a test calls
    // advance, so ids and elapsed seconds come out the same on every run.
    FakeClock clock;
    Toasts toasts{&clock};
    QList<Call> calls;
    std::unique_ptr<ConversationStore> store;
    std::unique_ptr<FrameDispatcher> dispatcher;
    // Each frame passed to the send service, with the conversation id it was sent for.
    QList<QPair<QJsonObject, QString>> sent;
    // Each broadcast as code and message, in order.
    QList<QPair<int, QString>> broadcasts;
    QList<QStringList> saves;  // {content, name, target}
    // The path the save callback reports. An empty value makes the dispatcher treat the save as
    // failed, as fileDownloadPlacementNewMessage checks through its toast.
    QString saveResult = QStringLiteral("/saved/file");
    // Returned by the queue probe for every conversation. Setting it makes agent_end skip the
    // history reload.
    bool queued = false;
    // Number of turnEnded emissions, counted through the connection made in the constructor.
    int turnEnded = 0;
    // Number of unknownFrame emissions.
    int unknown = 0;

    // With streaming true, c1 also gets a pending placeholder that is registered as the streaming
    // message and as an active turn. Its three messages are why several rows expect count 3,
    // against 2 without it.
    explicit Fixture(bool streaming) {
        // The request function only records each call. Nothing reaches the store's callbacks until
        // a test calls answer().
        store = std::make_unique<ConversationStore>(
            [this](const QString& method, const QString& path, const QJsonValue&, QObject*,
                   std::function<void(JsonResult)> done) { calls.append({method, path, std::move(done)}); },
            nullptr, nullptr, &clock);
        FrameDispatcher::Services s;
        s.store = store.get();
        s.clock = &clock;
        s.toasts = &toasts;
        s.send = [this](const QJsonObject& f, const QString& c) { sent.append({f, c}); };
        s.broadcast = [this](int code, const QString& m) { broadcasts.append({code, m}); };
        s.autoSave = [this](const QString& b64, const QString& name, const QString& target,
                            std::function<void(const QString&)> done) {
            // Only the first 20 characters of the base64 content are kept so table rows stay
            // short. done runs synchronously, so the save outcome, success or failure toast, is
            // settled within the same handleFrame call.
            saves.append({b64.left(20), name, target});
            done(saveResult);
        };
        dispatcher = std::make_unique<FrameDispatcher>(s);
        // The probe ignores which conversation is asked about and answers with the queued field.
        dispatcher->setQueueProbe([this](const QString&) { return queued; });
        QObject::connect(dispatcher.get(), &FrameDispatcher::turnEnded, [this] { ++turnEnded; });
        QObject::connect(dispatcher.get(), &FrameDispatcher::unknownFrame, [this] { ++unknown; });

        // One service conversation "c1" with a short history.
        store->loadConversations();
        // Both answers run their callbacks synchronously, so the history u1 then a1 is in place
        // before any test frame arrives. answer() returns false and does nothing if no matching
        // request is pending.
        answer("GET", "/api/conversations", QJsonObject{{"conversations", QJsonArray{QJsonObject{
            {"id", "c1"}, {"title", "T"}, {"createdAt", 1.0}, {"updatedAt", 2.0}, {"messageCount", 2}}}}});
        answer("GET", "/api/conversations/c1/messages", QJsonObject{{"messages", arr(R"([
            {"id":"u1","role":"user","content":"你好","timestamp":1000},
            {"id":"a1","role":"assistant","content":"旧回复","timestamp":2000}])")}, {"hasMore", false}});
        store->aliases().add("local-1", "c1");
        if (streaming) {
            // The placeholder is appended after a1 with status pending. Registering it in
            // streaming() and marking the turn with "ws" is what the dispatcher treats as a turn
            // in progress.
            ChatMessage waiting = ConversationStore::placeholder("waiting-1", "c1", clock.nowMs());
            waiting.status = "pending";
            store->addMessage(waiting);
            store->streaming().set("c1", "waiting-1");
            store->activeTurns().mark("c1", "ws");
        }
    }

    // Finds the first pending call with this method whose path starts with the prefix. It is
    // removed before its callback runs, so any request the callback issues is appended fresh and
    // this one is never answered twice.
    bool answer(const QString& method, const QString& prefix, const QJsonValue& body) {
        for (int i = 0; i < calls.size(); ++i) {
            if (calls[i].method == method && calls[i].path.startsWith(prefix)) {
                Call call = calls.takeAt(i);
                call.done(JsonResult(body));
                return true;
            }
        }
        return false;
    }
    // Counts pending calls by path prefix for any method. snapshot uses it as the number of
    // history reloads still waiting.
    int pending(const QString& prefix) const {
        int n = 0;
        for (const Call& c : calls) n += c.path.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Dereferences without a check. c1 exists because the constructor loaded it.
    const Conversation& conv() const { return *store->conversation("c1"); }

    // Flattens a ChatMessage for subset comparison. An unset ask time-out becomes null, and
    // idPrefix is the id before its first '-', so recover-c1-1 gives recover and a row can match a
    // generated id.
    static QJsonObject messageJson(const ChatMessage& m) {
        QJsonObject o{{"id", m.id}, {"content", m.content}, {"thinking", m.thinking},
                      {"events", m.events}, {"files", m.files}, {"status", m.status},
                      {"isStreaming", m.isStreaming}, {"waitingForUser", m.waitingForUser},
                      {"pendingQuestion", m.pendingQuestion},
                      {"pendingOptions", QJsonArray::fromStringList(m.pendingOptions)},
                      {"askExpired", m.askExpired}, {"autoSelectedAnswer", m.autoSelectedAnswer},
                      {"toolRunningName", m.toolRunningName}, {"toolElapsedSec", m.toolElapsedSec},
                      {"toolLimitSec", m.toolLimitSec}};
        o.insert("pendingAskTimeoutSec", m.pendingAskTimeoutSec ? QJsonValue(*m.pendingAskTimeoutSec) : QJsonValue());
        o.insert("idPrefix", m.id.section(u'-', 0, 0));
        return o;
    }

    // The state a test compares: the last message, the conversation and what went outside.
    QJsonObject snapshot() const {
        const Conversation& c = conv();
        QJsonArray toastTexts;
        for (int i = 0; i < toasts.rowCount(); ++i)
            toastTexts.append(toasts.data(toasts.index(i), Toasts::TextRole).toString());
        QJsonArray bc;
        for (const auto& [code, message] : broadcasts) bc.append(QJsonArray{code, message});
        QJsonArray saveList;
        for (const QStringList& s : saves) saveList.append(QJsonArray::fromStringList(s));
        return {{"last", messageJson(c.messages.last())},
                {"count", int(c.messages.size())},
                {"todos", c.todos ? QJsonValue(*c.todos) : QJsonValue()},
                {"subtasks", c.subtasks ? QJsonValue(*c.subtasks) : QJsonValue()},
                {"contextTokens", c.contextTokens ? QJsonValue(*c.contextTokens) : QJsonValue()},
                {"suggestCompact", c.suggestCompact},
                {"compacting", c.compacting},
                {"streaming", store->streaming().get("c1")},
                {"active", store->activeTurns().has("c1")},
                {"turnEnded", turnEnded},
                {"unknown", unknown},
                {"reloads", pending("/api/conversations/c1/messages")},
                {"broadcasts", bc},
                {"toasts", toastTexts},
                {"saves", saveList}};
    }
};

}  // namespace

// Each row gives the streaming flag for the Fixture, the frames fed in order to c1, and the subset
// of the snapshot that must hold afterwards.
void TestFrameDispatcher::frames_data() {
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<QJsonArray>("frames");
    QTest::addColumn<QJsonObject>("expect");

    const QJsonObject text1 = delta("text_delta", "你好");
    const QJsonObject text2 = delta("text_delta", "世界");

    // Both deltas append to waiting-1 in arrival order and no row is added, so the count stays 3.
    QTest::newRow("text deltas into the streaming message")
        << true << QJsonArray{text1, text2}
        << obj(R"({"last":{"id":"waiting-1","content":"你好世界","isStreaming":true},"count":3})");
    // With nothing registered, the first delta creates a placeholder whose id starts with recover
    // and the second joins it. The count goes from 2 to 3.
    QTest::newRow("text delta without a streaming message: recovery placeholder")
        << false << QJsonArray{text1, text2}
        << obj(R"({"last":{"idPrefix":"recover","content":"你好世界","isStreaming":true,"status":"delivered"},"count":3})");
    QTest::newRow("thinking delta")
        << true << QJsonArray{delta("thinking_delta", "想一想")}
        << obj(R"({"last":{"thinking":"想一想","content":""}})");
    // A numeric delta and an assistantMessageEvent that is a string both leave the history
    // untouched: no placeholder is made and the count stays 2.
    QTest::newRow("numeric delta dropped, no placeholder")
        << false << QJsonArray{delta("text_delta", 42), obj(R"({"type":"message_update","assistantMessageEvent":"x"})")}
        << obj(R"({"last":{"id":"a1","content":"旧回复"},"count":2})");
    // Text streamed before message_start and a tool call is moved into the events as a
    // tool_progress step. Only the text after the last message_start stays as content. The
    // tool_call event carries the activity label for web_search, and toolRunningName still reads
    // web_search after tool_execution_end.
    QTest::newRow("narration between tool calls becomes a process step")
        << true
        << QJsonArray{delta("text_delta", "先搜索一下"), obj(R"({"type":"message_start"})"),
                      obj(R"({"type":"tool_execution_start","toolName":"web_search"})"),
                      obj(R"({"type":"tool_execution_update","content":"找到 3 条"})"),
                      obj(R"({"type":"tool_execution_end","result":{"status":"ok"}})"),
                      obj(R"({"type":"message_start"})"), delta("text_delta", "答案")}
        << obj(R"({"last":{"content":"答案","toolRunningName":"web_search","events":[
                {"type":"tool_progress","content":"先搜索一下"},{"type":"tool_call","content":"搜索网页"},
                {"type":"tool_progress","content":"找到 3 条"},{"type":"tool_result","content":{"status":"ok"}}]}})");
    // An unrecognised name and a non-string toolName both get the generic activity label.
    QTest::newRow("unknown and missing tool names")
        << true << QJsonArray{obj(R"({"type":"tool_execution_start","toolName":"mystery"})"),
                              obj(R"({"type":"tool_execution_start","toolName":7})")}
        << obj(R"({"last":{"events":[{"type":"tool_call","content":"调用工具"},{"type":"tool_call","content":"调用工具"}]}})");
    // Without a streaming message, tool frames add no placeholder and leave a1 without events.
    QTest::newRow("tool events need a streaming message")
        << false << QJsonArray{obj(R"({"type":"tool_execution_start","toolName":"bash"})"),
                               obj(R"({"type":"tool_execution_end","result":"x"})")}
        << obj(R"({"last":{"id":"a1","events":[]},"count":2})");
    // A non-numeric elapsedSec is read as 0, while a numeric limitSec of 600 is kept.
    QTest::newRow("tool progress, mistyped members read as 0")
        << true << QJsonArray{obj(R"({"type":"tool_execution_start","toolName":"bash"})"),
                              obj(R"({"type":"tool_progress","toolName":"bash","elapsedSec":"soon","limitSec":600})")}
        << obj(R"({"last":{"toolRunningName":"bash","toolElapsedSec":0,"toolLimitSec":600}})");
    // ask_user through tool_execution_start adds no tool_call event. Its options keep only
    // non-blank strings, so ["A",3," ","B"] becomes ["A","B"].
    QTest::newRow("ask_user as a tool call")
        << true << QJsonArray{obj(R"({"type":"tool_execution_start","toolName":"ask_user","prompt":"选哪个？",
                                      "options":["A",3," ","B"],"timeoutSec":60})")}
        << obj(R"({"last":{"waitingForUser":true,"pendingQuestion":"选哪个？","pendingOptions":["A","B"],
                          "pendingAskTimeoutSec":60,"events":[]}})");
    // Options given as an object become an empty list, and a negative timeoutSec is stored as
    // unset (null). A missing question gets a default prompt.
    QTest::newRow("ask_user without a question, bad time-out")
        << true << QJsonArray{obj(R"({"type":"ask_user","options":{"a":1},"timeoutSec":-5})")}
        << obj(R"({"last":{"waitingForUser":true,"pendingQuestion":"请回复","pendingOptions":[],"pendingAskTimeoutSec":null}})");
    // Without a streaming message, the question goes to the last assistant message a1. a1 is
    // reopened as streaming and registered in streaming().
    QTest::newRow("ask_user without streaming message: last assistant message")
        << false << QJsonArray{obj(R"({"type":"ask_user","question":"继续吗？","options":["是","否"]})")}
        << obj(R"({"last":{"id":"a1","waitingForUser":true,"isStreaming":true,"pendingQuestion":"继续吗？"},"streaming":"a1"})");
    // The auto-selection toast states the timeoutSec of the ask_auto_selected frame in minutes:
    // 300 seconds gives 5. The options are cleared but the question text is kept.
    QTest::newRow("ask_auto_selected closes the question")
        << true << QJsonArray{obj(R"({"type":"ask_user","question":"Q","options":["甲","乙"],"timeoutSec":120})"),
                              obj(R"({"type":"ask_auto_selected","answer":"甲","timeoutSec":300})")}
        << obj(R"({"last":{"waitingForUser":false,"autoSelectedAnswer":"甲","pendingOptions":[],"isStreaming":true,"pendingQuestion":"Q"},
                  "toasts":["超过 5 分钟未选择，已自动采用推荐项：甲"]})");
    // With no timeoutSec on either frame, the toast states 2 minutes.
    QTest::newRow("ask_auto_selected without a time-out: 2 minutes")
        << true << QJsonArray{obj(R"({"type":"ask_user","question":"Q"})"), obj(R"({"type":"ask_auto_selected","answer":"乙"})")}
        << obj(R"({"toasts":["超过 2 分钟未选择，已自动采用推荐项：乙"]})");
    // An expired question ends the message: it stops streaming, becomes delivered and is
    // unregistered, so streaming reads empty.
    QTest::newRow("ask_expired closes the turn's message")
        << true << QJsonArray{obj(R"({"type":"ask_user","question":"Q","options":["x"]})"), obj(R"({"type":"ask_expired"})")}
        << obj(R"({"last":{"waitingForUser":false,"askExpired":true,"isStreaming":false,"status":"delivered","pendingQuestion":"Q"},"streaming":""})");
    // While a question waits, agent_end leaves everything as it was: the turn stays active, no
    // turn end is signalled and no reload is requested.
    QTest::newRow("agent_end while a question waits changes nothing")
        << true << QJsonArray{obj(R"({"type":"ask_user","question":"Q"})"), obj(R"({"type":"agent_end"})")}
        << obj(R"({"last":{"waitingForUser":true,"isStreaming":true},"streaming":"waiting-1","active":true,"turnEnded":0,"reloads":0})");
    QTest::newRow("agent_end closes the turn, fails unfinished todos and sub-tasks end")
        << true << QJsonArray{obj(R"({"type":"todo_update","todos":[{"content":"a","status":"pending"},
                                      {"content":"b","status":"completed"},{"content":"c","status":"in_progress"}]})"),
                              obj(R"({"type":"subtask","id":"s1","phase":"start","description":"查资料"})"),
                              delta("text_delta", "完成"), obj(R"({"type":"agent_end"})")}
        << obj(R"({"last":{"content":"完成","isStreaming":false,"status":"delivered"},"streaming":"","active":false,
                  "todos":[{"content":"a","status":"failed"},{"content":"b","status":"completed"},{"content":"c","status":"failed"}],
                  "subtasks":[{"id":"s1","phase":"done","summary":"已结束","description":"查资料"}],
                  "turnEnded":1,"reloads":1})");
    QTest::newRow("todo_update through an alias, null clears, an object is dropped")
        << true << QJsonArray{obj(R"({"type":"todo_update","conversationId":"local-1","todos":[{"content":"x","status":"pending"},5]})"),
                              obj(R"({"type":"todo_update","todos":{"content":"y"}})")}
        << obj(R"({"todos":[{"content":"x","status":"pending"}]})");
    QTest::newRow("todo_update null")
        << true << QJsonArray{obj(R"({"type":"todo_update","todos":[{"content":"x","status":"pending"}]})"),
                              obj(R"({"type":"todo_update","todos":null})")}
        << obj(R"({"todos":null})");
    // Sub-task frames need no streaming message. A numeric id 2 is stored as the text "2". A start
    // without a description gets a default one, and a repeated start for s1 keeps the earlier
    // description. Progress for the unknown id nope is ignored, and an end with ok false gives
    // failed with its summary.
    QTest::newRow("sub-task phases; unknown ids change nothing")
        << false << QJsonArray{obj(R"({"type":"subtask","id":"s1","phase":"start"})"),
                               obj(R"({"type":"subtask","id":2,"phase":"start","description":"二"})"),
                               obj(R"({"type":"subtask","id":"s1","phase":"progress","tool":"web_search","detail":"d"})"),
                               obj(R"({"type":"subtask","id":"nope","phase":"progress","tool":"bash"})"),
                               obj(R"({"type":"subtask","id":"s1","phase":"start","description":"again"})"),
                               obj(R"({"type":"subtask","id":"2","phase":"end","ok":false,"summary":"超时"})")}
        << obj(R"({"subtasks":[{"id":"s1","description":"子任务","phase":"running","tool":"web_search","detail":"d"},
                              {"id":"2","description":"二","phase":"failed","summary":"超时"}]})");
    // A non-boolean compacting value is read as false. tokens and suggestCompact are stored as
    // given.
    QTest::newRow("context status, then compaction resets it")
        << false << QJsonArray{obj(R"({"type":"context_status","tokens":181000,"suggestCompact":true,"compacting":"yes"})")}
        << obj(R"({"contextTokens":181000,"suggestCompact":true,"compacting":false})");
    // A successful compaction clears the token count and suggestCompact and shows a toast. A
    // failed one with no error text shows a failure toast with a default reason.
    QTest::newRow("context compacted")
        << false << QJsonArray{obj(R"({"type":"context_status","tokens":181000,"suggestCompact":true})"),
                               obj(R"({"type":"context_compacted","ok":true,"source":"auto"})"),
                               obj(R"({"type":"context_compacted","ok":false})")}
        << obj(R"({"contextTokens":null,"suggestCompact":false,"toasts":["上下文过长，已自动压缩","上下文压缩失败：未知错误"]})");
    // An error with a code replaces the streaming message's content with its message and sets
    // status error. It ends the running sub-task, broadcasts the code and message and emits
    // turnEnded once, without a history reload.
    QTest::newRow("error 504 fails the streaming message and drains")
        << true << QJsonArray{delta("text_delta", "半截"),
                              obj(R"({"type":"subtask","id":"s1","phase":"start"})"),
                              obj(R"({"type":"error","code":504,"message":"模型超时"})")}
        << obj(R"({"last":{"content":"模型超时","status":"error","isStreaming":false},"streaming":"","active":false,
                  "subtasks":[{"id":"s1","phase":"done","summary":"已终止"}],
                  "broadcasts":[[504,"模型超时"]],"turnEnded":1,"reloads":0})");
    // A message that is an object becomes the content as compact JSON. Without a code nothing is
    // broadcast.
    QTest::newRow("error with a structured message and no code")
        << true << QJsonArray{obj(R"({"type":"error","message":{"detail":"x"}})")}
        << obj(R"({"last":{"content":"{\"detail\":\"x\"}","status":"error"},"broadcasts":[]})");
    // With nothing streaming, an error frame leaves a1 and the turn and broadcast counters
    // unchanged.
    QTest::newRow("error with nothing streaming")
        << false << QJsonArray{obj(R"({"type":"error","code":"500"})")}
        << obj(R"({"last":{"id":"a1","status":"delivered","content":"旧回复"},"turnEnded":0,"broadcasts":[]})");
    // agent_start, turn_end and file_received are accepted without effect. teleport, a numeric
    // type and a missing type each count as unknown, giving 3.
    QTest::newRow("no-effect and unknown types")
        << true << QJsonArray{obj(R"({"type":"agent_start"})"), obj(R"({"type":"turn_end"})"),
                              obj(R"({"type":"file_received"})"), obj(R"({"type":"teleport"})"),
                              obj(R"({"type":5})"), obj(R"({})")}
        << obj(R"({"last":{"id":"waiting-1","content":"","events":[]},"count":3,"unknown":3})");
    // The MIME type comes from the .csv extension. A string saveTo triggers the save, and a
    // successful save shows no toast.
    QTest::newRow("file into the streaming message, saved automatically")
        << true << QJsonArray{obj(R"({"type":"file_download","filename":"r.csv","content":"YSxi","saveTo":"downloads"})")}
        << obj(R"({"last":{"id":"waiting-1","files":[{"filename":"r.csv","mimeType":"text/csv","data":"YSxi"}]},
                  "saves":[["YSxi","r.csv","downloads"]],"toasts":[]})");
    // A non-string content gives empty data, and an empty mimeType is replaced by the one for
    // .docx. The extra poster member is copied, and without saveTo nothing is saved.
    QTest::newRow("file without a streaming message: last assistant message")
        << false << QJsonArray{obj(R"({"type":"file_download","filename":"a.docx","content":5,"mimeType":"","poster":"p"})")}
        << obj(R"({"last":{"id":"a1","files":[{"filename":"a.docx","data":"","poster":"p",
                  "mimeType":"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}]},"saves":[]})");
    // credit exhaustion is broadcast with code 452 and a fixed text. meeting_started is a known
    // type, so unknown stays 0.
    QTest::newRow("meeting frames")
        << false << QJsonArray{obj(R"({"type":"meeting_credit_exhausted"})"), obj(R"({"type":"meeting_started"})")}
        << obj(R"({"broadcasts":[[452,"积分已用尽，会议已终止。请充值后重新开始会议。"]],"unknown":0})");
}

void TestFrameDispatcher::frames() {
    QFETCH(bool, streaming);
    QFETCH(QJsonArray, frames);
    QFETCH(QJsonObject, expect);
    Fixture f(streaming);
    // Every frame is sent to c1 explicitly, in table order, before the single snapshot is taken.
    for (const QJsonValue& frame : frames) f.dispatcher->handleFrame(frame.toObject(), "c1");
    QString why;
    // why receives the path and both values of the first mismatch, which QVERIFY2 prints.
    QVERIFY2(subset(expect, f.snapshot(), QStringLiteral("state"), &why), qPrintable(why));
}

// Each delta is one append and one dataChanged for that row and the content role.
void TestFrameDispatcher::deltasEmitOneChangeEach() {
    Fixture f(true);
    // Making c1 current is what makes the message model show c1's rows, so the spies see its
    // changes.
    f.store->setCurrentConversation("c1");
    MessageListModel* model = f.store->messageModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // The placeholder row already exists, so 50 deltas of 8 characters give 50 changes on that
    // row, no insertions, and 400 characters of content.
    for (int i = 0; i < 50; ++i) f.dispatcher->handleFrame(delta("text_delta", "abcdefgh"), "c1");
    QCOMPARE(changed.count(), 50);
    QCOMPARE(inserted.count(), 0);
    for (const auto& args : changed) {
        QCOMPARE(args.at(0).toModelIndex().row(), model->rowCount() - 1);
        QCOMPARE(args.at(1).toModelIndex().row(), model->rowCount() - 1);
        QCOMPARE(args.at(2).value<QList<int>>(), QList<int>{MessageListModel::ContentRole});
    }
    QCOMPARE(f.conv().messages.last().content.size(), 400);
}

// Frames without a conversation id go to the current conversation.
void TestFrameDispatcher::currentConversationByDefault() {
    Fixture f(true);
    f.store->setCurrentConversation("c1");
    // The call passes no conversation id.
    f.dispatcher->handleFrame(delta("text_delta", "x"));
    QCOMPARE(f.conv().messages.last().content, QStringLiteral("x"));
}

// When agent_end finds no registered streaming message, the turn end waits for the history reload.
void TestFrameDispatcher::agentEndWithoutStreamingMessageReloads() {
    Fixture f(false);
    // A message still streaming that nobody registered (e.g. after a reload).
    f.store->addMessage(ConversationStore::placeholder("recover-c1-1", "c1", f.clock.nowMs()));
    f.store->activeTurns().mark("c1", "ws");
    f.dispatcher->handleFrame(obj(R"({"type":"agent_end"})"), "c1");
    QCOMPARE(f.turnEnded, 0);  // waits for the history
    // The reloaded history lists only u1 and a1. The recover message is still kept and is closed
    // as delivered and no longer streaming.
    QVERIFY(f.answer("GET", "/api/conversations/c1/messages", QJsonObject{{"messages", arr(R"([
        {"id":"u1","role":"user","content":"你好","timestamp":1000},
        {"id":"a1","role":"assistant","content":"旧回复","timestamp":2000}])")}}));
    QCOMPARE(f.turnEnded, 1);
    QVERIFY(!f.store->activeTurns().has("c1"));
    const ChatMessage* kept = f.store->message("recover-c1-1");
    QVERIFY(kept);
    QVERIFY(!kept->isStreaming);
    QCOMPARE(kept->status, QStringLiteral("delivered"));
}

void TestFrameDispatcher::agentEndWithQueuedMessageDoesNotReload() {
    Fixture f(true);
    // With a message queued, agent_end ends the turn at once and asks for no history.
    f.queued = true;
    f.dispatcher->handleFrame(obj(R"({"type":"agent_end"})"), "c1");
    QCOMPARE(f.turnEnded, 1);
    QCOMPARE(f.pending("/api/conversations/c1/messages"), 0);
}

void TestFrameDispatcher::fileDownloadPlacementNewMessage() {
    Fixture f(false);
    // A fresh local conversation has no messages, so the file cannot join an existing one and gets
    // a new message with a file- id that is not streaming.
    f.store->createConversation();
    const QString local = f.store->currentConversationId();
    // An empty save result makes the save fail, which the later toast check depends on.
    f.saveResult.clear();  // the save fails
    f.dispatcher->handleFrame(obj(R"({"type":"file_download","filename":"x.pdf","content":"AAAA","saveTo":"desktop"})"), local);
    const Conversation* c = f.store->conversation(local);
    QCOMPARE(c->messages.size(), 1);
    QVERIFY(c->messages[0].id.startsWith("file-"));
    QVERIFY(!c->messages[0].isStreaming);
    QCOMPARE(c->messages[0].files[0].toObject().value("mimeType").toString(), QStringLiteral("application/pdf"));
    QCOMPARE(f.toasts.data(f.toasts.index(0), Toasts::TextRole).toString(),
             QStringLiteral("「x.pdf」保存失败，可点卡片重新下载"));
    // No conversation at all: dropped.
    f.dispatcher->handleFrame(obj(R"({"type":"file_download","filename":"y.pdf","content":"AAAA"})"), "nowhere");
    QCOMPARE(f.saves.size(), 1);
}

void TestFrameDispatcher::autoSaveOnlyForANamedTarget_data() {
    // Only a non-empty JSON string starts a save. null, booleans, numbers, objects, the empty
    // string and an absent member do not.
    QTest::addColumn<QString>("saveTo");  // JSON text of the member; empty: absent
    QTest::addColumn<bool>("saved");
    QTest::newRow("downloads") << R"("downloads")" << true;
    QTest::newRow("absent") << "" << false;
    QTest::newRow("null") << "null" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("number") << "1" << false;
    QTest::newRow("object") << R"({"dir":"x"})" << false;
    QTest::newRow("empty text") << R"("")" << false;
}

void TestFrameDispatcher::autoSaveOnlyForANamedTarget() {
    QFETCH(QString, saveTo);
    QFETCH(bool, saved);
    Fixture f(true);
    QString text = R"({"type":"file_download","filename":"r.csv","content":"YSxi")";
    // An empty column leaves saveTo out of the frame entirely.
    if (!saveTo.isEmpty()) text += R"(,"saveTo":)" + saveTo;
    f.dispatcher->handleFrame(QJsonDocument::fromJson((text + "}").toUtf8()).object(), "c1");
    QCOMPARE(f.saves.size(), saved ? 1 : 0);
}

void TestFrameDispatcher::placeholdersAreUniqueWithinOneMillisecond() {
    Fixture f(false);
    f.store->createConversation();
    const QString local = f.store->currentConversationId();
    // The clock never moves in this test, so both files arrive in the same millisecond. The second
    // one still joins the message the first created.
    for (int i = 0; i < 2; ++i)
        f.dispatcher->handleFrame(obj(R"({"type":"file_download","filename":"x.txt","content":""})"), local);
    const Conversation* c = f.store->conversation(local);
    QCOMPARE(c->messages.size(), 1);  // the second file joins the message the first made
    // This delta finds no streaming message and adds placeholder 2. Removing its registration
    // makes the next delta add placeholder 3, and the two ids must differ although they share a
    // timestamp.
    f.dispatcher->handleFrame(delta("text_delta", "a"), local);
    f.store->streaming().remove(local);
    f.dispatcher->handleFrame(delta("text_delta", "b"), local);
    c = f.store->conversation(local);
    QCOMPARE(c->messages.size(), 3);
    QVERIFY(c->messages[1].id != c->messages[2].id);
}

// A huge tool result is kept bounded, with its full length noted.
void TestFrameDispatcher::hugeToolResultIsBounded() {
    Fixture f(true);
    // A 5 Mi-character string is tried both as a bare result and nested in an object. Each stored
    // event must stay under kMaxEventChars plus a short note that carries the original-length
    // marker.
    const QString big(5 * 1024 * 1024, QChar(u'x'));
    f.dispatcher->handleFrame({{"type", "tool_execution_end"}, {"result", big}}, "c1");
    QJsonObject huge;
    huge.insert("data", big);
    f.dispatcher->handleFrame({{"type", "tool_execution_end"}, {"result", huge}}, "c1");
    const QJsonArray events = f.conv().messages.last().events;
    QCOMPARE(events.size(), 2);
    for (const QJsonValue& e : events) {
        const QString content = e.toObject().value("content").toString();
        QVERIFY(content.size() < FrameDispatcher::kMaxEventChars + 100);
        QVERIFY(content.contains(QStringLiteral("原长")));
    }
}

// Between two progress reports the running tool's time moves on by itself.
void TestFrameDispatcher::runningToolClock() {
    Fixture f(true);
    // Elapsed time is taken from the last progress report plus the seconds since it, capped at the
    // limit. Before any report it stays 0 however far the clock moves.
    f.dispatcher->handleFrame(obj(R"({"type":"tool_execution_start","toolName":"bash"})"), "c1");
    f.clock.advance(5000);
    QCOMPARE(f.conv().messages.last().toolElapsedSec, 0.0);  // nothing reported yet
    f.dispatcher->handleFrame(obj(R"({"type":"tool_progress","toolName":"bash","elapsedSec":10,"limitSec":12})"), "c1");
    f.clock.advance(1000);
    // Reported 10 seconds plus 1 second of clock gives 11.
    QCOMPARE(f.conv().messages.last().toolElapsedSec, 11.0);
    f.clock.advance(5000);
    // 10 plus 6 seconds would be 16, but the limit of 12 caps it.
    QCOMPARE(f.conv().messages.last().toolElapsedSec, 12.0);  // never past the limit
    f.dispatcher->handleFrame(obj(R"({"type":"tool_execution_end","result":"ok"})"), "c1");
    // No timers are left on the fake clock after the tool ends, so the elapsed time stops moving.
    QCOMPARE(f.clock.pendingTimers(), 0);
}

void TestFrameDispatcher::localReadRequestWaitsForPermission() {
    Fixture f(true);
    QSignalSpy changed(f.dispatcher.get(), &FrameDispatcher::pendingLocalReadChanged);
    // A kind of stat is stored as read, and the conversation is recorded as c1.
    f.dispatcher->handleFrame(obj(R"({"type":"local_read_request","id":"r1","path":"~/a.txt","kind":"stat"})"), "c1");
    // A request without an id is ignored, so the change signal fires only once.
    f.dispatcher->handleFrame(obj(R"({"type":"local_read_request","path":"~/b.txt"})"), "c1");  // no id
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.dispatcher->pendingLocalRead(), (LocalReadRequest{"r1", "~/a.txt", "read", "c1"}));
    // A handler that accepts the request serves it at once. The earlier r1 stays pending.
    f.dispatcher->setLocalReadHandler([](const LocalReadRequest& r) { return r.kind == "list"; });
    f.dispatcher->handleFrame(obj(R"({"type":"local_read_request","id":"r2","path":"/g","kind":"list"})"), "c1");
    QCOMPARE(f.dispatcher->pendingLocalRead()->id, QStringLiteral("r1"));  // served at once
}

void TestFrameDispatcher::stopTurn_data() {
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QJsonValue>("todos");
    QTest::addColumn<bool>("sends");
    QTest::newRow("nothing running") << false << false << QJsonValue() << false;
    QTest::newRow("only finished todos") << false << false << QJsonValue(arr(R"([{"content":"a","status":"completed"}])")) << false;
    QTest::newRow("streaming message") << true << true << QJsonValue() << true;
    QTest::newRow("active turn, no message") << false << true << QJsonValue() << true;
    QTest::newRow("unfinished todos") << false << false << QJsonValue(arr(R"([{"content":"a","status":"in_progress"}])")) << true;
}

void TestFrameDispatcher::stopTurn() {
    QFETCH(bool, streaming);
    QFETCH(bool, active);
    QFETCH(QJsonValue, todos);
    QFETCH(bool, sends);
    Fixture f(streaming);
    f.store->setCurrentConversation("c1");
    // The streaming Fixture already marks the turn, so the turn is removed explicitly when a row
    // wants it inactive.
    if (active)
        f.store->activeTurns().mark("c1", "ws");
    else
        f.store->activeTurns().remove("c1");
    if (todos.isArray()) f.store->updateConversationTodos("c1", todos.toArray());
    // Gives the streaming message some content, so the stop marker's position can be checked.
    if (streaming) f.dispatcher->handleFrame(delta("text_delta", "一半"), "c1");
    QCOMPARE(f.dispatcher->stopTurn(), sends);
    QCOMPARE(f.sent.size(), sends ? 1 : 0);
    if (!sends) return;
    // The abort goes out for c1, the current conversation.
    QCOMPARE(f.sent[0].first, obj(R"({"type":"abort"})"));
    QCOMPARE(f.sent[0].second, QStringLiteral("c1"));
    QVERIFY(!f.conv().todos.has_value());
    QVERIFY(!f.store->activeTurns().has("c1"));
    QCOMPARE(f.turnEnded, 0);  // the queue waits for the service's end of turn
    if (streaming) {
        const ChatMessage& m = f.conv().messages.last();
        // The stop marker is appended after a blank line, so the partial text stays readable.
        QCOMPARE(m.content, QStringLiteral("一半\n\n⏹ 已终止任务"));
        QVERIFY(!m.isStreaming);
        QVERIFY(f.store->streaming().get("c1").isEmpty());
    }
}

// Each tool has two label tables. A hyphenated name matches the underscore form, matching is
// case-sensitive so Bash falls to the defaults, and an empty name gets both defaults.
void TestFrameDispatcher::toolLabels_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QString>("subtask");
    QTest::newRow("both") << "grep" << "搜索内容" << "检索内容";
    QTest::newRow("hyphen") << "web-search" << "搜索网页" << "搜索网页";
    QTest::newRow("activity only") << "request_local_file" << "读取本机文件（需授权）" << "执行中";
    QTest::newRow("sub-task only") << "dispatch_task" << "调用工具" << "派发子任务";
    QTest::newRow("time") << "get_time" << "查询时间" << "获取时间";
    QTest::newRow("unknown") << "Bash" << "调用工具" << "执行中";
    QTest::newRow("none") << "" << "调用工具" << "执行中";
}

void TestFrameDispatcher::toolLabels() {
    QFETCH(QString, tool);
    QFETCH(QString, activity);
    QFETCH(QString, subtask);
    QCOMPARE(toolActivityLabel(tool), activity);
    QCOMPARE(subtaskToolLabel(tool), subtask);
}

// Runs the cases under a QCoreApplication, with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFrameDispatcher)
#include "tst_framedispatcher.moc"

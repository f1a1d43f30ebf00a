#include "FrameDispatcher.h"

#include "ConversationStore.h"
#include "ToolLabels.h"
#include "core/Toasts.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <exception>

namespace lumova {

namespace {

using MRole = MessageListModel::Role;

const QString kType = QStringLiteral("type");
const QString kContent = QStringLiteral("content");
const QString kStatus = QStringLiteral("status");

// Non-string values, numbers included, come back empty, so a wrongly typed member is treated as
// absent.
QString text(const QJsonObject& o, QStringView key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

// Whitespace-only text counts as blank, so such names, messages and options fall back to defaults.
bool isBlank(const QString& s) {
    return s.trimmed().isEmpty();
}

// An id member that may come as text or as a number.
QString idText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Integral values below 9e15 in magnitude, where doubles hold integers exactly, print
        // without a fraction: 42.0 gives "42" while 4.5 stays "4.5".
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15) return QString::number(qint64(d));
        return QString::number(d);
    }
    // Null, bool and container ids give empty, which callers treat as a missing id.
    return {};
}

// Any value as the text a user would read.
QString valueText(const QJsonValue& v) {
    // Null and undefined give empty, which callers use to detect a missing message or answer.
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return QString::number(v.toDouble());
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

// The event object appended to a message's events: the event type plus its content.
QJsonObject processEvent(const char* type, const QJsonValue& content) {
    return {{kType, QString::fromLatin1(type)}, {kContent, content}};
}

bool unfinished(const QJsonValue& todo) {
    const QString status = todo.toObject().value(kStatus).toString();
    return status == QLatin1String("pending") || status == QLatin1String("in_progress");
}

// The question text stays; callers that end the message for good also clear pendingQuestion.
void clearQuestion(ChatMessage& m) {
    m.waitingForUser = false;
    m.pendingOptions.clear();
    m.pendingAskTimeoutSec.reset();
}

// Passed to updateMessage so the model reports exactly the roles the change touched.
const QList<int> kQuestionRoles{MRole::WaitingForUserRole, MRole::PendingQuestionRole,
                                MRole::PendingOptionsRole, MRole::PendingAskTimeoutSecRole,
                                MRole::AskExpiredRole, MRole::AutoSelectedAnswerRole};
const QList<int> kToolRoles{MRole::ToolRunningNameRole, MRole::ToolElapsedSecRole,
                            MRole::ToolLimitSecRole};

}  // namespace

FrameDispatcher::FrameDispatcher(Services services, QObject* parent)
    : QObject(parent), m_s(std::move(services)), m_clockAlive(m_s.clock) {
    // Every handler dereferences store and clock without a check.
    Q_ASSERT(m_s.store && m_s.clock);
}

FrameDispatcher::~FrameDispatcher() {
    if (!m_clockAlive) return;
    // Stops the tool timers still running; skipped when m_clockAlive tests false.
    for (const Clock::TimerId id : std::as_const(m_toolTicks)) m_s.clock->stop(id);
}

// ---- helpers -----------------------------------------------------------------------------------

QString FrameDispatcher::conversationFor(const QString& convId) const {
    // An empty id means the current conversation; an empty result is returned as is rather than
    // passed to resolveConversationId.
    const QString id = convId.isEmpty() ? m_s.store->currentConversationId() : convId;
    return id.isEmpty() ? id : m_s.store->resolveConversationId(id);
}

// The registered streaming message of the conversation, when it still exists.
QString FrameDispatcher::streamingId(const QString& convId) const {
    if (convId.isEmpty()) return {};
    const QString id = m_s.store->streaming().get(convId);
    // The register can still name a deleted message; such a stale id returns empty, so handlers
    // take their fallback path.
    return !id.isEmpty() && m_s.store->message(id) ? id : QString();
}

const ChatMessage* FrameDispatcher::lastAssistant(const QString& convId) const {
    const Conversation* c = m_s.store->conversation(convId);
    if (!c) return nullptr;
    // Walks from the end, so the newest assistant message is returned.
    for (auto it = c->messages.crbegin(); it != c->messages.crend(); ++it)
        if (it->isAssistant()) return &*it;
    return nullptr;
}

// "{prefix}-{ms}-{n}": unique even for two placeholders made within one millisecond.
QString FrameDispatcher::localId(const char* prefix) {
    // m_localSeq grows with each call: two ids made at 5000 ms read "recover-5000-3" and
    // "recover-5000-4".
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1String(prefix))
        .arg(m_s.clock->nowMs())
        .arg(++m_localSeq);
}

QString FrameDispatcher::mimeTypeForName(const QString& filename) {
    static const QHash<QString, QString> byExtension{
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xlsx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("xml"), QStringLiteral("text/xml")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
    };
    // The last dot decides and the extension is lower-cased: "REPORT.PDF" maps to application/pdf,
    // "a.tar.gz" and names without a dot fall back to application/octet-stream.
    const int dot = filename.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : filename.mid(dot + 1).toLower();
    return byExtension.value(ext, QStringLiteral("application/octet-stream"));
}

QJsonValue FrameDispatcher::boundedEventContent(const QJsonValue& content) {
    QString full;
    // Strings are measured directly; arrays and objects by their compact JSON length.
    if (content.isString()) {
        if (content.toString().size() <= kMaxEventChars) return content;
        full = content.toString();
    } else if (content.isArray() || content.isObject()) {
        full = valueText(content);
        // Once over kMaxEventChars a container is replaced by truncated text ending in a note of
        // the original length, not by a shorter structure.
        if (full.size() <= kMaxEventChars) return content;
    } else {
        // Numbers, bools and null are short and pass through unchanged.
        return content;
    }
    return full.left(kMaxEventChars) +
           QStringLiteral("\n…（内容过长，已截断；原长 %1 字符）").arg(full.size());
}

QVariantMap FrameDispatcher::pendingLocalReadMap() const {
    // An empty map tells the interface that no local read is waiting.
    if (!m_pendingLocalRead) return {};
    return {{QStringLiteral("id"), m_pendingLocalRead->id},
            {QStringLiteral("path"), m_pendingLocalRead->path},
            {QStringLiteral("kind"), m_pendingLocalRead->kind},
            {QStringLiteral("convId"), m_pendingLocalRead->convId}};
}

void FrameDispatcher::clearPendingLocalRead() {
    // The signal fires only when a request was actually dropped.
    if (!m_pendingLocalRead) return;
    m_pendingLocalRead.reset();
    emit pendingLocalReadChanged();
}

// ---- dispatch ----------------------------------------------------------------------------------

void FrameDispatcher::handleFrame(const QJsonObject& frame, const QString& convId) {
    const QJsonValue typeValue = frame.value(kType);
    // A non-string type becomes empty, matches no branch and is reported as unknown via valueText.
    const QString type = typeValue.toString();
    const QString c = conversationFor(convId);
    // A throwing handler costs only its own frame; the exception is logged and the next frame is
    // handled normally.
    try {
        if (type == QLatin1String("message_update")) return onMessageUpdate(frame, c);
        if (type == QLatin1String("message_start")) return onMessageStart(c);
        if (type == QLatin1String("tool_execution_start")) return onToolStart(frame, c);
        if (type == QLatin1String("tool_progress")) return onToolProgress(frame, c);
        if (type == QLatin1String("tool_execution_update"))
            return onToolEvent(frame.value(kContent), "tool_progress", c);
        if (type == QLatin1String("tool_execution_end")) {
            // The tool's elapsed-time timer stops before its result is added.
            stopToolTick(streamingId(c));
            return onToolEvent(frame.value(QStringLiteral("result")), "tool_result", c);
        }
        if (type == QLatin1String("ask_user")) return onAskUser(frame, c);
        if (type == QLatin1String("ask_auto_selected")) return onAskAutoSelected(frame, c);
        if (type == QLatin1String("ask_expired")) return onAskExpired(c);
        if (type == QLatin1String("local_read_request")) return onLocalReadRequest(frame, c);
        if (type == QLatin1String("file_download")) return onFileDownload(frame, c);
        if (type == QLatin1String("todo_update")) return onTodoUpdate(frame, c);
        if (type == QLatin1String("subtask")) return onSubtask(frame, c);
        if (type == QLatin1String("context_status")) return onContextStatus(frame, c);
        if (type == QLatin1String("context_compacted")) return onContextCompacted(frame, c);
        if (type == QLatin1String("error")) return onError(frame, c);
        if (type == QLatin1String("agent_end")) return onAgentEnd(c);
        // Meeting frames do not use the conversation.
        if (type.startsWith(QLatin1String("meeting_"))) return onMeetingFrame(type, frame);
        static const QStringList kNoEffect{
            QStringLiteral("chat_start"), QStringLiteral("agent_start"), QStringLiteral("turn_start"),
            QStringLiteral("turn_end"),   QStringLiteral("message_end"), QStringLiteral("chat_end"),
            QStringLiteral("file_received")};
        // Known types that need no action return without a warning.
        if (kNoEffect.contains(type)) return;
        const QString shown = typeValue.isString() ? type : valueText(typeValue);
        qWarning().noquote() << "[Chat] Unknown message type:" << shown;
        emit unknownFrame(shown);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Chat] frame" << type << "dropped:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[Chat] frame" << type << "dropped";
    }
}

void FrameDispatcher::onMessageUpdate(const QJsonObject& frame, const QString& c) {
    // Only text and thinking deltas are used; other kinds of assistant events are ignored.
    const QJsonObject ev = frame.value(QStringLiteral("assistantMessageEvent")).toObject();
    const QString kind = text(ev, kType);
    const bool isText = kind == QLatin1String("text_delta");
    if (!isText && kind != QLatin1String("thinking_delta")) return;
    const QJsonValue deltaValue = ev.value(QStringLiteral("delta"));
    // A delta that is not text drops the frame; an empty text delta is still accepted.
    if (!deltaValue.isString()) {
        qWarning().noquote() << "[Chat] message_update without a text delta dropped";
        return;
    }
    const QString delta = deltaValue.toString();
    ConversationStore* store = m_s.store;
    // The common case: one append on the registered message, one dataChanged.
    const QString registered = c.isEmpty() ? QString() : store->streaming().get(c);
    if (!registered.isEmpty()) {
        // An empty delta on a live registered message changes nothing; if that message is gone,
        // the frame goes on to recovery.
        if (delta.isEmpty() && store->message(registered)) return;
        // An append that returns false, as for a registered message no longer in the store, falls
        // through to recovery.
        if (isText ? store->appendStreamChunk(registered, delta)
                   : store->appendThinkingChunk(registered, delta))
            return;
    }
    // Recovery needs a known conversation to hold the new placeholder.
    if (c.isEmpty() || !store->conversation(c)) return;
    const QString id = localId("recover");
    store->addMessage(ConversationStore::placeholder(id, c, m_s.clock->nowMs()));
    // Registering the placeholder sends later deltas through the fast path above.
    store->streaming().set(c, id);
    qInfo().noquote() << "[Chat] recovery streaming placeholder created:" << id;
    if (delta.isEmpty()) return;
    if (isText)
        store->appendStreamChunk(id, delta);
    else
        store->appendThinkingChunk(id, delta);
}

void FrameDispatcher::onMessageStart(const QString& c) {
    const QString m = streamingId(c);
    // streamingId only returns ids of existing messages, so message(m) is not null here.
    if (m.isEmpty() || isBlank(m_s.store->message(m)->content)) return;
    // Text written before the new message began moves into the events as tool progress, so the
    // visible content restarts empty.
    m_s.store->updateMessage(m, [](ChatMessage& msg) {
        msg.events.append(processEvent("tool_progress", boundedEventContent(msg.content)));
        msg.content.clear();
    }, {MRole::ContentRole, MRole::EventsRole});
}

// With anyTextMember the members are tried in order and the first non-empty text wins; otherwise
// only "question" is read.
FrameDispatcher::Question FrameDispatcher::readQuestion(const QJsonObject& frame, bool anyTextMember) {
    Question q;
    if (anyTextMember) {
        for (const char* key : {"question", "prompt", "query", "content", "text", "message"}) {
            const QString t = text(frame, QString::fromLatin1(key));
            if (!t.isEmpty()) {
                q.text = t;
                break;
            }
        }
    } else {
        q.text = text(frame, u"question");
    }
    const QJsonValue options = frame.value(QStringLiteral("options"));
    if (options.isArray())
        for (const QJsonValue& o : options.toArray())
            if (o.isString() && !isBlank(o.toString())) q.options.append(o.toString());
    const QJsonValue timeout = frame.value(QStringLiteral("timeoutSec"));
    // Only a positive finite timeout is kept; anything else leaves timeoutSec unset.
    if (timeout.isDouble() && timeout.toDouble() > 0 && std::isfinite(timeout.toDouble()))
        q.timeoutSec = timeout.toDouble();
    return q;
}

void FrameDispatcher::openQuestion(const QString& messageId, const Question& q) {
    m_s.store->updateMessage(messageId, [&](ChatMessage& m) {
        m.waitingForUser = true;
        // Without question text a default prompt is shown.
        m.pendingQuestion = q.text.isEmpty() ? QStringLiteral("请回复") : q.text;
        m.pendingOptions = q.options;
        m.pendingAskTimeoutSec = q.timeoutSec;
    }, kQuestionRoles);
}

void FrameDispatcher::onToolStart(const QJsonObject& frame, const QString& c) {
    const QString m = streamingId(c);
    if (m.isEmpty()) return;
    const QString tool = text(frame, u"toolName");
    // An ask_user tool call opens a question on the message instead of logging a tool call.
    if (tool == QLatin1String("ask_user")) return openQuestion(m, readQuestion(frame, true));
    // The previous tool's timer stops; elapsed and limit restart at 0, so no ticking until a
    // progress frame reports time.
    stopToolTick(m);
    m_s.store->updateMessage(m, [&](ChatMessage& msg) {
        msg.events.append(processEvent("tool_call", toolActivityLabel(tool)));
        msg.toolElapsedSec = 0;
        msg.toolLimitSec = 0;
        msg.toolRunningName = tool;
    }, kToolRoles + QList<int>{MRole::EventsRole});
}

void FrameDispatcher::onToolProgress(const QJsonObject& frame, const QString& c) {
    const QString m = streamingId(c);
    if (m.isEmpty()) return;
    auto seconds = [&](const char* key) {
        const QJsonValue v = frame.value(QLatin1String(key));
        // Missing or non-finite seconds count as 0.
        return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
    };
    const double elapsed = seconds("elapsedSec");
    const double limit = seconds("limitSec");
    m_s.store->updateMessage(m, [&](ChatMessage& msg) {
        msg.toolElapsedSec = elapsed;
        msg.toolLimitSec = limit;
        msg.toolRunningName = text(frame, u"toolName");
    }, kToolRoles);
    // Positive elapsed time starts the ticking timer, which does nothing when one already runs;
    // zero stops it.
    if (elapsed > 0)
        startToolTick(m);
    else
        stopToolTick(m);
}

void FrameDispatcher::onToolEvent(const QJsonValue& content, const char* type, const QString& c) {
    const QString m = streamingId(c);
    if (m.isEmpty()) return;
    // A missing, null or empty content adds nothing.
    if (content.isUndefined() || content.isNull()) return;
    if (content.isString() && content.toString().isEmpty()) return;
    m_s.store->appendEvent(m, processEvent(type, boundedEventContent(content)));
}

void FrameDispatcher::onAskUser(const QJsonObject& frame, const QString& c) {
    const Question q = readQuestion(frame, false);
    const QString m = streamingId(c);
    // Without a live streaming message the question goes to the newest assistant message, which is
    // made streaming again.
    if (!m.isEmpty()) return openQuestion(m, q);
    const ChatMessage* last = lastAssistant(c);
    if (!last) return;
    const QString id = last->id;
    openQuestion(id, q);
    m_s.store->updateMessage(id, [](ChatMessage& msg) { msg.isStreaming = true; },
                             {MRole::IsStreamingRole});
    // Registering it sends the answer's turn and later frames to this message.
    m_s.store->streaming().set(c, id);
    qInfo().noquote() << "[Chat] ask_user fallback to last assistant msg:" << id;
}

void FrameDispatcher::onAskAutoSelected(const QJsonObject& frame, const QString& c) {
    const QString answer = valueText(frame.value(QStringLiteral("answer")));
    const QJsonValue t = frame.value(QStringLiteral("timeoutSec"));
    // A missing or non-finite timeout uses kDefaultAskTimeoutSec for the notice.
    const double timeout = t.isDouble() && std::isfinite(t.toDouble()) ? t.toDouble() : kDefaultAskTimeoutSec;
    if (const Conversation* conv = m_s.store->conversation(c)) {
        QStringList waiting;
        // Every waiting message in the conversation is closed, not only the streaming one; ids are
        // gathered before any update.
        for (const ChatMessage& msg : conv->messages)
            if (msg.waitingForUser) waiting.append(msg.id);
        for (const QString& id : std::as_const(waiting)) {
            m_s.store->updateMessage(id, [&](ChatMessage& msg) {
                clearQuestion(msg);
                msg.askExpired = false;
                msg.autoSelectedAnswer = answer;
            }, kQuestionRoles);
        }
    }
    if (m_s.toasts) {
        // Rounded to whole minutes and at least 1: 150 s gives 3, 20 s gives 1.
        const int minutes = std::max(1, int(std::lround(timeout / 60)));
        m_s.toasts->info(QStringLiteral("超过 %1 分钟未选择，已自动采用推荐项：%2").arg(minutes).arg(answer));
    }
}

void FrameDispatcher::onAskExpired(const QString& c) {
    const Conversation* conv = m_s.store->conversation(c);
    if (!conv) return;
    QStringList waiting;
    for (const ChatMessage& msg : conv->messages)
        if (msg.waitingForUser) waiting.append(msg.id);
    const QString registered = m_s.store->streaming().get(c);
    // Each waiting message ends as delivered with its question marked expired.
    for (const QString& id : std::as_const(waiting)) {
        m_s.store->updateMessage(id, [](ChatMessage& msg) {
            clearQuestion(msg);
            msg.askExpired = true;
            msg.isStreaming = false;
            msg.status = QStringLiteral("delivered");
        }, kQuestionRoles + QList<int>{MRole::IsStreamingRole, MRole::StatusRole});
        // Expiring the registered message also ends its streaming: timer stopped and register
        // entry removed.
        if (id == registered) {
            stopToolTick(id);
            m_s.store->streaming().remove(c);
        }
    }
}

void FrameDispatcher::onLocalReadRequest(const QJsonObject& frame, const QString& c) {
    LocalReadRequest request;
    request.id = idText(frame.value(QStringLiteral("id")));
    request.path = text(frame, u"path");
    // Any kind other than "list" is treated as "read".
    request.kind = text(frame, u"kind") == QLatin1String("list") ? QStringLiteral("list")
                                                                 : QStringLiteral("read");
    request.convId = c;
    if (request.id.isEmpty() || request.path.isEmpty() || c.isEmpty()) {
        qWarning().noquote() << "[Chat] local_read_request without id, path or conversation dropped";
        return;
    }
    // An installed handler returning true takes the request; otherwise it waits as the one pending
    // request, replacing any earlier one.
    if (m_localRead && m_localRead(request)) return;
    m_pendingLocalRead = request;
    emit pendingLocalReadChanged();
}

void FrameDispatcher::onFileDownload(const QJsonObject& frame, const QString& c) {
    QString filename = text(frame, u"filename");
    if (isBlank(filename)) filename = QStringLiteral("file");
    QString mimeType = text(frame, u"mimeType");
    if (isBlank(mimeType)) mimeType = mimeTypeForName(filename);
    // The file is dropped when no existing conversation can hold it, before anything is cached.
    if (c.isEmpty() || !m_s.store->conversation(c)) {
        qWarning().noquote() << "[Chat] file_download 无可归属会话，丢弃:" << filename;
        return;
    }
    const QJsonValue contentValue = frame.value(kContent);
    // Non-string content is stored as empty; the warning fires only when a value was present but
    // not text.
    const QString content = contentValue.isString() ? contentValue.toString() : QString();
    if (!contentValue.isString() && !contentValue.isUndefined() && !contentValue.isNull())
        qWarning().noquote() << "[Chat] file_download with unreadable content:" << filename;
    // The cache ignores contents shorter than its minimum length.
    m_s.store->fileContentCache().put(c, filename, content);

    // The file goes to the streaming message, else the newest assistant message, else a new
    // placeholder.
    QString target = streamingId(c);
    if (target.isEmpty()) {
        if (const ChatMessage* last = lastAssistant(c)) {
            target = last->id;
            qInfo().noquote() << "[Chat] file_download 无流式气泡，挂到最近 assistant 消息:" << target;
        } else {
            target = localId("file");
            ChatMessage holder = ConversationStore::placeholder(target, c, m_s.clock->nowMs());
            // The placeholder is not streaming, so it does not look like a running turn.
            holder.isStreaming = false;
            m_s.store->addMessage(std::move(holder));
            qInfo().noquote() << "[Chat] file_download 新建占位消息承接文件:" << target;
        }
    }
    QJsonObject file{{QStringLiteral("filename"), filename},
                     {QStringLiteral("mimeType"), mimeType},
                     {QStringLiteral("data"), content},
                     {QStringLiteral("timestamp"), double(m_s.clock->nowMs())}};
    const QJsonValue poster = frame.value(QStringLiteral("poster"));
    if (poster.isString()) file.insert(QStringLiteral("poster"), poster);
    m_s.store->appendFile(target, file);

    // Only a named target saves: false, numbers, objects and empty texts do not.
    const QJsonValue saveTo = frame.value(QStringLiteral("saveTo"));
    if (!saveTo.isString() || saveTo.toString().trimmed().isEmpty() || !m_s.autoSave) return;
    // autoSave may report back after the dispatcher is gone; the QPointer turns such a late call
    // into a no-op.
    QPointer<FrameDispatcher> self(this);
    auto reported = std::make_shared<bool>(false);  // one error toast per delivered file
    // An empty path means failure; a non-empty path is success and needs nothing more.
    auto failed = [self, filename, reported](const QString& path) {
        if (!path.isEmpty() || !self || !self->m_s.toasts || *reported) return;
        *reported = true;
        self->m_s.toasts->error(QStringLiteral("「%1」保存失败，可点卡片重新下载").arg(filename));
    };
    // An autoSave that throws is reported like a failed save.
    try {
        m_s.autoSave(content, filename, saveTo.toString(), failed);
    } catch (...) {
        failed(QString());
    }
}

void FrameDispatcher::onTodoUpdate(const QJsonObject& frame, const QString& c) {
    const QString named = text(frame, u"conversationId");
    // A conversationId in the frame overrides the frame's conversation and is resolved through the
    // aliases.
    const QString target = named.isEmpty() ? c : m_s.store->resolveConversationId(named);
    if (target.isEmpty()) return;
    const QJsonValue todos = frame.value(QStringLiteral("todos"));
    if (todos.isNull()) return m_s.store->updateConversationTodos(target, std::nullopt);
    if (!todos.isArray()) {
        qWarning().noquote() << "[Chat] todo_update with unreadable todos dropped";
        return;
    }
    QJsonArray items;
    // Non-object items are dropped; the rest replace the whole list.
    for (const QJsonValue& item : todos.toArray())
        if (item.isObject()) items.append(item);
    m_s.store->updateConversationTodos(target, items);
}

void FrameDispatcher::onSubtask(const QJsonObject& frame, const QString& c) {
    const QString id = idText(frame.value(QStringLiteral("id")));
    const Conversation* conv = m_s.store->conversation(c);
    if (!conv || id.isEmpty()) return;
    QJsonArray list = conv->subtasks.value_or(QJsonArray());
    int at = -1;
    for (int i = 0; i < list.size(); ++i)
        if (idText(list[i].toObject().value(QStringLiteral("id"))) == id) at = i;
    const QString phase = text(frame, u"phase");
    if (phase == QLatin1String("start")) {
        // A second start for an id already listed is ignored.
        if (at >= 0) return;
        const QString description = text(frame, u"description");
        list.append(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("description"),
                                 isBlank(description) ? QStringLiteral("子任务") : description},
                                {QStringLiteral("phase"), QStringLiteral("running")}});
    } else if (phase == QLatin1String("progress")) {
        // Progress and end frames for an unknown subtask id are ignored.
        if (at < 0) return;
        QJsonObject item = list[at].toObject();
        item.insert(QStringLiteral("tool"), text(frame, u"tool"));
        item.insert(QStringLiteral("detail"), text(frame, u"detail"));
        list[at] = item;
    } else if (phase == QLatin1String("end")) {
        if (at < 0) return;
        QJsonObject item = list[at].toObject();
        // A missing or non-bool ok marks the subtask failed.
        const bool ok = frame.value(QStringLiteral("ok")).toBool(false);
        item.insert(QStringLiteral("phase"), ok ? QStringLiteral("done") : QStringLiteral("failed"));
        const QString summary = text(frame, u"summary");
        if (summary.isEmpty())
            item.remove(QStringLiteral("summary"));
        else
            item.insert(QStringLiteral("summary"), summary);
        // Tool and detail describe running work only, so they are removed at the end.
        item.remove(QStringLiteral("tool"));
        item.remove(QStringLiteral("detail"));
        list[at] = item;
    } else {
        // An unknown phase leaves the list unchanged.
        return;
    }
    m_s.store->updateConversationSubtasks(c, list);
}

void FrameDispatcher::onContextStatus(const QJsonObject& frame, const QString& c) {
    if (!m_s.store->conversation(c)) return;
    const QJsonValue tokens = frame.value(QStringLiteral("tokens"));
    ConversationStore::ContextState state;
    // Missing or non-finite tokens first reset the stored context; the state written below then
    // has no contextTokens.
    if (tokens.isDouble() && std::isfinite(tokens.toDouble()))
        state.contextTokens = tokens.toDouble();
    else
        m_s.store->setConversationContext(c, std::nullopt);  // tokens become null
    state.suggestCompact = frame.value(QStringLiteral("suggestCompact")).toBool(false);
    state.compacting = frame.value(QStringLiteral("compacting")).toBool(false);
    m_s.store->setConversationContext(c, state);
}

void FrameDispatcher::onContextCompacted(const QJsonObject& frame, const QString& c) {
    if (!m_s.store->conversation(c)) return;
    // After compaction the context state resets until the next context_status.
    m_s.store->setConversationContext(c, std::nullopt);
    if (!m_s.toasts) return;
    if (frame.value(QStringLiteral("ok")).toBool(false)) {
        m_s.toasts->success(text(frame, u"source") == QLatin1String("auto")
                                ? QStringLiteral("上下文过长，已自动压缩")
                                : QStringLiteral("上下文已压缩"));
    } else {
        QString message = valueText(frame.value(QStringLiteral("message")));
        if (message.isEmpty()) message = QStringLiteral("未知错误");
        m_s.toasts->error(QStringLiteral("上下文压缩失败：%1").arg(message));
    }
}

void FrameDispatcher::failMessage(const QString& messageId, const QString& convId, const QString& error) {
    // The message keeps no running tool or question and shows the error text in place of its
    // content.
    stopToolTick(messageId);
    m_s.store->updateMessage(messageId, [&](ChatMessage& m) {
        m.isStreaming = false;
        m.status = QStringLiteral("error");
        m.content = error;
        m.toolRunningName.clear();
        m.toolElapsedSec = 0;
        m.toolLimitSec = 0;
        clearQuestion(m);
        m.pendingQuestion.clear();
    }, {});
    // Subtasks still running when the turn fails end as done with the summary passed here.
    endRunningSubtasks(convId, QStringLiteral("已终止"));
}

void FrameDispatcher::endRunningSubtasks(const QString& convId, const QString& summary) {
    const Conversation* conv = m_s.store->conversation(convId);
    if (!conv || !conv->subtasks) return;
    QJsonArray list = *conv->subtasks;
    bool changed = false;
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject item = list[i].toObject();
        // Only running items change; an existing summary is kept.
        if (item.value(QStringLiteral("phase")).toString() != QLatin1String("running")) continue;
        item.insert(QStringLiteral("phase"), QStringLiteral("done"));
        if (item.value(QStringLiteral("summary")).toString().isEmpty())
            item.insert(QStringLiteral("summary"), summary);
        list[i] = item;
        changed = true;
    }
    if (changed) m_s.store->updateConversationSubtasks(convId, list);
}

void FrameDispatcher::failUnfinishedTodos(const QString& convId) {
    const Conversation* conv = m_s.store->conversation(convId);
    if (!conv || !conv->todos) return;
    QJsonArray todos = *conv->todos;
    bool changed = false;
    for (int i = 0; i < todos.size(); ++i) {
        if (!unfinished(todos[i])) continue;
        QJsonObject item = todos[i].toObject();
        item.insert(kStatus, QStringLiteral("failed"));
        todos[i] = item;
        changed = true;
    }
    if (changed) m_s.store->updateConversationTodos(convId, todos);
}

void FrameDispatcher::onError(const QJsonObject& frame, const QString& c) {
    // The active turn ends even when no message can be found to fail.
    if (!c.isEmpty()) m_s.store->activeTurns().remove(c);
    QString message = valueText(frame.value(QStringLiteral("message")));
    if (isBlank(message)) message = QStringLiteral("处理失败");
    const QJsonValue code = frame.value(QStringLiteral("code"));
    // Only a finite numeric code is broadcast, and only when a broadcast callback exists.
    if (code.isDouble() && std::isfinite(code.toDouble()) && m_s.broadcast)
        m_s.broadcast(int(code.toDouble()), message);
    qWarning().noquote() << "[Chat] Error:" << message;

    // The registered message fails first; without one, the last streaming message in list order is
    // failed instead.
    const QString m = streamingId(c);
    if (!m.isEmpty()) {
        failMessage(m, c, message);
        m_s.store->streaming().remove(c);
        emit turnEnded(c);
        return;
    }
    const Conversation* conv = m_s.store->conversation(c);
    if (!conv) return;
    QString last;
    for (const ChatMessage& msg : conv->messages)
        if (msg.isStreaming) last = msg.id;
    if (last.isEmpty()) return;
    failMessage(last, c, message);
    emit turnEnded(c);
}

// The turn is over: the composer may send the next queued message.
void FrameDispatcher::finishTurn(const QString& convId) {
    emit turnEnded(convId);
}

void FrameDispatcher::onAgentEnd(const QString& c) {
    qInfo().noquote() << "[Chat] end event:" << c;
    ConversationStore* store = m_s.store;
    const QString m = streamingId(c);
    if (!m.isEmpty()) {
        // onAgentEnd leaves the streaming register, active turn and timer as they are while the
        // question is open.
        if (store->message(m)->waitingForUser) return;  // the turn stays open for the answer
        stopToolTick(m);
        store->updateMessage(m, [](ChatMessage& msg) {
            msg.isStreaming = false;
            msg.status = QStringLiteral("delivered");
        }, {MRole::IsStreamingRole, MRole::StatusRole});
        store->streaming().remove(c);
        store->activeTurns().remove(c);
        endRunningSubtasks(c, QStringLiteral("已结束"));
        failUnfinishedTodos(c);
        // The queue is asked before turnEnded is emitted, since receivers of that signal may send
        // the queued message; the reload is skipped when one is queued.
        const bool queued = m_queueProbe && m_queueProbe(c);
        finishTurn(c);
        if (!queued) store->loadMessages(c);
        return;
    }
    const Conversation* conv = store->conversation(c);
    if (!conv) return;
    // Without a registered message, history is reloaded first and every message streaming at this
    // moment is then closed.
    QStringList streaming;
    for (const ChatMessage& msg : conv->messages)
        if (msg.isStreaming) streaming.append(msg.id);
    QPointer<FrameDispatcher> self(this);
    // Ids and conversation are captured by value; the QPointer turns the callback into a no-op if
    // the dispatcher is gone by the time loading ends.
    store->loadMessages(c, [self, c, streaming](bool) {
        if (!self) return;
        ConversationStore* store = self->m_s.store;
        for (const QString& id : streaming) {
            self->stopToolTick(id);
            store->updateMessage(id, [](ChatMessage& msg) {
                msg.isStreaming = false;
                msg.status = QStringLiteral("delivered");
            }, {MRole::IsStreamingRole, MRole::StatusRole});
        }
        store->streaming().remove(c);
        store->activeTurns().remove(c);
        self->endRunningSubtasks(c, QStringLiteral("已结束"));
        self->failUnfinishedTodos(c);
        self->finishTurn(c);
    });
}

void FrameDispatcher::onMeetingFrame(const QString& type, const QJsonObject& frame) {
    ConversationStore* store = m_s.store;
    if (type == QLatin1String("meeting_transcript")) {
        const QJsonValue t = frame.value(QStringLiteral("text"));
        // A non-string transcript is ignored.
        if (t.isString()) store->setMeetingTranscript(t.toString());
    } else if (type == QLatin1String("meeting_error")) {
        QString error = text(frame, u"error");
        if (error.isEmpty()) error = QStringLiteral("语音识别服务异常");
        // Meeting failures store an empty result with the error text, or a default text when none
        // was sent.
        store->setMeetingResult({}, error);
    } else if (type == QLatin1String("meeting_credit_exhausted")) {
        QString message = text(frame, u"message");
        if (message.isEmpty()) message = QStringLiteral("积分已用尽，会议已终止。请充值后重新开始会议。");
        store->setMeetingResult({}, message);
        if (m_s.broadcast) m_s.broadcast(452, message);
    } else if (type != QLatin1String("meeting_started") && type != QLatin1String("meeting_stopped")) {
        // The recorder reads its own start and stop frames; anything else is unknown.
        qWarning().noquote() << "[Chat] Unknown message type:" << type;
        emit unknownFrame(type);
    }
}

// ---- stopping a turn ---------------------------------------------------------------------------

bool FrameDispatcher::stopTurn() {
    // An empty id stands for the current conversation.
    return stopTurn(QString());
}

bool FrameDispatcher::stopTurn(const QString& convId) {
    ConversationStore* store = m_s.store;
    const QString t = conversationFor(convId);
    const Conversation* conv = store->conversation(t);
    if (!conv) return false;
    QString s;
    // The first streaming message is the target; failing that, the first message waiting for an
    // answer.
    for (const ChatMessage& msg : conv->messages)
        if (msg.isStreaming) {
            s = msg.id;
            break;
        }
    if (s.isEmpty())
        for (const ChatMessage& msg : conv->messages)
            if (msg.waitingForUser) {
                s = msg.id;
                break;
            }
    const bool hasUnfinished =
        conv->todos && std::any_of(conv->todos->cbegin(), conv->todos->cend(), unfinished);
    if (s.isEmpty() && !store->activeTurns().has(t) && !hasUnfinished) return false;

    // The abort is sent before local state changes; without a send callback only local state is
    // reset.
    if (m_s.send) m_s.send(QJsonObject{{kType, QStringLiteral("abort")}}, t);
    if (!s.isEmpty()) {
        stopToolTick(s);
        store->updateMessage(s, [](ChatMessage& m) {
            m.isStreaming = false;
            m.status = QStringLiteral("delivered");
            const QString stopped = QStringLiteral("⏹ 已终止任务");
            // The stop marker is appended after existing text, or replaces blank content.
            m.content = isBlank(m.content) ? stopped : m.content + QStringLiteral("\n\n") + stopped;
            clearQuestion(m);
            m.pendingQuestion.clear();
            m.toolRunningName.clear();
            m.toolElapsedSec = 0;
            m.toolLimitSec = 0;
        }, {});
        store->streaming().remove(t);
    }
    store->updateConversationTodos(t, std::nullopt);
    store->activeTurns().remove(t);
    return true;
}

// ---- the running tool's clock ------------------------------------------------------------------

void FrameDispatcher::startToolTick(const QString& messageId) {
    // One timer per message; a repeated start keeps the existing timer.
    if (messageId.isEmpty() || m_toolTicks.contains(messageId)) return;
    const Clock::TimerId timer = m_s.clock->every(kToolTickMs, this, [this, messageId] {
        const ChatMessage* m = m_s.store->message(messageId);
        // The timer stops itself once the message is gone, no longer streaming or has no running
        // tool with positive elapsed time.
        if (!m || !m->isStreaming || m->toolRunningName.isEmpty() || m->toolElapsedSec <= 0) {
            stopToolTick(messageId);
            return;
        }
        m_s.store->updateMessage(messageId, [](ChatMessage& msg) {
            msg.toolElapsedSec += kToolTickMs / 1000.0;
            // Elapsed time is capped at a set limit: with limit 30 and elapsed 29.5, a one-second
            // step gives 30.
            if (msg.toolLimitSec > 0) msg.toolElapsedSec = std::min(msg.toolElapsedSec, msg.toolLimitSec);
        }, {MRole::ToolElapsedSecRole});
    });
    m_toolTicks.insert(messageId, timer);
}

void FrameDispatcher::stopToolTick(const QString& messageId) {
    if (messageId.isEmpty()) return;
    const auto it = m_toolTicks.find(messageId);
    if (it == m_toolTicks.end()) return;
    // The timer is stopped on the clock before its id is forgotten, so no tick fires for an
    // untracked message.
    m_s.clock->stop(*it);
    m_toolTicks.erase(it);
}

}  // namespace lumova

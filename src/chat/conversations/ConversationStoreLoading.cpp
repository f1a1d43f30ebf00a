/*
 * Fetches the conversation list and message history from the service and folds each reply into the
 * store. Every request captures m_generation. History requests also take a per-conversation token
 * from m_nextToken. A reply whose generation or token is no longer the latest is dropped, so
 * workspace resets and newer reloads win. A first-page reload rebuilds the messages from the
 * service, keeps local streaming and unconfirmed outbox messages, and moves local markers onto the
 * stored copies. Older pages are prepended, and the assistant run split at the page boundary is
 * joined.
 */
#include "ConversationStore.h"
#include "ConversationStoreSupport.h"
#include "ConversationRules.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

namespace lumova {

using namespace conversation_store;
using MRole = MessageListModel::Role;
using CRole = ConversationListModel::Role;

// ---- the list ----------------------------------------------------------------------------------

void ConversationStore::loadConversations() {
    loadConversationsThen({});
}

void ConversationStore::retryLoadConversations() {
    // Acts only after a failed load that is not already being fetched; a loaded list has an empty
    // error and is left alone.
    if (m_listLoading || m_listError.isEmpty()) return;
    // m_loaded must drop here, or loadConversationsThen would return at once.
    m_loaded = false;
    m_listError.clear();
    emit loadedChanged();
    // The workspace is read now, so turn recovery targets the workspace this retry was made for.
    const QString workspace = currentWorkspace();
    loadConversationsThen([this, workspace] { recoverTurns(workspace); });
}

void ConversationStore::loadConversationsThen(std::function<void()> then) {
    // A fetch under way, or a list already loaded, makes this do nothing, and `then` is never
    // called.
    if (m_listLoading || m_loaded) return;
    m_listLoading = true;
    const quint64 generation = m_generation;
    const QString workspace = currentWorkspace();
    QString path = QStringLiteral("/api/conversations");
    // Without a workspace, the unfiltered path is requested.
    if (!workspace.isEmpty()) path += QStringLiteral("?workspaceId=") + encoded(workspace);
    m_request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), this,
              [this, generation, then = std::move(then)](JsonResult result) {
        // A dropped reply leaves m_listLoading as it is and does not run `then`.
        if (generation != m_generation) return;  // the list of an earlier workspace
        m_listLoading = false;
        if (!result.ok()) {
            qWarning().noquote() << "[ChatStore] Failed to load conversations:" << result.error().message;
            // A failure still counts as loaded, so loadConversations will not fetch again by
            // itself; retryLoadConversations is the way back, and it checks the error set here.
            m_loaded = true;
            // An empty service message falls back to a fixed text, so listError is never empty
            // after a failure, which retryLoadConversations relies on.
            m_listError = result.error().message.isEmpty() ? QStringLiteral("加载失败")
                                                            : result.error().message;
            emit loadedChanged();
            if (then) then();
            return;
        }
        const QJsonValue body = result.value();
        // The body may be a bare array or an object holding a conversations array; anything else
        // gives no records.
        const QJsonArray records = body.isArray() ? body.toArray()
                                                  : body.toObject().value(u"conversations").toArray();
        QList<Conversation> list;
        QSet<QString> ids;
        QString first;
        for (const QJsonValue& record : records) {
            // Conversations that the service reports with no messages are left out.
            if (serviceMessageCount(record) <= 0) continue;
            auto c = conversationFromService(record);
            // Unreadable records and repeated ids are skipped; the first occurrence wins.
            if (!c || ids.contains(c->id)) continue;
            // This is the first kept record in service order, not in sorted order; it becomes
            // current once the list is in place.
            if (first.isEmpty()) first = c->id;
            ids.insert(c->id);
            list.append(std::move(*c));
        }
        // A local conversation the service does not know yet survives the reload only if it
        // already holds messages.
        for (const Conversation& c : std::as_const(m_conversations))
            if (c.local && !c.messages.isEmpty() && !ids.contains(c.id)) list.append(c);
        // Conversations that compare equal keep service order, then local order.
        std::stable_sort(list.begin(), list.end(), compareConversations);
        replaceAll(std::move(list));
        m_loaded = true;
        m_listError.clear();
        emit loadedChanged();
        // When the service gave no usable conversation, the current choice is not touched here.
        if (!first.isEmpty()) setCurrentConversation(first);
        if (then) then();
    });
}

// ---- history -----------------------------------------------------------------------------------

namespace {

// The stop marker ends a reply that was stopped and is matched with endsWith.
const QString kStoppedMarker = QStringLiteral("⏹ 已终止任务");

// A finished reply of this client with something the service's copy lacks: the error text of a
// failed turn, an expired question, the stop marker.
bool hasLocalMarker(const ChatMessage& m) {
    return m.isAssistant() && !m.isStreaming &&
           (m.status == QLatin1String("error") || m.askExpired || m.content.endsWith(kStoppedMarker));
}

// Each kind of marker is copied on its own. An error replaces the stored content as a whole.
void applyMarker(const ChatMessage& local, ChatMessage& stored) {
    if (local.status == QLatin1String("error")) {
        stored.status = local.status;
        stored.content = local.content;
    }
    if (local.askExpired) {
        stored.askExpired = true;
        stored.pendingQuestion = local.pendingQuestion;
        stored.pendingOptions = local.pendingOptions;
        stored.pendingAskTimeoutSec = local.pendingAskTimeoutSec;
        stored.autoSelectedAnswer = local.autoSelectedAnswer;
    }
    // The stop marker is added once. A stored "Done" becomes "Done", a blank line, then the
    // marker; stored text of only whitespace becomes the marker alone.
    if (local.content.endsWith(kStoppedMarker) && !stored.content.endsWith(kStoppedMarker))
        stored.content = stored.content.trimmed().isEmpty()
                             ? kStoppedMarker
                             : stored.content + QStringLiteral("\n\n") + kStoppedMarker;
}

}  // namespace

// The reply a local message answered is found through the user message before it (by id, else
// the newest stored user message with its text); its stored copy (the first assistant message
// after that user message) takes the marker. Without a stored copy the local message stays.
void ConversationStore::keepLocalMarkers(const QList<ChatMessage>& present,
                                         const QSet<QString>& storedIds,
                                         QList<ChatMessage>& loaded) {
    for (int i = 0; i < present.size(); ++i) {
        const ChatMessage& local = present[i];
        if (!hasLocalMarker(local)) continue;
        if (storedIds.contains(local.id)) {  // merged on an earlier reload: same id
            // Applied to every loaded message that carries that id.
            for (ChatMessage& stored : loaded)
                if (stored.id == local.id) applyMarker(local, stored);
            continue;
        }
        const ChatMessage* asked = nullptr;
        // The nearest user message before the local one is taken as the question it answered.
        for (int j = i - 1; j >= 0 && !asked; --j)
            if (present[j].isUser()) asked = &present[j];
        int userRow = -1;
        if (asked) {
            // Searched by id first, newest first; only when that fails, by identical text, also
            // newest first.
            for (int k = int(loaded.size()) - 1; k >= 0 && userRow < 0; --k)
                if (loaded[k].isUser() && loaded[k].id == asked->id) userRow = k;
            for (int k = int(loaded.size()) - 1; k >= 0 && userRow < 0; --k)
                if (loaded[k].isUser() && loaded[k].content == asked->content) userRow = k;
        }
        int replyRow = -1;
        // Searches only up to the next user message. Nothing is searched when no user row was
        // found.
        for (int k = userRow + 1; userRow >= 0 && k < loaded.size() && !loaded[k].isUser(); ++k) {
            if (loaded[k].isAssistant()) {
                replyRow = k;
                break;
            }
        }
        if (replyRow >= 0)
            applyMarker(local, loaded[replyRow]);
        else if (userRow >= 0)
            loaded.insert(userRow + 1, local);  // by position: the two clocks may disagree
        else
            loaded.append(local);
    }
}

void ConversationStore::loadMessages(const QString& id, std::function<void(bool)> done) {
    const Conversation* c = conversation(id);
    // An unknown id reports failure and a local conversation reports success, neither with a
    // request, since a local conversation has no service history.
    if (!c || c->local) {
        if (done) done(c != nullptr);
        return;
    }
    // Storing the token overwrites any earlier request for this id, which makes that earlier reply
    // stale.
    const quint64 token = m_nextToken++;
    const quint64 generation = m_generation;
    m_historyTokens.insert(id, token);
    const QString path = conversationPath(id) + QStringLiteral("/messages?limit=%1").arg(kPageSize);
    m_request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), this,
              [this, id, token, generation, done = std::move(done)](JsonResult result) {
        // A newer request for this conversation, or another workspace, owns the answer now.
        if (generation != m_generation || m_historyTokens.value(id) != token) return;
        // Removed before the row check, so a vanished conversation leaves no token behind.
        m_historyTokens.remove(id);
        const int row = indexOf(id);
        // The conversation went away meanwhile; `done` is not called.
        if (row < 0) return;
        if (!result.ok()) {
            qWarning().noquote() << "[ChatStore] Failed to load messages:" << result.error().message;
            // Only a 404 drops the conversation here; other failures keep the old messages.
            if (result.error().status == 404) removeLocally(id);  // gone on the service
            if (done) done(false);
            return;
        }
        Conversation& c = m_conversations[row];
        const Page page = readPage(result.value());
        ServiceMessageContext context;
        context.conversationId = id;
        context.cached = [this, id](const QString& name) { return m_fileCache.get(id, name); };
        // A copy of the messages before the reload. Attachment lookup, the kept messages and the
        // markers below still need it after setMessages replaces the list.
        const QList<ChatMessage> present = c.messages;
        context.sameNamed = [&present](const QString& name) -> std::optional<QJsonObject> {
            for (const ChatMessage& m : present)
                for (const QJsonValue& a : m.attachments)
                    if (a.toObject().value(u"name").toString() == name) return a.toObject();
            return std::nullopt;
        };
        QList<ChatMessage> loaded;
        for (const QJsonValue& v : page.messages) {
            if (auto m = messageFromService(v, context)) {
                // Each parsed message sees the timestamp of the one before it; a message that
                // fails to parse does not move it on.
                context.previousTimestamp = m->timestamp;
                loaded.append(std::move(*m));
            }
        }
        loaded = mergeAssistantRuns(loaded);
        // The outbox learns which sent messages the service now shows before the check below asks
        // it.
        m_outbox.confirm(id, loaded);

        // A reply being built and a sent message the service does not show yet stay across the
        // reload; what only this client knew of a finished reply is merged into the service's copy.
        QSet<QString> ids;
        for (const ChatMessage& m : std::as_const(loaded)) ids.insert(m.id);
        // A message the service lacks is kept only while it streams or stays in the outbox;
        // anything else the service no longer has is dropped.
        for (const ChatMessage& m : present)
            if (!ids.contains(m.id) && (m.isStreaming || m_outbox.contains(m.id))) loaded.append(m);
        // The sort puts kept local messages in place by time. Equal timestamps keep service order,
        // then kept order.
        std::stable_sort(loaded.begin(), loaded.end(),
                         [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; });
        // Runs after the sort, because it places messages by position next to a user message, not
        // by time.
        keepLocalMarkers(present, ids, loaded);

        QString newTitle;
        // Only an untitled conversation gets a title from its first user message, or from that
        // message's attachments when the text gives none.
        if (isUntitled(c.title)) {
            for (const ChatMessage& m : std::as_const(loaded)) {
                if (!m.isUser()) continue;
                newTitle = titleFromText(m.content);
                if (newTitle.isEmpty()) newTitle = attachmentTitle(m.attachments);
                // Only the first user message counts, even when it yields no title.
                break;
            }
        }
        setMessages(row, std::move(loaded));
        c.hasMore = page.hasMore;
        if (!newTitle.isEmpty() && newTitle != c.title) {
            c.title = newTitle;
            conversationChanged(row, {CRole::TitleRole, CRole::DisplayTitleRole});
            // The derived title is sent to the service as well.
            patchTitle(id, newTitle);
        }
        // hasMore may have changed, so the paging property of the current conversation is
        // refreshed.
        if (row == currentRow()) emit currentPagingChanged();
        if (done) done(true);
    });
}

bool ConversationStore::loadOlderMessages(const QString& id, std::function<void(bool)> done) {
    const Conversation* c = conversation(id);
    // Only a hasMore that is false stops the request; an unset one still allows it. Local
    // conversations, and those without messages, have no cursor.
    if (!c || c->hasMore == false || c->messages.isEmpty() || c->local || m_olderLoading.contains(id))
        return false;
    // The oldest message's id is the cursor. It is also kept to check later that the history still
    // starts there.
    const QString before = c->messages.first().id;
    const quint64 token = m_nextToken++;
    const quint64 generation = m_generation;
    // The token blocks a second page and makes loadingOlder true for the current conversation.
    m_olderLoading.insert(id, token);
    if (id == m_currentId) emit currentPagingChanged();
    const QString path = conversationPath(id) +
                         QStringLiteral("/messages?limit=%1&before=%2").arg(kPageSize).arg(encoded(before));
    m_request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), this,
              [this, id, before, token, generation, done = std::move(done)](JsonResult result) {
        // Only the request that owns the entry removes it; a stale reply leaves a newer request's
        // token alone.
        if (generation != m_generation || m_olderLoading.value(id) != token) return;
        m_olderLoading.remove(id);
        // Every handled reply ends here, so loadingOlder clears, listeners hear the outcome and
        // `done` runs once.
        auto finish = [&](bool added) {
            if (id == m_currentId) emit currentPagingChanged();
            emit olderMessagesLoaded(id, added);
            if (done) done(added);
        };
        const int row = indexOf(id);
        if (row < 0) return finish(false);
        if (!result.ok()) {
            qWarning().noquote() << "[ChatStore] Failed to load older messages:" << result.error().message;
            if (result.error().status == 404) removeLocally(id);
            return finish(false);
        }
        Conversation& c = m_conversations[row];
        // The history was replaced meanwhile: this page no longer joins on.
        if (c.messages.isEmpty() || c.messages.first().id != before) return finish(false);
        const Page page = readPage(result.value());
        ServiceMessageContext context;
        context.conversationId = id;
        // A reference, not a copy: nothing changes c.messages until prependPage, and by then
        // sameNamed is no longer used.
        const QList<ChatMessage>& present = c.messages;
        context.sameNamed = [&present](const QString& name) -> std::optional<QJsonObject> {
            for (const ChatMessage& m : present)
                for (const QJsonValue& a : m.attachments)
                    if (a.toObject().value(u"name").toString() == name) return a.toObject();
            return std::nullopt;
        };
        QList<ChatMessage> older;
        for (const QJsonValue& v : page.messages) {
            if (auto m = messageFromService(v, context)) {
                context.previousTimestamp = m->timestamp;
                older.append(std::move(*m));
            }
        }
        // A page that is empty, or that parsed to nothing, ends paging for this conversation.
        if (older.isEmpty()) {
            c.hasMore = false;
            return finish(false);
        }
        prependPage(row, mergeAssistantRuns(older));
        m_conversations[row].hasMore = page.hasMore;
        finish(true);
    });
    return true;
}

void ConversationStore::prependPage(int row, QList<ChatMessage> older) {
    Conversation& c = m_conversations[row];
    const bool shown = row == currentRow();
    // The current history is already merged, so only the page boundary can join two runs.
    std::optional<ChatMessage> joining;
    // When the page's last message can merge with the current first one, it is held back rather
    // than inserted. With 50 messages and a join, inserted is 49, and the old first message, now
    // at row 49, becomes the merge of both.
    if (!c.messages.isEmpty() && canMerge(older.last(), c.messages.first())) joining = older.takeLast();
    const int inserted = int(older.size());
    if (inserted > 0) {
        // Rows 0 to inserted-1 are announced only for the shown conversation.
        if (shown) m_messageModel->beginInsertRows({}, 0, inserted - 1);
        // Prepending from the back keeps the page's order.
        for (int i = inserted - 1; i >= 0; --i) c.messages.prepend(std::move(older[i]));
        if (shown) m_messageModel->endInsertRows();
    }
    if (joining) {
        c.messages[inserted] = mergeTwo(*joining, c.messages[inserted]);
        // The row changed in place, so a change of all roles is sent rather than an insert.
        messageChanged(row, inserted, {});
    }
}

}  // namespace lumova

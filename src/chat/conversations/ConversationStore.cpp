#include "ConversationStore.h"

#include "ConversationRules.h"
#include "core/ApiClient.h"
#include "core/AuthStore.h"
#include "core/Clock.h"
#include "core/KeyValueStore.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <algorithm>

namespace lumova {

namespace {

using MRole = MessageListModel::Role;
using CRole = ConversationListModel::Role;

QString encoded(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString conversationPath(const QString& id) {
    return QStringLiteral("/api/conversations/") + encoded(id);
}

// The history members of a page: `messages` oldest first and `hasMore`. A page that is not an
// object, or whose members are missing, reads as empty and final.
struct Page {
    QJsonArray messages;
    bool hasMore = false;
};
Page readPage(const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    return {o.value(u"messages").toArray(), o.value(u"hasMore").toBool(false)};
}

}  // namespace

ServiceRequest requestThrough(ApiClient* api) {
    return [api](const QString& method, const QString& path, const QJsonValue& body,
                 QObject* context, std::function<void(JsonResult)> done) {
        api->request(method, path, body, context, std::move(done));
    };
}

ConversationStore::ConversationStore(ServiceRequest request, AuthStore* auth, KeyValueStore* store,
                                     Clock* clock, QObject* parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_auth(auth),
      m_store(store),
      m_clock(clock),
      m_listModel(new ConversationListModel(this)),
      m_messageModel(new MessageListModel(this)) {
    registerInstance(this);
    if (m_store) {
        const QJsonObject root = QJsonDocument::fromJson(m_store->item(QString::fromLatin1(kPersistKey)).toUtf8()).object();
        const QJsonValue id = root.value(u"state").toObject().value(u"currentConversationId");
        if (id.isString()) m_currentId = id.toString();
    }
}

ConversationStore::~ConversationStore() { unregisterInstance(this); }

// ---- lookups ---------------------------------------------------------------------------------

int ConversationStore::indexOf(const QString& id) const {
    if (id.isEmpty()) return -1;
    if (m_rowHint >= 0 && m_rowHint < m_conversations.size() && m_conversations[m_rowHint].id == id)
        return m_rowHint;
    for (int i = 0; i < m_conversations.size(); ++i) {
        if (m_conversations[i].id == id) {
            m_rowHint = i;
            return i;
        }
    }
    return -1;
}

int ConversationStore::currentRow() const {
    if (m_currentRowHint >= 0 && m_currentRowHint < m_conversations.size() &&
        m_conversations[m_currentRowHint].id == m_currentId)
        return m_currentRowHint;
    m_currentRowHint = indexOf(m_currentId);
    return m_currentRowHint;
}

Conversation* ConversationStore::find(const QString& id) {
    const int row = indexOf(id);
    return row < 0 ? nullptr : &m_conversations[row];
}

const Conversation* ConversationStore::conversation(const QString& id) const {
    const int row = indexOf(id);
    return row < 0 ? nullptr : &m_conversations[row];
}

const Conversation* ConversationStore::currentConversation() const {
    const int row = currentRow();
    return row < 0 ? nullptr : &m_conversations[row];
}

int ConversationStore::messageRow(const Conversation& c, const QString& messageId) {
    for (int i = int(c.messages.size()) - 1; i >= 0; --i)
        if (c.messages[i].id == messageId) return i;
    return -1;
}

bool ConversationStore::locateMessage(const QString& messageId, int* convRow, int* msgRow) const {
    // The current conversation first: that is where streams usually go.
    const int current = currentRow();
    if (current >= 0) {
        const int row = messageRow(m_conversations[current], messageId);
        if (row >= 0) {
            *convRow = current;
            *msgRow = row;
            return true;
        }
    }
    for (int i = 0; i < m_conversations.size(); ++i) {
        if (i == current) continue;
        const int row = messageRow(m_conversations[i], messageId);
        if (row >= 0) {
            *convRow = i;
            *msgRow = row;
            return true;
        }
    }
    return false;
}

const ChatMessage* ConversationStore::message(const QString& messageId) const {
    int c = -1, m = -1;
    return locateMessage(messageId, &c, &m) ? &m_conversations[c].messages[m] : nullptr;
}

QString ConversationStore::currentTitle() const {
    const Conversation* c = currentConversation();
    return c ? c->title : QString();
}

bool ConversationStore::currentHasMore() const {
    const Conversation* c = currentConversation();
    return c && c->hasMore.value_or(false);
}

QString ConversationStore::currentWorkspace() const {
    return m_auth ? m_auth->currentWorkspaceId() : QString();
}

// ---- model-facing mutations --------------------------------------------------------------------

void ConversationStore::replaceAll(QList<Conversation> list) {
    m_listModel->beginResetModel();
    m_messageModel->beginResetModel();
    m_conversations = std::move(list);
    m_rowHint = m_currentRowHint = -1;
    m_messageModel->endResetModel();
    m_listModel->endResetModel();
    emit currentTitleChanged();
    emit currentPagingChanged();
}

void ConversationStore::insertConversation(int row, Conversation c) {
    m_listModel->beginInsertRows({}, row, row);
    m_conversations.insert(row, std::move(c));
    m_listModel->endInsertRows();
}

void ConversationStore::removeConversationAt(int row) {
    const bool shown = row == currentRow();
    if (shown) m_messageModel->beginResetModel();
    m_listModel->beginRemoveRows({}, row, row);
    m_conversations.removeAt(row);
    m_listModel->endRemoveRows();
    if (shown) {
        m_currentId.clear();
        m_messageModel->endResetModel();
        emit currentChanged();
        emit currentTitleChanged();
        emit currentPagingChanged();
        persistCurrent();
    }
}

void ConversationStore::reposition(int row) {
    const Conversation& moving = m_conversations[row];
    int target = 0;
    for (int i = 0; i < m_conversations.size(); ++i)
        if (i != row && compareConversations(m_conversations[i], moving)) ++target;
    if (target == row) return;
    m_listModel->beginMoveRows({}, row, row, {}, target > row ? target + 1 : target);
    m_conversations.move(row, target);
    m_listModel->endMoveRows();
}

void ConversationStore::conversationChanged(int row, const QList<int>& roles) {
    const QModelIndex index = m_listModel->index(row);
    emit m_listModel->dataChanged(index, index, roles);
    if (row == currentRow() && (roles.isEmpty() || roles.contains(CRole::TitleRole)))
        emit currentTitleChanged();
}

void ConversationStore::setMessages(int row, QList<ChatMessage> messages) {
    const bool shown = row == currentRow();
    if (shown) m_messageModel->beginResetModel();
    m_conversations[row].messages = std::move(messages);
    if (shown) m_messageModel->endResetModel();
}

void ConversationStore::messageChanged(int convRow, int msgRow, const QList<int>& roles) {
    if (convRow != currentRow()) return;
    const QModelIndex index = m_messageModel->index(msgRow);
    emit m_messageModel->dataChanged(index, index, roles);
}

void ConversationStore::setCurrent(const QString& id) {
    if (id == m_currentId) return;
    const int oldRow = currentRow();
    m_messageModel->beginResetModel();
    m_currentId = id;
    m_currentRowHint = -1;
    m_messageModel->endResetModel();
    const int newRow = currentRow();
    for (const int row : {oldRow, newRow})
        if (row >= 0) conversationChanged(row, {CRole::CurrentRole});
    emit currentChanged();
    emit currentTitleChanged();
    emit currentPagingChanged();
    persistCurrent();
}

void ConversationStore::persistCurrent() {
    if (!m_store) return;
    const QJsonObject state{{QStringLiteral("currentConversationId"),
                             m_currentId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m_currentId)}};
    const QJsonObject root{{QStringLiteral("state"), state}, {QStringLiteral("version"), 0}};
    m_store->setItem(QString::fromLatin1(kPersistKey),
                     QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

// ---- the list ----------------------------------------------------------------------------------

void ConversationStore::loadConversations() {
    loadConversationsThen({});
}

void ConversationStore::loadConversationsThen(std::function<void()> then) {
    if (m_listLoading || m_loaded) return;
    m_listLoading = true;
    const quint64 generation = m_generation;
    const QString workspace = currentWorkspace();
    QString path = QStringLiteral("/api/conversations");
    if (!workspace.isEmpty()) path += QStringLiteral("?workspaceId=") + encoded(workspace);
    m_request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), this,
              [this, generation, then = std::move(then)](JsonResult result) {
        if (generation != m_generation) return;  // the list of an earlier workspace
        m_listLoading = false;
        if (!result.ok()) {
            qWarning().noquote() << "[ChatStore] Failed to load conversations:" << result.error().message;
            m_loaded = true;
            emit loadedChanged();
            if (then) then();
            return;
        }
        const QJsonValue body = result.value();
        const QJsonArray records = body.isArray() ? body.toArray()
                                                  : body.toObject().value(u"conversations").toArray();
        QList<Conversation> list;
        QSet<QString> ids;
        QString first;
        for (const QJsonValue& record : records) {
            if (serviceMessageCount(record) <= 0) continue;
            auto c = conversationFromService(record);
            if (!c || ids.contains(c->id)) continue;
            if (first.isEmpty()) first = c->id;
            ids.insert(c->id);
            list.append(std::move(*c));
        }
        for (const Conversation& c : std::as_const(m_conversations))
            if (c.local && !c.messages.isEmpty() && !ids.contains(c.id)) list.append(c);
        std::stable_sort(list.begin(), list.end(), compareConversations);
        replaceAll(std::move(list));
        m_loaded = true;
        emit loadedChanged();
        if (!first.isEmpty()) setCurrentConversation(first);
        if (then) then();
    });
}

QString ConversationStore::createConversation() {
    Conversation c;
    c.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.createdAt = c.updatedAt = m_clock->nowMs();
    c.local = true;
    int row = 0;
    while (row < m_conversations.size() && m_conversations[row].pinned) ++row;
    const QString id = c.id;
    insertConversation(row, std::move(c));
    setCurrentConversation(id);
    return id;
}

void ConversationStore::setCurrentConversation(const QString& id) {
    const Conversation* c = conversation(id);
    setCurrent(c ? id : QString());
    // A conversation made here has no history on the service yet.
    if (c && c->messages.isEmpty() && !c->local && m_loaded && !m_historyTokens.contains(id))
        loadMessages(id);
}

void ConversationStore::patchTitle(const QString& id, const QString& title) {
    const Conversation* c = conversation(id);
    if (c && c->local) {
        // The service learns of it on connecting; the title follows once it has its id.
        m_pendingTitles.insert(id, title);
        return;
    }
    m_request(QStringLiteral("PATCH"), conversationPath(id), QJsonObject{{QStringLiteral("title"), title}},
              this, [](JsonResult) {});
}

void ConversationStore::renameConversation(const QString& id, const QString& title) {
    const int row = indexOf(id);
    if (row < 0) return;
    const QString trimmed = title.trimmed();
    m_conversations[row].title = trimmed.isEmpty() ? kNewConversationTitle : trimmed;
    conversationChanged(row, {CRole::TitleRole, CRole::DisplayTitleRole});
    patchTitle(id, m_conversations[row].title);
}

void ConversationStore::togglePin(const QString& id, bool pinned,
                                  std::function<void(std::optional<ApiError>)> done) {
    m_request(QStringLiteral("PUT"), conversationPath(id) + QStringLiteral("/pin"),
              QJsonObject{{QStringLiteral("pinned"), pinned}}, this,
              [this, id, pinned, done = std::move(done)](JsonResult result) {
        if (!result.ok()) {
            qWarning().noquote() << "[ChatStore] togglePin failed:" << result.error().message;
            if (done) done(result.error());
            return;
        }
        const int row = indexOf(id);
        if (row >= 0) {
            Conversation& c = m_conversations[row];
            c.pinned = pinned;
            c.pinnedAt = pinned ? std::optional<qint64>(m_clock->nowMs()) : std::nullopt;
            conversationChanged(row, {CRole::PinnedRole, CRole::PinnedAtRole});
            reposition(row);
        }
        if (done) done(std::nullopt);
    });
}

void ConversationStore::togglePin(const QString& id, bool pinned) {
    togglePin(id, pinned, [this](std::optional<ApiError> error) {
        if (error) emit pinFailed(error->message.isEmpty() ? QStringLiteral("操作失败") : error->message);
    });
}

void ConversationStore::removeLocally(const QString& id) {
    const int row = indexOf(id);
    if (row < 0) return;
    const bool wasCurrent = row == currentRow();
    removeConversationAt(row);
    m_streaming.remove(id);
    m_activeTurns.remove(id);
    m_historyTokens.remove(id);
    m_olderLoading.remove(id);
    m_pendingTitles.remove(id);
    emit conversationRemoved(id);
    if (wasCurrent && !m_conversations.isEmpty()) setCurrentConversation(m_conversations.first().id);
}

void ConversationStore::deleteConversation(const QString& id) {
    const Conversation* c = conversation(id);
    if (!c) return;
    const bool known = !c->local;  // the service never heard of a conversation made here
    removeLocally(id);
    if (known)
        m_request(QStringLiteral("DELETE"), conversationPath(id), QJsonValue(QJsonValue::Undefined),
                  this, [](JsonResult) {});
}

void ConversationStore::reconcileConversation(const QString& localId, const QString& serviceId) {
    if (localId.isEmpty() || serviceId.isEmpty() || localId == serviceId) return;
    const int row = indexOf(localId);
    if (row < 0 || !m_conversations[row].local) return;
    m_aliases.add(localId, serviceId);
    const bool wasCurrent = row == currentRow();
    if (indexOf(serviceId) >= 0) {
        removeConversationAt(row);
        if (wasCurrent) setCurrentConversation(serviceId);
    } else {
        Conversation& c = m_conversations[row];
        c.id = serviceId;
        c.local = false;
        for (ChatMessage& m : c.messages) m.conversationId = serviceId;
        if (wasCurrent) {
            // Same record, new key: the view keeps its rows.
            m_currentId = serviceId;
            m_currentRowHint = row;
            emit currentChanged();
            persistCurrent();
        }
        conversationChanged(row, {CRole::IdRole, CRole::LocalRole});
    }
    followRename(localId, serviceId);
    if (m_pendingTitles.contains(localId)) patchTitle(serviceId, m_pendingTitles.take(localId));
    emit connectionRenameRequested(localId, serviceId);
}

void ConversationStore::followRename(const QString& oldId, const QString& newId) {
    m_streaming.move(oldId, newId);
    m_activeTurns.move(oldId, newId);
}

void ConversationStore::clearTurnRegisters() {
    m_streaming.clear();
    m_activeTurns.clear();
}

// ---- history -----------------------------------------------------------------------------------

void ConversationStore::loadMessages(const QString& id, std::function<void(bool)> done) {
    const Conversation* c = conversation(id);
    if (!c || c->local) {
        if (done) done(c != nullptr);
        return;
    }
    const quint64 token = m_nextToken++;
    const quint64 generation = m_generation;
    m_historyTokens.insert(id, token);
    const QString path = conversationPath(id) + QStringLiteral("/messages?limit=%1").arg(kPageSize);
    m_request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), this,
              [this, id, token, generation, done = std::move(done)](JsonResult result) {
        // A newer request for this conversation, or another workspace, owns the answer now.
        if (generation != m_generation || m_historyTokens.value(id) != token) return;
        m_historyTokens.remove(id);
        const int row = indexOf(id);
        if (row < 0) return;
        if (!result.ok()) {
            qWarning().noquote() << "[ChatStore] Failed to load messages:" << result.error().message;
            if (result.error().status == 404) removeLocally(id);  // gone on the service
            if (done) done(false);
            return;
        }
        Conversation& c = m_conversations[row];
        const Page page = readPage(result.value());
        ServiceMessageContext context;
        context.conversationId = id;
        context.cached = [this, id](const QString& name) { return m_fileCache.get(id, name); };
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
                context.previousTimestamp = m->timestamp;
                loaded.append(std::move(*m));
            }
        }
        loaded = mergeAssistantRuns(loaded);

        // A reply being built stays across the reload.
        QSet<QString> ids;
        for (const ChatMessage& m : std::as_const(loaded)) ids.insert(m.id);
        for (const ChatMessage& m : present)
            if (m.isStreaming && !ids.contains(m.id)) loaded.append(m);
        std::stable_sort(loaded.begin(), loaded.end(),
                         [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; });

        QString newTitle;
        if (isUntitled(c.title)) {
            for (const ChatMessage& m : std::as_const(loaded)) {
                if (!m.isUser()) continue;
                newTitle = titleFromText(m.content);
                if (newTitle.isEmpty()) newTitle = attachmentTitle(m.attachments);
                break;
            }
        }
        setMessages(row, std::move(loaded));
        c.hasMore = page.hasMore;
        if (!newTitle.isEmpty() && newTitle != c.title) {
            c.title = newTitle;
            conversationChanged(row, {CRole::TitleRole, CRole::DisplayTitleRole});
            patchTitle(id, newTitle);
        }
        if (row == currentRow()) emit currentPagingChanged();
        if (done) done(true);
    });
}

bool ConversationStore::loadOlderMessages(const QString& id, std::function<void(bool)> done) {
    const Conversation* c = conversation(id);
    if (!c || c->hasMore == false || c->messages.isEmpty() || c->local || m_olderLoading.contains(id))
        return false;
    const QString before = c->messages.first().id;
    const quint64 token = m_nextToken++;
    const quint64 generation = m_generation;
    m_olderLoading.insert(id, token);
    if (id == m_currentId) emit currentPagingChanged();
    const QString path = conversationPath(id) +
                         QStringLiteral("/messages?limit=%1&before=%2").arg(kPageSize).arg(encoded(before));
    m_request(QStringLiteral("GET"), path, QJsonValue(QJsonValue::Undefined), this,
              [this, id, before, token, generation, done = std::move(done)](JsonResult result) {
        if (generation != m_generation || m_olderLoading.value(id) != token) return;
        m_olderLoading.remove(id);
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
    if (!c.messages.isEmpty() && canMerge(older.last(), c.messages.first())) joining = older.takeLast();
    const int inserted = int(older.size());
    if (inserted > 0) {
        if (shown) m_messageModel->beginInsertRows({}, 0, inserted - 1);
        for (int i = inserted - 1; i >= 0; --i) c.messages.prepend(std::move(older[i]));
        if (shown) m_messageModel->endInsertRows();
    }
    if (joining) {
        c.messages[inserted] = mergeTwo(*joining, c.messages[inserted]);
        messageChanged(row, inserted, {});
    }
}

// ---- messages ----------------------------------------------------------------------------------

void ConversationStore::addMessage(ChatMessage message) {
    if (message.conversationId.isEmpty()) message.conversationId = m_currentId;
    const int row = indexOf(message.conversationId);
    if (row < 0) {
        qWarning().noquote() << "[ChatStore] addMessage for an unknown conversation:" << message.conversationId;
        return;
    }
    Conversation& c = m_conversations[row];
    const bool firstUser = message.isUser() &&
        std::none_of(c.messages.cbegin(), c.messages.cend(), [](const ChatMessage& m) { return m.isUser(); });
    if (firstUser && isUntitled(c.title)) {
        QString title = titleFromText(message.content);
        if (title.isEmpty() && !message.attachments.isEmpty())
            title = titleFromText(attachmentTitle(message.attachments));
        if (title.isEmpty()) title = kNewConversationTitle;
        const QString old = c.title;
        c.title = title;
        if (title != kNewConversationTitle && title != old) patchTitle(c.id, title);
    }
    const bool shown = row == currentRow();
    const int at = int(c.messages.size());
    if (shown) m_messageModel->beginInsertRows({}, at, at);
    c.messages.append(std::move(message));
    if (shown) m_messageModel->endInsertRows();
    c.updatedAt = m_clock->nowMs();
    conversationChanged(row, {CRole::TitleRole, CRole::DisplayTitleRole, CRole::UpdatedAtRole});
    reposition(row);
}

bool ConversationStore::mutateMessage(const QString& messageId,
                                      const std::function<void(ChatMessage&)>& change,
                                      const QList<int>& roles) {
    int convRow = -1, msgRow = -1;
    if (!locateMessage(messageId, &convRow, &msgRow)) return false;
    change(m_conversations[convRow].messages[msgRow]);
    messageChanged(convRow, msgRow, roles);
    return true;
}

bool ConversationStore::updateMessage(const QString& messageId,
                                      const std::function<void(ChatMessage&)>& change,
                                      const QList<int>& roles) {
    return mutateMessage(messageId, change, roles);
}

bool ConversationStore::removeMessage(const QString& messageId) {
    int convRow = -1, msgRow = -1;
    if (!locateMessage(messageId, &convRow, &msgRow)) return false;
    const bool shown = convRow == currentRow();
    if (shown) m_messageModel->beginRemoveRows({}, msgRow, msgRow);
    m_conversations[convRow].messages.removeAt(msgRow);
    if (shown) m_messageModel->endRemoveRows();
    return true;
}

bool ConversationStore::deleteMessage(const QString& messageId) {
    if (!removeMessage(messageId)) return false;
    m_request(QStringLiteral("DELETE"),
              QStringLiteral("/api/messages/") + QString::fromLatin1(QUrl::toPercentEncoding(messageId)),
              QJsonValue(QJsonValue::Undefined), this, [messageId](JsonResult result) {
        if (!result.ok())
            qWarning().noquote() << "[ChatStore] deleteMessage failed:" << messageId << result.error().message;
    });
    return true;
}

bool ConversationStore::appendStreamChunk(const QString& messageId, const QString& text) {
    return mutateMessage(messageId, [&](ChatMessage& m) { m.content += text; }, {MRole::ContentRole});
}

bool ConversationStore::appendThinkingChunk(const QString& messageId, const QString& text) {
    return mutateMessage(messageId, [&](ChatMessage& m) { m.thinking += text; }, {MRole::ThinkingRole});
}

bool ConversationStore::appendEvent(const QString& messageId, const QJsonObject& event) {
    return mutateMessage(messageId, [&](ChatMessage& m) { m.events.append(event); }, {MRole::EventsRole});
}

bool ConversationStore::appendFile(const QString& messageId, const QJsonObject& file) {
    return mutateMessage(messageId, [&](ChatMessage& m) { m.files.append(file); }, {MRole::FilesRole});
}

// ---- agent-reported state ----------------------------------------------------------------------

void ConversationStore::updateConversationTodos(const QString& id, const std::optional<QJsonArray>& todos) {
    Conversation* c = find(resolveConversationId(id));
    if (!c) return;
    c->todos = todos;
    emit conversationStateChanged(c->id);
}

void ConversationStore::updateConversationSubtasks(const QString& id,
                                                   const std::optional<QJsonArray>& subtasks) {
    Conversation* c = find(id);
    if (!c) return;
    c->subtasks = subtasks;
    emit conversationStateChanged(c->id);
}

void ConversationStore::setConversationContext(const QString& id, const std::optional<ContextState>& partial) {
    Conversation* c = find(id);
    if (!c) return;
    if (!partial) {
        c->contextTokens.reset();
        c->suggestCompact = false;
        c->compacting = false;
    } else {
        if (partial->contextTokens) c->contextTokens = partial->contextTokens;
        if (partial->suggestCompact) c->suggestCompact = *partial->suggestCompact;
        if (partial->compacting) c->compacting = *partial->compacting;
    }
    emit conversationStateChanged(c->id);
}

void ConversationStore::requestSettingsTab(const QString& tab) {
    if (m_settingsTab == tab) return;
    m_settingsTab = tab;
    emit settingsTabRequestChanged();
}

void ConversationStore::clearSettingsTabRequest() {
    requestSettingsTab(QString());
}

void ConversationStore::setMeetingTranscript(const QString& text) {
    m_meetingTranscript = text;
    emit meetingChanged();
}

void ConversationStore::setMeetingResult(const QString& minutes, const QString& error) {
    m_meetingMinutes = minutes;
    m_meetingError = error;
    emit meetingChanged();
}

void ConversationStore::setMeetingFolderId(const QString& id) {
    if (m_meetingFolderId == id) return;
    m_meetingFolderId = id;
    emit meetingChanged();
}

// ---- workspace change and realtime -------------------------------------------------------------

ChatMessage ConversationStore::placeholder(const QString& id, const QString& convId, qint64 now) {
    ChatMessage m;
    m.id = id;
    m.conversationId = convId;
    m.role = QStringLiteral("assistant");
    m.contentType = QStringLiteral("text");
    m.status = QStringLiteral("delivered");
    m.timestamp = now;
    m.isStreaming = true;
    return m;
}

void ConversationStore::enterWorkspace() {
    const QString workspace = currentWorkspace();
    if (workspace.isEmpty()) return;
    emit closeAllConnectionsRequested();
    ++m_generation;  // replies for the old list, histories and pages are dropped from here on
    m_listLoading = false;
    m_historyTokens.clear();
    m_olderLoading.clear();
    m_pendingTitles.clear();
    replaceAll({});
    if (!m_currentId.isEmpty()) {
        m_currentId.clear();
        emit currentChanged();
        persistCurrent();
    }
    if (m_loaded) {
        m_loaded = false;
        emit loadedChanged();
    }
    emit queueResetRequested();
    m_streaming.clear();
    loadConversationsThen([this, workspace] { recoverTurns(workspace); });
}

void ConversationStore::recoverTurns(const QString& workspace) {
    if (workspace != currentWorkspace()) return;
    QStringList running;
    for (const QString& id : m_activeTurns.inWorkspace(workspace))
        if (indexOf(id) >= 0) running.append(id);
    if (running.isEmpty()) {
        if (!m_currentId.isEmpty()) emit sessionRequested(m_currentId);
        return;
    }
    setCurrentConversation(running.first());
    for (const QString& id : std::as_const(running)) {
        if (m_streaming.has(id)) continue;
        const qint64 now = m_clock->nowMs();
        const QString placeholderId = QStringLiteral("recover-%1-%2").arg(id).arg(now);
        addMessage(placeholder(placeholderId, id, now));
        m_streaming.set(id, placeholderId);
    }
    for (qsizetype i = 1; i < running.size(); ++i) loadMessages(running[i]);
    for (const QString& id : std::as_const(running)) emit sessionRequested(id);
}

void ConversationStore::handleSessionReady(const QString& convId, const QString& sessionId,
                                           bool isNew, bool turnActive, const QJsonObject& frame) {
    reconcileConversation(convId, sessionId);
    const QString id = resolveConversationId(convId);
    if (frame.contains(u"todos")) {
        const QJsonValue todos = frame.value(u"todos");
        if (todos.isArray())
            updateConversationTodos(id, todos.toArray());
        else if (todos.isNull())
            updateConversationTodos(id, std::nullopt);
        else
            qWarning().noquote() << "[ChatStore] ready frame with unreadable todos ignored";
    }
    if (isNew) return;
    if (turnActive) {
        qInfo().noquote() << "[WS] Reconnected mid-turn, resuming live deltas:" << id;
        m_activeTurns.mark(id, currentWorkspace());
        const Conversation* c = conversation(id);
        if (!c) return;
        if (c->messages.isEmpty()) loadMessages(id);
        const QString streamingId = m_streaming.get(id);
        if (!streamingId.isEmpty() && messageRow(*conversation(id), streamingId) >= 0) return;
        const qint64 now = m_clock->nowMs();
        const QString placeholderId = QStringLiteral("recover-%1-%2").arg(id).arg(now);
        addMessage(placeholder(placeholderId, id, now));
        m_streaming.set(id, placeholderId);
        return;
    }
    const QString streamingId = m_streaming.get(id);
    if (!streamingId.isEmpty()) {
        updateMessage(streamingId, [](ChatMessage& m) {
            m.isStreaming = false;
            m.status = QStringLiteral("delivered");
        }, {MRole::IsStreamingRole, MRole::StatusRole});
        m_streaming.remove(id);
    }
    m_activeTurns.remove(id);
    if (!conversation(id)) {
        emit turnInactive(id);
        return;
    }
    loadMessages(id, [this, id](bool) { emit turnInactive(id); });
}

}  // namespace lumova

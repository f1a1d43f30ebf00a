/*
 * Keeps the conversation list and the two Qt models that present it in step. Lookups by id go
 * through indexOf and currentRow, which remember the last row found in mutable hints and scan the
 * list again when a hint no longer matches. Every change to m_conversations is wrapped in the list
 * model's begin/end notifications. Changes that touch the current conversation are also wrapped in
 * the message model's, since that model shows the current conversation's messages. A change of the
 * current conversation is announced through the title and paging signals and then handed to
 * persistCurrent.
 */
#include "ConversationStore.h"
#include "ConversationStoreSupport.h"
#include "ConversationRules.h"
#include "core/ApiClient.h"
#include "core/AuthStore.h"

namespace lumova {

using namespace conversation_store;
using MRole = MessageListModel::Role;
using CRole = ConversationListModel::Role;

// The ApiClient pointer is captured as it is, so the client must outlive every copy of the
// returned function.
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
    loadPersisted();
}

ConversationStore::~ConversationStore() { unregisterInstance(this); }

// ---- lookups ---------------------------------------------------------------------------------

int ConversationStore::indexOf(const QString& id) const {
    // An empty id never matches, even if some conversation carries one.
    if (id.isEmpty()) return -1;
    // Checks the row found last, so repeated lookups of one id skip the scan. The bounds and id
    // tests matter because rows are removed, moved or replaced without this hint being updated.
    if (m_rowHint >= 0 && m_rowHint < m_conversations.size() && m_conversations[m_rowHint].id == id)
        return m_rowHint;
    for (int i = 0; i < m_conversations.size(); ++i) {
        if (m_conversations[i].id == id) {
            // The hint is mutable so that const lookups can refresh it.
            m_rowHint = i;
            return i;
        }
    }
    return -1;
}

int ConversationStore::currentRow() const {
    // Has a hint of its own, so lookups of other ids do not evict the current row. With no current
    // id, indexOf returns -1 and the hint stays -1.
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
    // The first match wins, so an id held twice resolves to the current conversation's copy, else
    // to the lowest row.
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
    // The pointer goes into m_conversations and is invalidated by any later insert, removal or
    // reset.
    return locateMessage(messageId, &c, &m) ? &m_conversations[c].messages[m] : nullptr;
}

QString ConversationStore::currentTitle() const {
    const Conversation* c = currentConversation();
    return c ? c->title : QString();
}

bool ConversationStore::currentHasMore() const {
    const Conversation* c = currentConversation();
    // An unset hasMore (no page read yet) counts as false.
    return c && c->hasMore.value_or(false);
}

QString ConversationStore::currentWorkspace() const {
    return m_auth ? m_auth->currentWorkspaceId() : QString();
}

// ---- model-facing mutations --------------------------------------------------------------------

void ConversationStore::replaceAll(QList<Conversation> list) {
    // Both models reset around the swap because the message model reads the current conversation
    // out of this same list. They end in the reverse of the order they began.
    m_listModel->beginResetModel();
    m_messageModel->beginResetModel();
    m_conversations = std::move(list);
    // Rows shift arbitrarily, so both hints are dropped. The current id stays and is found again
    // on the next lookup if the new list holds it.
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
    // Must be worked out before the removal, while the row still refers to the conversation being
    // removed.
    const bool shown = row == currentRow();
    // Removing the shown conversation empties the message view, so that model is reset across the
    // removal.
    if (shown) m_messageModel->beginResetModel();
    m_listModel->beginRemoveRows({}, row, row);
    m_conversations.removeAt(row);
    m_listModel->endRemoveRows();
    if (shown) {
        // Cleared inside the reset so that the message model ends it with no current conversation.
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
    // target counts the other conversations that compareConversations places first, which is the
    // new index after removal. Qt's beginMoveRows wants the destination in pre-move rows, while
    // QList::move does not. Moving row 1 down to target 3 passes 4 to Qt and 3 to move. Moving row
    // 4 to the top passes 0 to both.
    m_listModel->beginMoveRows({}, row, row, {}, target > row ? target + 1 : target);
    m_conversations.move(row, target);
    m_listModel->endMoveRows();
}

void ConversationStore::conversationChanged(int row, const QList<int>& roles) {
    const QModelIndex index = m_listModel->index(row);
    emit m_listModel->dataChanged(index, index, roles);
    // Title watchers are told only when the title role changed, or when all roles did (an empty
    // list).
    if (row == currentRow() && (roles.isEmpty() || roles.contains(CRole::TitleRole)))
        emit currentTitleChanged();
}

void ConversationStore::setMessages(int row, QList<ChatMessage> messages) {
    // Only the shown conversation needs a model reset; the message model does not see the others.
    const bool shown = row == currentRow();
    if (shown) m_messageModel->beginResetModel();
    m_conversations[row].messages = std::move(messages);
    if (shown) m_messageModel->endResetModel();
}

void ConversationStore::messageChanged(int convRow, int msgRow, const QList<int>& roles) {
    // Messages of other conversations are not in the message model, so there is nothing to notify.
    if (convRow != currentRow()) return;
    const QModelIndex index = m_messageModel->index(msgRow);
    emit m_messageModel->dataChanged(index, index, roles);
}

void ConversationStore::setCurrent(const QString& id) {
    // Choosing the current id again resets nothing and persists nothing.
    if (id == m_currentId) return;
    // The old row is found before the id changes, so that its CurrentRole can be repainted
    // afterwards.
    const int oldRow = currentRow();
    m_messageModel->beginResetModel();
    m_currentId = id;
    m_currentRowHint = -1;
    m_messageModel->endResetModel();
    const int newRow = currentRow();
    // Both rows repaint their current flag. A -1 row (nothing was current, or the id is not in the
    // list) is skipped.
    for (const int row : {oldRow, newRow})
        if (row >= 0) conversationChanged(row, {CRole::CurrentRole});
    emit currentChanged();
    emit currentTitleChanged();
    emit currentPagingChanged();
    persistCurrent();
}

}  // namespace lumova

#include "ConversationStore.h"
#include "ConversationStoreSupport.h"
#include "ConversationRules.h"
#include "core/Clock.h"

#include <QDebug>
#include <QUuid>
#include <algorithm>

namespace lumova {

using namespace conversation_store;
using MRole = MessageListModel::Role;
using CRole = ConversationListModel::Role;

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
    m_outbox.remove(id);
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

}  // namespace lumova

/*
 * Exposes the messages of the store's current conversation as a flat list model. It keeps no copy:
 * every rowCount and data call reads ConversationStore::currentConversation() again, so the rows
 * always reflect the store's present state. The static value() maps one message and one role to a
 * QVariant without needing an index.
 */
#include "MessageListModel.h"

#include "ConversationStore.h"

namespace lumova {

// The store is both the QObject parent and the data source, so the model is destroyed together
// with its store.
MessageListModel::MessageListModel(ConversationStore* store)
    : QAbstractListModel(store), m_store(store) {}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    // A list model has only top-level rows; any valid parent has no children.
    if (parent.isValid()) return 0;
    const Conversation* c = m_store->currentConversation();
    // With no current conversation the list is empty rather than invalid.
    return c ? int(c->messages.size()) : 0;
}

// Static, so C++ code can read a role of a ChatMessage directly. DisplayRole and ContentRole both
// return the content.
QVariant MessageListModel::value(const ChatMessage& m, int role) {
    switch (role) {
    case IdRole: return m.id;
    case MessageRoleRole: return m.role;
    case Qt::DisplayRole:
    case ContentRole: return m.content;
    case ContentTypeRole: return m.contentType;
    case ThinkingRole: return m.thinking;
    case EventsRole: return m.events.toVariantList();
    case AttachmentsRole: return m.attachments.toVariantList();
    case FilesRole: return m.files.toVariantList();
    case StatusRole: return m.status;
    // Converted to double so QML receives an ordinary number.
    case TimestampRole: return double(m.timestamp);
    case IsStreamingRole: return m.isStreaming;
    case WaitingForUserRole: return m.waitingForUser;
    case PendingQuestionRole: return m.pendingQuestion;
    case PendingOptionsRole: return m.pendingOptions;
    case PendingAskTimeoutSecRole:
        // An absent timeout becomes an invalid QVariant, which QML sees as undefined; a present
        // one becomes its value.
        return m.pendingAskTimeoutSec ? QVariant(*m.pendingAskTimeoutSec) : QVariant();
    case AskExpiredRole: return m.askExpired;
    case AutoSelectedAnswerRole: return m.autoSelectedAnswer;
    case ToolRunningNameRole: return m.toolRunningName;
    case ToolElapsedSecRole: return m.toolElapsedSec;
    case ToolLimitSecRole: return m.toolLimitSec;
    // Unlisted roles, including those from UserRole upward, give an invalid QVariant.
    default: return {};
    }
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    // Rejects child indexes and rows outside rowCount before messages[row] is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation* c = m_store->currentConversation();
    if (!c) return {};
    return value(c->messages[index.row()], role);
}

// These names are the properties that QML delegates read. Because this override replaces Qt's
// default names, DisplayRole has no name here, and delegates use "content".
QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{IdRole, "messageId"},
            {MessageRoleRole, "role"},
            {ContentRole, "content"},
            {ContentTypeRole, "contentType"},
            {ThinkingRole, "thinking"},
            {EventsRole, "events"},
            {AttachmentsRole, "attachments"},
            {FilesRole, "files"},
            {StatusRole, "status"},
            {TimestampRole, "timestamp"},
            {IsStreamingRole, "isStreaming"},
            {WaitingForUserRole, "waitingForUser"},
            {PendingQuestionRole, "pendingQuestion"},
            {PendingOptionsRole, "pendingOptions"},
            {PendingAskTimeoutSecRole, "pendingAskTimeoutSec"},
            {AskExpiredRole, "askExpired"},
            {AutoSelectedAnswerRole, "autoSelectedAnswer"},
            {ToolRunningNameRole, "toolRunningName"},
            {ToolElapsedSecRole, "toolElapsedSec"},
            {ToolLimitSecRole, "toolLimitSec"}};
}

}  // namespace lumova

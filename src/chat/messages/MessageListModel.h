#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class ConversationStore;
struct ChatMessage;

// The messages of the current conversation, oldest first. Streaming changes arrive as one
// dataChanged for one row and the roles that changed; an older page is inserted at the top; only
// a new conversation or a whole new history resets. Roles are open for content blocks.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ConversationStore")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MessageRoleRole,  // "role": "user" or "assistant"
        ContentRole,
        ContentTypeRole,
        ThinkingRole,
        EventsRole,
        AttachmentsRole,
        FilesRole,
        StatusRole,
        TimestampRole,
        IsStreamingRole,
        WaitingForUserRole,
        PendingQuestionRole,
        PendingOptionsRole,
        PendingAskTimeoutSecRole,
        AskExpiredRole,
        AutoSelectedAnswerRole,
        ToolRunningNameRole,
        ToolElapsedSecRole,
        ToolLimitSecRole,
        UserRole = Qt::UserRole + 100,  // further roles (content blocks) start here
    };
    Q_ENUM(Role)

    explicit MessageListModel(ConversationStore* store);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QVariant value(const ChatMessage& m, int role);

private:
    friend class ConversationStore;
    ConversationStore* m_store;
};

}  // namespace lumova

#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumova {

// One message of a conversation: loaded history or a live message of this client.
struct ChatMessage {
    QString id;  // service id, or a local form: UUID, "waiting-{ms}", "recover-…", "file-{ms}"
    QString conversationId;
    QString role;                          // "user" or "assistant"
    QString content;                       // markdown (assistant) or plain text (user)
    QString contentType = QStringLiteral("text");  // "text", "file", "mixed" or the service's
    QString thinking;
    QJsonArray events;       // {type, content}
    QJsonArray attachments;  // the user's files: {name, type, mimeType, size, data, url}
    QJsonArray files;        // delivered files: {filename, mimeType, data, url, poster, timestamp}
    QString status;          // "sent", "pending", "delivered" or "error"
    qint64 timestamp = 0;
    bool isStreaming = false;

    // A question of the agent to the user.
    bool waitingForUser = false;
    QString pendingQuestion;
    QStringList pendingOptions;
    std::optional<double> pendingAskTimeoutSec;
    bool askExpired = false;
    QString autoSelectedAnswer;

    // The tool now running.
    QString toolRunningName;
    double toolElapsedSec = 0;
    double toolLimitSec = 0;

    bool isAssistant() const { return role == QLatin1String("assistant"); }
    bool isUser() const { return role == QLatin1String("user"); }
};

}  // namespace lumova

// Every member is an implicitly shared Qt value or a plain value: moving a message is moving its
// bytes, which keeps inserting a page above a long history cheap.
Q_DECLARE_TYPEINFO(lumova::ChatMessage, Q_RELOCATABLE_TYPE);

namespace lumova {

// One conversation of the current workspace.
struct Conversation {
    QString id;  // service session id, or a UUID made here until the service confirms it
    QString title = QStringLiteral("新对话");
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    QList<ChatMessage> messages;  // oldest first
    bool pinned = false;
    std::optional<qint64> pinnedAt;
    std::optional<QJsonArray> todos;     // nullopt: null
    std::optional<QJsonArray> subtasks;  // nullopt: null
    bool local = false;
    std::optional<bool> hasMore;  // absent until the first page
    std::optional<double> contextTokens;
    bool suggestCompact = false;
    bool compacting = false;
};

// A large local file the user attached, kept so that previews do not read it again.
struct LocalFile {
    QString path;
    QString name;
    QString mimeType;
    qint64 size = 0;

    bool operator==(const LocalFile&) const = default;
};

}  // namespace lumova

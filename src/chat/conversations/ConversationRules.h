#pragma once

#include "chat/ChatTypes.h"

#include <QJsonObject>
#include <functional>

namespace lumova {

inline const QString kNewConversationTitle = QStringLiteral("新对话");

// Store order: pinned first (later pinnedAt first), then later updatedAt, then later createdAt.
bool compareConversations(const Conversation& a, const Conversation& b);

// Line-break runs become one space; longer than 30 characters: the first 30 and "...".
QString titleFromText(const QString& text);
// "图片: a.png, b.png" or "附件: …" by the first attachment's type; empty without attachments.
QString attachmentTitle(const QJsonArray& attachments);
// The title a first user message gives: its text, else the attachment form, else empty.
QString titleForFirstMessage(const QString& content, const QJsonArray& attachments);
bool isUntitled(const QString& title);
// The list's text for a conversation: "新对话" is followed by the local HH:mm of updatedAt.
QString displayTitle(const Conversation& c);

// Consecutive assistant messages become one: the first id, the later non-blank content, reasoning
// joined by a blank line, events, files and attachments concatenated, the later timestamp. A
// message that is still streaming is never merged, so the stream keeps its own record.
QList<ChatMessage> mergeAssistantRuns(const QList<ChatMessage>& messages);
// Merges `a` and its follower `b` as mergeAssistantRuns does.
ChatMessage mergeTwo(const ChatMessage& a, const ChatMessage& b);
bool canMerge(const ChatMessage& a, const ChatMessage& b);

// Reading a service history message. `cached(name)` answers the file-content cache for this
// conversation (nullptr: no cache lookups); `sameNamed(name)` finds an attachment of the same name
// already in the conversation. Missing members get neutral values; `previousTimestamp` stands in
// for a missing time so that order is kept.
struct ServiceMessageContext {
    QString conversationId;
    std::function<QString(const QString&)> cached;
    std::function<std::optional<QJsonObject>(const QString&)> sameNamed;
    qint64 previousTimestamp = 0;
};
std::optional<ChatMessage> messageFromService(const QJsonValue& value,
                                              const ServiceMessageContext& context);
// A service list record; nothing when it has no usable id.
std::optional<Conversation> conversationFromService(const QJsonValue& value);
// The record's messageCount (0 when missing or not a number).
int serviceMessageCount(const QJsonValue& value);

// Credits for zh-CN with at most one decimal ("1,280", "12.5").
QString formatCredits(double credits);
// The notification badge: empty for 0, "99+" above 99.
QString unreadBadge(int count);

}  // namespace lumova

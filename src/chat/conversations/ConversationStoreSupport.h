#pragma once

// Helpers shared by the ConversationStore's source files (one file per concern: the store and its
// models, loading and paging, reconciling and sessions, persistence, mutations).

#include "chat/ChatTypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace lumova::conversation_store {

inline QString encoded(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

inline QString conversationPath(const QString& id) {
    return QStringLiteral("/api/conversations/") + encoded(id);
}

// The history members of a page: `messages` oldest first and `hasMore`. A page that is not an
// object, or whose members are missing, reads as empty and final.
struct Page {
    QJsonArray messages;
    bool hasMore = false;
};
inline Page readPage(const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    return {o.value(u"messages").toArray(), o.value(u"hasMore").toBool(false)};
}

}  // namespace lumova::conversation_store

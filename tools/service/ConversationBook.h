#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace lumova::service {

// One conversation (an agent session) as the service keeps it.
struct StoredConversation {
    QString id;
    QString userId;
    QString workspaceId;
    QString title;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    bool pinned = false;
    std::optional<qint64> pinnedAt;
    QJsonValue todos = QJsonValue::Null;     // list of {content, status} or null
    QJsonValue subtasks = QJsonValue::Null;  // list or null
    bool turnActive = false;
    QList<QJsonObject> messages;  // oldest first; each has id, role, content, timestamp …

    // The list record: no messages, their count instead.
    QJsonObject summary() const;
};

struct MessagePage {
    QJsonArray messages;  // oldest first
    bool hasMore = false;
};

// What the realtime endpoint learns when a client connects with a session id.
struct SessionResolution {
    QString sessionId;  // the service id of the conversation
    bool isNew = false;
    bool turnActive = false;
    QJsonValue todos = QJsonValue::Null;
};

// Conversations and their messages, per user and workspace. Shared by the HTTP workers and the
// realtime endpoint: every public member takes the one mutex. The demo user's conversations are
// seeded the first time that user's data is touched.
class ConversationBook {
public:
    using Now = std::function<qint64()>;
    static constexpr int kMaxPageSize = 200;

    explicit ConversationBook(Now now = {});

    // Records of the user's conversations in the service's own order (latest activity first);
    // every workspace when `workspaceId` is empty.
    QJsonArray list(const QString& userId, const QString& workspaceId);

    enum class Status { Ok, NotFound, BadRequest };
    // Up to `limit` messages before the message `before` (the newest ones when empty).
    Status page(const QString& userId, const QString& id, int limit, const QString& before,
                MessagePage* out);
    Status rename(const QString& userId, const QString& id, const QString& title);
    Status setPinned(const QString& userId, const QString& id, bool pinned);
    Status remove(const QString& userId, const QString& id);
    Status removeMessage(const QString& userId, const QString& messageId);
    int unreadNotifications(const QString& userId);
    void setUnreadNotifications(const QString& userId, int count);

    // The realtime endpoint's session lookup: a conversation of this user keeps its id; any other
    // id starts a new conversation in the workspace, under a fresh service id.
    SessionResolution resolveSession(const QString& userId, const QString& workspaceId,
                                     const QString& requestedId);
    // Session state the scripted agent changes while it works.
    bool appendMessage(const QString& id, QJsonObject message);
    bool setTurnActive(const QString& id, bool active);
    bool setTodos(const QString& id, const QJsonValue& todos);
    std::optional<StoredConversation> conversation(const QString& id);

    // Demo data for one user; used by the seeding and by tests that want a known book.
    static QList<StoredConversation> demoConversations(const QString& userId, qint64 now);
    // The bytes behind a demo file or attachment link, by file name (a chart picture for .png,
    // text otherwise); empty for names the demo does not know.
    static QByteArray demoFile(const QString& name, QString* mimeType);

private:
    void ensureSeededLocked(const QString& userId);
    StoredConversation* findLocked(const QString& userId, const QString& id);
    QString newMessageIdLocked();

    Now m_now;
    std::mutex m_mutex;
    QList<StoredConversation> m_items;
    QSet<QString> m_seeded;
    QHash<QString, int> m_unread;
};

}  // namespace lumova::service

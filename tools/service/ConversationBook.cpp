/*
 * Holds every user's conversations in one list behind a single mutex. Each public method takes the
 * lock, and the *Locked helpers assume it is already held. User-scoped methods go through
 * ensureSeededLocked, which seeds the demo user's data on first touch, and they match both
 * conversation id and user id. The id-only methods used by the realtime agent (appendMessage,
 * setTurnActive, setTodos, conversation) match on the id alone and do not seed. resolveSession
 * creates the conversations those methods later update. conversation() returns a copy taken under
 * the lock.
 */
#include "ConversationBook.h"

#include "Secrets.h"

#include <QDateTime>

#include <algorithm>

namespace lumova::service {

namespace {

constexpr const char* kDemoUser = "u_demo";
constexpr int kDemoUnread = 3;
// Longer titles are truncated, not rejected. The limit counts UTF-16 units.
constexpr int kMaxTitle = 100;

QString s(const char* key) {
    return QString::fromLatin1(key);
}

}  // namespace

// Times are written as doubles because JSON numbers are doubles. pinnedAt is JSON null when the
// conversation is not pinned.
QJsonObject StoredConversation::summary() const {
    return {{s("id"), id},
            {s("title"), title},
            {s("createdAt"), double(createdAt)},
            {s("updatedAt"), double(updatedAt)},
            {s("messageCount"), int(messages.size())},
            {s("pinned"), pinned},
            {s("pinnedAt"), pinnedAt ? QJsonValue(double(*pinnedAt)) : QJsonValue(QJsonValue::Null)},
            {s("todos"), todos},
            {s("subtasks"), subtasks},
            {s("workspaceId"), workspaceId}};
}

// When no clock is injected, the default reads wall-clock milliseconds since the epoch. Tests can
// supply a fixed clock.
ConversationBook::ConversationBook(Now now)
    : m_now(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void ConversationBook::ensureSeededLocked(const QString& userId) {
    // Every user touched is recorded, so seeding happens at most once per user. A demo user who
    // deletes the seeded conversations does not get them back.
    if (m_seeded.contains(userId)) return;
    m_seeded.insert(userId);
    // Only the demo user receives demo conversations and the starting unread count. Other users
    // start empty.
    if (userId != QLatin1String(kDemoUser)) return;
    m_items.append(demoConversations(userId, m_now()));
    m_unread.insert(userId, kDemoUnread);
}

// Both the id and the owner must match, so another user's conversation id yields nullptr.
StoredConversation* ConversationBook::findLocked(const QString& userId, const QString& id) {
    ensureSeededLocked(userId);
    for (StoredConversation& c : m_items)
        if (c.id == id && c.userId == userId) return &c;
    return nullptr;
}

QString ConversationBook::newMessageIdLocked() {
    return QStringLiteral("m_") + randomHex(8);
}

QJsonArray ConversationBook::list(const QString& userId, const QString& workspaceId) {
    std::lock_guard lock(m_mutex);
    ensureSeededLocked(userId);
    QList<const StoredConversation*> mine;
    for (const StoredConversation& c : m_items)
        if (c.userId == userId && (workspaceId.isEmpty() || c.workspaceId == workspaceId))
            mine.append(&c);
    // Sorts by most recent updatedAt first, with ties broken by newer createdAt. The stable sort
    // keeps list order for full ties. Pinning plays no part in the order.
    std::stable_sort(mine.begin(), mine.end(), [](auto* a, auto* b) {
        return a->updatedAt != b->updatedAt ? a->updatedAt > b->updatedAt
                                            : a->createdAt > b->createdAt;
    });
    QJsonArray out;
    for (const StoredConversation* c : mine) out.append(c->summary());
    return out;
}

ConversationBook::Status ConversationBook::page(const QString& userId, const QString& id, int limit,
                                                const QString& before, MessagePage* out) {
    std::lock_guard lock(m_mutex);
    const StoredConversation* c = findLocked(userId, id);
    if (!c) return Status::NotFound;
    // The limit is checked after the lookup, so an unknown conversation reports NotFound even when
    // the limit is also bad.
    if (limit <= 0) return Status::BadRequest;
    limit = std::min(limit, kMaxPageSize);
    qsizetype end = c->messages.size();
    if (!before.isEmpty()) {
        // When ids repeat, the last match wins. The `before` message itself is excluded from the
        // page.
        end = -1;
        for (qsizetype i = 0; i < c->messages.size(); ++i)
            if (c->messages[i].value(s("id")).toString() == before) end = i;
        if (end < 0) return Status::BadRequest;
    }
    // Example: 10 messages, `before` at index 7, limit 5. Then start = 2, indices 2–6 are
    // returned, and hasMore is true because index 0 and 1 remain.
    const qsizetype start = std::max<qsizetype>(0, end - limit);
    for (qsizetype i = start; i < end; ++i) out->messages.append(c->messages[i]);
    out->hasMore = start > 0;
    return Status::Ok;
}

ConversationBook::Status ConversationBook::rename(const QString& userId, const QString& id,
                                                  const QString& title) {
    std::lock_guard lock(m_mutex);
    StoredConversation* c = findLocked(userId, id);
    if (!c) return Status::NotFound;
    const QString trimmed = title.trimmed();
    // A title that is only whitespace is rejected rather than stored as empty.
    if (trimmed.isEmpty()) return Status::BadRequest;
    c->title = trimmed.left(kMaxTitle);
    return Status::Ok;
}

ConversationBook::Status ConversationBook::setPinned(const QString& userId, const QString& id,
                                                     bool pinned) {
    std::lock_guard lock(m_mutex);
    StoredConversation* c = findLocked(userId, id);
    if (!c) return Status::NotFound;
    c->pinned = pinned;
    // Pinning again refreshes pinnedAt. Unpinning clears it.
    c->pinnedAt = pinned ? std::optional<qint64>(m_now()) : std::nullopt;
    return Status::Ok;
}

ConversationBook::Status ConversationBook::remove(const QString& userId, const QString& id) {
    std::lock_guard lock(m_mutex);
    ensureSeededLocked(userId);
    // removeIf drops every entry with this id owned by the user. Any removal at all counts as Ok.
    const auto n = m_items.removeIf(
        [&](const StoredConversation& c) { return c.id == id && c.userId == userId; });
    return n > 0 ? Status::Ok : Status::NotFound;
}

ConversationBook::Status ConversationBook::removeMessage(const QString& userId,
                                                         const QString& messageId) {
    std::lock_guard lock(m_mutex);
    ensureSeededLocked(userId);
    // Searches only the caller's conversations and stops at the first conversation that had a
    // match.
    for (StoredConversation& c : m_items) {
        if (c.userId != userId) continue;
        const auto n = c.messages.removeIf(
            [&](const QJsonObject& m) { return m.value(s("id")).toString() == messageId; });
        if (n > 0) return Status::Ok;
    }
    return Status::NotFound;
}

int ConversationBook::unreadNotifications(const QString& userId) {
    std::lock_guard lock(m_mutex);
    ensureSeededLocked(userId);
    return m_unread.value(userId, 0);
}

void ConversationBook::setUnreadNotifications(const QString& userId, int count) {
    std::lock_guard lock(m_mutex);
    ensureSeededLocked(userId);
    // A negative count is stored as 0.
    m_unread.insert(userId, std::max(0, count));
}

SessionResolution ConversationBook::resolveSession(const QString& userId,
                                                   const QString& workspaceId,
                                                   const QString& requestedId) {
    std::lock_guard lock(m_mutex);
    // An empty, unknown or foreign id does not fail. Instead it starts a new conversation, and the
    // requested id is not reused. An existing conversation is returned whatever workspace was
    // asked for.
    if (const StoredConversation* c = findLocked(userId, requestedId))
        return {c->id, false, c->turnActive, c->todos};
    StoredConversation fresh;
    fresh.id = QStringLiteral("c_") + randomHex(8);
    fresh.userId = userId;
    fresh.workspaceId = workspaceId;
    fresh.title = QStringLiteral("新对话");
    fresh.createdAt = fresh.updatedAt = m_now();
    m_items.append(fresh);
    return {fresh.id, true, false, QJsonValue::Null};
}

// Looks the conversation up by id only, with no owner check or seeding. Returns false when the id
// is unknown.
bool ConversationBook::appendMessage(const QString& id, QJsonObject message) {
    std::lock_guard lock(m_mutex);
    for (StoredConversation& c : m_items) {
        if (c.id != id) continue;
        const qint64 now = m_now();
        if (message.value(s("id")).toString().isEmpty())
            message.insert(s("id"), newMessageIdLocked());
        // A numeric timestamp supplied by the caller is kept. Any other value is replaced with the
        // current time.
        if (!message.value(s("timestamp")).isDouble()) message.insert(s("timestamp"), double(now));
        // The first user message names a new conversation, as the client does.
        if (c.title == QLatin1String("新对话") && message.value(s("role")).toString() == s("user")) {
            const QString text = message.value(s("content")).toString().simplified();
            // Whitespace is collapsed first. Text longer than 30 units becomes its first 30 plus
            // "...". This applies only while the title is still the default, so a later user
            // message leaves a title that has already been set.
            if (!text.isEmpty()) c.title = text.size() > 30 ? text.left(30) + s("...") : text;
        }
        c.messages.append(message);
        // Bumping updatedAt moves the conversation to the top of list().
        c.updatedAt = now;
        return true;
    }
    return false;
}

bool ConversationBook::setTurnActive(const QString& id, bool active) {
    std::lock_guard lock(m_mutex);
    for (StoredConversation& c : m_items) {
        if (c.id != id) continue;
        c.turnActive = active;
        return true;
    }
    return false;
}

bool ConversationBook::setTodos(const QString& id, const QJsonValue& todos) {
    std::lock_guard lock(m_mutex);
    for (StoredConversation& c : m_items) {
        if (c.id != id) continue;
        // Anything that is not an array is stored as null.
        c.todos = todos.isArray() ? todos : QJsonValue(QJsonValue::Null);
        return true;
    }
    return false;
}

std::optional<StoredConversation> ConversationBook::conversation(const QString& id) {
    std::lock_guard lock(m_mutex);
    for (const StoredConversation& c : m_items)
        if (c.id == id) return c;
    return std::nullopt;
}

}  // namespace lumova::service

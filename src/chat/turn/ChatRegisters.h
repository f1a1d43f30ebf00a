#pragma once

#include "chat/ChatTypes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QList>
#include <QPair>
#include <QString>
#include <list>

namespace lumova {

// Conversation id → the assistant message that receives the stream.
class StreamingMessages {
public:
    QString get(const QString& convId) const { return m_ids.value(convId); }
    bool has(const QString& convId) const { return m_ids.contains(convId); }
    // An empty message id removes the entry.
    void set(const QString& convId, const QString& messageId);
    void remove(const QString& convId) { m_ids.remove(convId); }
    void move(const QString& from, const QString& to);
    void clear() { m_ids.clear(); }
    int size() const { return int(m_ids.size()); }

private:
    QHash<QString, QString> m_ids;
};

// Conversations with a turn in progress, with the workspace that was current when it began.
class ActiveTurns {
public:
    void mark(const QString& convId, const QString& workspaceId);
    void remove(const QString& convId);
    void move(const QString& from, const QString& to);
    bool has(const QString& convId) const;
    QString workspaceOf(const QString& convId) const;
    // In the order they were marked.
    QStringList inWorkspace(const QString& workspaceId) const;
    void clear() { m_turns.clear(); }
    int size() const { return int(m_turns.size()); }

private:
    QList<QPair<QString, QString>> m_turns;
};

// Text messages this client sent and the service's history does not show yet. The protocol has
// no acknowledgement: a frame written into a socket the service had already dropped is lost
// without a word, so every sent message waits here until a history load shows it, and one that
// was written on a socket that died unconfirmed can be sent again.
class Outbox {
public:
    // A history message confirms an entry when it is a user message with the same text, was not
    // in the conversation when the entry was sent, and is at most this much older than the send
    // (clocks of client and service differ).
    static constexpr qint64 kClockSkewMs = 10 * 60 * 1000;
    static constexpr int kMaxResends = 3;
    static constexpr int kMaxRememberedIds = 500;

    struct Entry {
        QString convId;
        QString messageId;  // the local user message
        QString content;
        qint64 sentAt = 0;
        QList<QJsonObject> frames;
        QSet<QString> knownIds;  // same-text user messages present at send time
        bool written = false;    // handed to a socket since it was (last) sent
        int resends = 0;
    };

    void add(Entry entry);
    // A frame went out on the conversation's socket: the oldest unwritten entry carrying it.
    void markWritten(const QString& convId, const QJsonObject& frame);
    // Removes the conversation's entries that the history shows; each history message confirms
    // at most one entry, ever.
    void confirm(const QString& convId, const QList<ChatMessage>& history);
    // Entries written on a socket and not confirmed since, oldest first.
    QList<Entry> writtenUnconfirmed(const QString& convId) const;
    // The conversation's turn ended in front of the client ("agent_end" or "error" arrived): the
    // service read every message written before, whether or not a history shows them yet.
    void confirmWritten(const QString& convId);
    // The entry is sent again: unwritten, one more resend.
    void markResent(const QString& messageId);
    bool contains(const QString& messageId) const;
    bool hasEntries(const QString& convId) const;
    void move(const QString& from, const QString& to);
    void remove(const QString& convId);
    void clear();
    int size() const { return int(m_entries.size()); }

private:
    QList<Entry> m_entries;  // oldest first
    QHash<QString, QStringList> m_used;  // per conversation: history ids that confirmed an entry
};

// Local conversation id → the service's id for it.
class ConversationAliases {
public:
    static constexpr int kMaxLinks = 10;
    void add(const QString& localId, const QString& serviceId);
    // Follows at most kMaxLinks links; stops at a link to itself.
    QString resolve(const QString& id) const;
    void clear() { m_links.clear(); }

private:
    QHash<QString, QString> m_links;
};

// Base64 contents of delivered files by (conversation, file name). Storing a key makes it the
// newest; beyond the count or the byte budget the oldest go first. Short contents are not kept.
class FileContentCache {
public:
    static constexpr int kMaxEntries = 300;
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;
    static constexpr int kMinLength = 64;

    explicit FileContentCache(int maxEntries = kMaxEntries, qint64 maxBytes = kMaxBytes)
        : m_maxEntries(maxEntries), m_maxBytes(maxBytes) {}

    static QString key(const QString& convId, const QString& name) { return convId + u':' + name; }
    void put(const QString& convId, const QString& name, const QString& base64);
    // Empty when absent.
    QString get(const QString& convId, const QString& name) const;
    bool contains(const QString& convId, const QString& name) const {
        return m_entries.contains(key(convId, name));
    }
    int size() const { return int(m_entries.size()); }
    qint64 bytes() const { return m_bytes; }
    void clear();

private:
    void removeKey(const QString& key);

    struct Entry {
        QByteArray data;
        std::list<QString>::iterator order;
    };
    int m_maxEntries;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    std::list<QString> m_order;  // oldest first
    QHash<QString, Entry> m_entries;
};

// Large attachments' local files: by (conversation, name) and by name alone, five of each.
class LocalFileCache {
public:
    static constexpr int kMaxEntries = 5;
    void put(const QString& convId, const QString& name, const LocalFile& file);
    // The (conversation, name) entry, else the name-only one.
    std::optional<LocalFile> get(const QString& convId, const QString& name) const;
    void clear();

private:
    struct Map {
        QList<QPair<QString, LocalFile>> items;  // oldest first
        void put(const QString& key, const LocalFile& file);
        std::optional<LocalFile> get(const QString& key) const;
    };
    Map m_byConversation;
    Map m_byName;
};

}  // namespace lumova

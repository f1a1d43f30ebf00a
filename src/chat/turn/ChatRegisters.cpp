/*
 * Keeps the per-conversation bookkeeping of a chat turn: the assistant message that receives the
 * stream, conversations with a running turn and their workspace, links from local to service
 * conversation ids, two bounded caches of delivered files, and an outbox of sent texts waiting for
 * a history to show them. Each register is keyed by conversation id; the move methods re-key an
 * entry when a conversation's id changes, and remove and clear drop entries. FileContentCache
 * pairs a hash with a list of keys in insertion order, and each hash entry stores its own list
 * iterator so eviction and removal need no search.
 */
#include "ChatRegisters.h"

#include <algorithm>

namespace lumova {

// Storing nothing for an empty id keeps has() false for a conversation with no streaming message,
// instead of keeping an empty value.
void StreamingMessages::set(const QString& convId, const QString& messageId) {
    if (messageId.isEmpty())
        m_ids.remove(convId);
    else
        m_ids.insert(convId, messageId);
}

void StreamingMessages::move(const QString& from, const QString& to) {
    // A missing source returns before touching to, so an entry already under to survives;
    // otherwise take() removes from and insert() overwrites whatever to held.
    if (from == to || !m_ids.contains(from)) return;
    m_ids.insert(to, m_ids.take(from));
}

void ActiveTurns::mark(const QString& convId, const QString& workspaceId) {
    // The scan keeps one pair per conversation: marking again only updates the workspace and keeps
    // the pair's place in the order inWorkspace reports.
    for (auto& turn : m_turns) {
        if (turn.first == convId) {
            turn.second = workspaceId;
            return;
        }
    }
    m_turns.append({convId, workspaceId});
}

void ActiveTurns::remove(const QString& convId) {
    m_turns.removeIf([&](const auto& turn) { return turn.first == convId; });
}

void ActiveTurns::move(const QString& from, const QString& to) {
    // When from has no turn, nothing changes and to keeps its own turn.
    if (from == to || !has(from)) return;
    // Any turn already under to is dropped first, so after the rename there is still one pair per
    // id.
    remove(to);
    for (auto& turn : m_turns)
        if (turn.first == from) turn.first = to;
}

bool ActiveTurns::has(const QString& convId) const {
    for (const auto& turn : m_turns)
        if (turn.first == convId) return true;
    return false;
}

QString ActiveTurns::workspaceOf(const QString& convId) const {
    for (const auto& turn : m_turns)
        if (turn.first == convId) return turn.second;
    return {};
}

QStringList ActiveTurns::inWorkspace(const QString& workspaceId) const {
    QStringList out;
    for (const auto& turn : m_turns)
        if (turn.second == workspaceId) out.append(turn.first);
    return out;
}

void ConversationAliases::add(const QString& localId, const QString& serviceId) {
    // Empty ids are ignored, so resolve never follows a link to or from an empty id.
    if (localId.isEmpty() || serviceId.isEmpty()) return;
    m_links.insert(localId, serviceId);
}

QString ConversationAliases::resolve(const QString& id) const {
    QString current = id;
    // A service id can itself be linked on, so the chain is walked; the bound stops cycles: with
    // links a→b and b→a, resolve(a) alternates for 10 steps and returns a.
    for (int i = 0; i < kMaxLinks; ++i) {
        const auto it = m_links.constFind(current);
        if (it == m_links.constEnd() || *it == current) break;
        current = *it;
    }
    return current;
}

void FileContentCache::removeKey(const QString& k) {
    const auto it = m_entries.find(k);
    if (it == m_entries.end()) return;
    // Byte count, order list and hash change together; the stored iterator erases the list node
    // without searching.
    m_bytes -= it->data.size();
    m_order.erase(it->order);
    m_entries.erase(it);
}

void FileContentCache::put(const QString& convId, const QString& name, const QString& base64) {
    // Contents shorter than kMinLength (64 characters) are not stored, so get() returns empty for
    // them.
    if (base64.size() < kMinLength) return;
    const QString k = key(convId, name);
    // Removing first makes a repeated key the newest and subtracts its old size before the new one
    // is added; an oversized new content therefore leaves the key absent.
    removeKey(k);
    // Base64 is ASCII, so Latin-1 holds one byte per character, half of QString's UTF-16 size.
    QByteArray data = base64.toLatin1();
    if (data.size() > m_maxBytes) return;  // would evict everything and still not fit
    m_order.push_back(k);
    m_bytes += data.size();
    // The following loop evicts from the front of m_order. Example: budget 100 bytes holding 60
    // then 30, putting 50 gives 140, so the 60-byte oldest goes and 80 remain.
    m_entries.insert(k, Entry{std::move(data), std::prev(m_order.end())});
    while (int(m_entries.size()) > m_maxEntries || m_bytes > m_maxBytes) removeKey(m_order.front());
}

QString FileContentCache::get(const QString& convId, const QString& name) const {
    const auto it = m_entries.constFind(key(convId, name));
    return it == m_entries.constEnd() ? QString() : QString::fromLatin1(it->data);
}

void FileContentCache::clear() {
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}

void LocalFileCache::Map::put(const QString& key, const LocalFile& file) {
    // Removing an older item with the same key makes this one the newest; the list is then trimmed
    // from the front to kMaxEntries (5).
    items.removeIf([&](const auto& item) { return item.first == key; });
    items.append({key, file});
    while (items.size() > kMaxEntries) items.removeFirst();
}

std::optional<LocalFile> LocalFileCache::Map::get(const QString& key) const {
    for (const auto& item : items)
        if (item.first == key) return item.second;
    return std::nullopt;
}

void LocalFileCache::put(const QString& convId, const QString& name, const LocalFile& file) {
    // Storing under the bare name too lets get() find the file from another conversation.
    m_byConversation.put(convId + u':' + name, file);
    m_byName.put(name, file);
}

std::optional<LocalFile> LocalFileCache::get(const QString& convId, const QString& name) const {
    // The conversation's own entry wins; otherwise the last file put under that name in any
    // conversation.
    if (auto hit = m_byConversation.get(convId + u':' + name)) return hit;
    return m_byName.get(name);
}

void LocalFileCache::clear() {
    m_byConversation.items.clear();
    m_byName.items.clear();
}

// ---- Outbox ------------------------------------------------------------------------------------

void Outbox::add(Entry entry) {
    m_entries.append(std::move(entry));
}

void Outbox::markWritten(const QString& convId, const QJsonObject& frame) {
    for (Entry& e : m_entries) {
        // Only the oldest matching unwritten entry is marked, so two entries carrying equal frames
        // are marked one per write.
        if (e.convId == convId && !e.written && e.frames.contains(frame)) {
            e.written = true;
            return;
        }
    }
}

void Outbox::confirm(const QString& convId, const QList<ChatMessage>& history) {
    // operator[] creates the conversation's list of used ids when there is none yet.
    QStringList& used = m_used[convId];
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->convId != convId) {
            ++it;
            continue;
        }
        bool found = false;
        for (const ChatMessage& m : history) {
            // Only a user message with the entry's exact text and a non-empty id can confirm it.
            if (!m.isUser() || m.content != it->content || m.id.isEmpty()) continue;
            // Skips the entry's own local id, same-text ids already present at send time, and ids
            // that confirmed an earlier entry.
            if (m.id == it->messageId || it->knownIds.contains(m.id) || used.contains(m.id)) continue;
            // Example: sent at 1,000,000 ms, a message stamped 400,000 still counts; one stamped
            // 399,999 does not.
            if (m.timestamp < it->sentAt - kClockSkewMs) continue;
            used.append(m.id);
            found = true;
            break;
        }
        // erase() returns the next iterator, so the loop neither skips nor revisits an entry.
        it = found ? m_entries.erase(it) : std::next(it);
    }
    while (used.size() > kMaxRememberedIds) used.removeFirst();
}

QList<Outbox::Entry> Outbox::writtenUnconfirmed(const QString& convId) const {
    QList<Entry> list;
    for (const Entry& e : m_entries)
        if (e.convId == convId && e.written) list.append(e);
    return list;
}

void Outbox::confirmWritten(const QString& convId) {
    // Only written entries go; entries added but never handed to a socket stay.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.convId == convId && e.written; }),
                    m_entries.end());
}

void Outbox::markResent(const QString& messageId) {
    for (Entry& e : m_entries) {
        if (e.messageId != messageId) continue;
        // Every entry with this message id is reset, so the next write can mark it again.
        e.written = false;
        ++e.resends;
    }
}

bool Outbox::contains(const QString& messageId) const {
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&](const Entry& e) { return e.messageId == messageId; });
}

bool Outbox::hasEntries(const QString& convId) const {
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&](const Entry& e) { return e.convId == convId; });
}

void Outbox::move(const QString& from, const QString& to) {
    if (from == to) return;
    for (Entry& e : m_entries)
        if (e.convId == from) e.convId = to;
    // Used ids follow the entries, so a moved conversation still refuses history ids that already
    // confirmed something.
    if (m_used.contains(from)) m_used[to] += m_used.take(from);
}

void Outbox::remove(const QString& convId) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.convId == convId; }),
                    m_entries.end());
    // Dropping the used ids too keeps no state for a conversation that has no entries left.
    m_used.remove(convId);
}

void Outbox::clear() {
    m_entries.clear();
    m_used.clear();
}

}  // namespace lumova

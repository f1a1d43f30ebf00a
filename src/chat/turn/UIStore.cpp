/*
 * Keeps the composer's state for the view: the input text, pending attachments, per-conversation
 * input history, a queue of messages for all conversations, and the flags for processing, panels,
 * banners and a pending local read. Two list models mirror the attachment list and the queue, and
 * they are reset as a whole whenever the backing list changes. attachmentsUpdated and queueUpdated
 * are the only places that push m_attachments and m_queue into those models, and every mutation of
 * either list goes through one of them. Attachments are identified by name plus size throughout.
 */
#include "UIStore.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumova {

// ---- AttachmentListModel --------------------------------------------------------------------

int AttachmentListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so no valid index has children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant AttachmentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const Attachment& a = m_items.at(index.row());
    switch (role) {
    case NameRole: return a.name;
    case TypeRole: return a.type;
    case MimeTypeRole: return a.mimeType;
    case SizeRole: return double(a.size);
    case SizeTextRole: return attachments::formatSize(a.size);
    default: return {};
    }
}

QHash<int, QByteArray> AttachmentListModel::roleNames() const {
    return {{NameRole, "name"}, {TypeRole, "type"}, {MimeTypeRole, "mimeType"},
            {SizeRole, "size"}, {SizeTextRole, "sizeText"}};
}

// A reset replaces every row, but countChanged fires only when the size differs: swapping two
// items for two others emits no countChanged.
void AttachmentListModel::setItems(const QList<Attachment>& items) {
    const int before = count();
    beginResetModel();
    m_items = items;
    endResetModel();
    if (before != count()) emit countChanged();
}

// ---- QueuedMessageModel ---------------------------------------------------------------------

int QueuedMessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QueuedMessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const QueuedMessage& m = m_items.at(index.row());
    switch (role) {
    case IdRole: return m.id;
    case TextRole: return m.text;
    case AttachmentCountRole: return int(m.attachments.size());
    case DisplayTextRole: return attachments::queuedRowText(m.text, int(m.attachments.size()));
    // The position is 1-based, so the first row shows 1.
    case PositionRole: return index.row() + 1;
    default: return {};
    }
}

QHash<int, QByteArray> QueuedMessageModel::roleNames() const {
    return {{IdRole, "messageId"}, {TextRole, "text"}, {AttachmentCountRole, "attachmentCount"},
            {DisplayTextRole, "displayText"}, {PositionRole, "position"}};
}

void QueuedMessageModel::setItems(const QList<QueuedMessage>& items) {
    const int before = count();
    beginResetModel();
    m_items = items;
    endResetModel();
    if (before != count()) emit countChanged();
}

// ---- UIStore --------------------------------------------------------------------------------

UIStore::UIStore(QObject* parent)
    : QObject(parent),
      m_attachmentModel(new AttachmentListModel(this)),
      m_queueModel(new QueuedMessageModel(this)) {
    // Paired with unregisterInstance in the destructor.
    registerInstance(this);
}

UIStore::~UIStore() { unregisterInstance(this); }

void UIStore::setInputText(const QString& text) {
    if (text == m_inputText) return;
    m_inputText = text;
    emit inputTextChanged();
}

// A typed edit ends history browsing, so the next recallOlder starts again at the newest entry and
// keeps what was just typed.
void UIStore::editInputText(const QString& text) {
    if (text == m_inputText) return;
    leaveHistory();
    setInputText(text);
}

// An attachment with the same name and size as one already present is rejected with false, and no
// signal is emitted.
bool UIStore::addAttachment(const Attachment& attachment) {
    for (const Attachment& a : std::as_const(m_attachments))
        if (a.name == attachment.name && a.size == attachment.size) return false;
    m_attachments.append(attachment);
    attachmentsUpdated();
    return true;
}

// Removes every attachment with this name, whatever its size.
void UIStore::removeAttachment(const QString& name) {
    if (m_attachments.removeIf([&](const Attachment& a) { return a.name == name; }) > 0)
        attachmentsUpdated();
}

void UIStore::clearAttachments() {
    if (m_attachments.isEmpty()) return;
    m_attachments.clear();
    attachmentsUpdated();
}

void UIStore::resetInput() {
    setInputText(QString());
    clearAttachments();
}

// The input is cleared only if it still holds the sent text, ignoring surrounding whitespace, so
// anything typed after sending survives; only attachments matching a sent name and size pair are
// removed.
void UIStore::clearSent(const QString& text, const QList<Attachment>& sent) {
    if (m_inputText == text || m_inputText.trimmed() == text.trimmed()) setInputText(QString());
    const qsizetype removed = m_attachments.removeIf([&](const Attachment& a) {
        for (const Attachment& s : sent)
            if (s.name == a.name && s.size == a.size) return true;
        return false;
    });
    if (removed > 0) attachmentsUpdated();
}

bool UIStore::canSend() const {
    // Whitespace-only text with no attachments cannot be sent.
    return !m_inputText.trimmed().isEmpty() || !m_attachments.isEmpty();
}

void UIStore::attachmentsUpdated() {
    m_attachmentModel->setItems(m_attachments);
    emit attachmentsChanged();
}

// ---- input history

void UIStore::pushInputHistory(const QString& convId, const QString& text) {
    // Entries are stored trimmed; an empty entry or a repeat of the newest entry is skipped, and
    // the oldest entries are dropped beyond kMaxHistory.
    const QString t = text.trimmed();
    if (t.isEmpty()) return;
    QStringList& list = m_history[convId];
    if (!list.isEmpty() && list.constLast() == t) return;
    list.append(t);
    while (list.size() > kMaxHistory) list.removeFirst();
}

// The first call saves the current input and shows the newest entry; each later call steps one
// entry older. With history [a, b, c] the calls show c, b and a, and the fourth call returns false
// and leaves a shown.
bool UIStore::recallOlder(const QString& convId) {
    const QStringList list = m_history.value(convId);
    // Browsing that started in another conversation is abandoned before this one is read.
    if (m_browseIndex >= 0 && m_browseConv != convId) leaveHistory();
    if (list.isEmpty()) return false;
    if (m_browseIndex < 0) {
        m_keptText = m_inputText;
        m_browseConv = convId;
        m_browseIndex = int(list.size()) - 1;
    } else if (m_browseIndex > 0) {
        --m_browseIndex;
    } else {
        return false;
    }
    // The clamp keeps the read inside the list.
    showHistoryEntry(list.at(std::min<qsizetype>(m_browseIndex, list.size() - 1)));
    return true;
}

// Steps one entry newer; past the newest entry it restores the saved input and ends browsing. It
// returns false only when this conversation is not being browsed.
bool UIStore::recallNewer(const QString& convId) {
    if (m_browseIndex < 0 || m_browseConv != convId) return false;
    const QStringList list = m_history.value(convId);
    if (m_browseIndex + 1 < list.size()) {
        ++m_browseIndex;
        showHistoryEntry(list.at(m_browseIndex));
        return true;
    }
    // The saved text is copied first because leaveHistory clears it.
    const QString kept = m_keptText;
    leaveHistory();
    showHistoryEntry(kept);
    return true;
}

void UIStore::leaveHistory() {
    m_browseIndex = -1;
    m_browseConv.clear();
    m_keptText.clear();
}

void UIStore::showHistoryEntry(const QString& text) {
    setInputText(text);
}

// ---- queue

void UIStore::enqueueMessage(const QueuedMessage& message) {
    m_queue.append(message);
    queueUpdated();
}

// Takes the oldest message of any conversation.
std::optional<QueuedMessage> UIStore::dequeueMessage() {
    if (m_queue.isEmpty()) return std::nullopt;
    QueuedMessage m = m_queue.takeFirst();
    queueUpdated();
    return m;
}

std::optional<QueuedMessage> UIStore::peekMessageFor(const QString& convId) const {
    for (const QueuedMessage& m : m_queue)
        if (m.conversationId == convId) return m;
    return std::nullopt;
}

// Takes only the conversation's oldest message; the others keep their order.
std::optional<QueuedMessage> UIStore::dequeueMessageFor(const QString& convId) {
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).conversationId != convId) continue;
        QueuedMessage m = m_queue.takeAt(i);
        queueUpdated();
        return m;
    }
    return std::nullopt;
}

// Putting a message back at the front makes it the next one taken for its conversation.
void UIStore::requeueFront(const QueuedMessage& message) {
    m_queue.prepend(message);
    queueUpdated();
}

bool UIStore::removeQueuedMessage(const QString& id) {
    if (m_queue.removeIf([&](const QueuedMessage& m) { return m.id == id; }) == 0) return false;
    queueUpdated();
    return true;
}

void UIStore::purgeQueueFor(const QString& convId) {
    if (m_queue.removeIf([&](const QueuedMessage& m) { return m.conversationId == convId; }) > 0)
        queueUpdated();
}

// Only the first message with this id changes, and false means no message had it. New text is
// trimmed, and the attachment list can only shrink to entries the message already holds.
bool UIStore::updateQueuedMessage(const QString& id, const QVariantMap& partial) {
    for (QueuedMessage& m : m_queue) {
        if (m.id != id) continue;
        if (partial.contains(QStringLiteral("text")))
            m.text = partial.value(QStringLiteral("text")).toString().trimmed();
        if (partial.contains(QStringLiteral("attachments"))) {
            // Only attachments already in the message can stay (the view can drop some).
            const QVariantList keep = partial.value(QStringLiteral("attachments")).toList();
            QList<Attachment> kept;
            // Kept attachments follow the order of the given list; an entry matching none of the
            // message's attachments is dropped.
            for (const QVariant& v : keep) {
                const QVariantMap r = v.toMap();
                for (const Attachment& a : std::as_const(m.attachments))
                    if (a.name == r.value(QStringLiteral("name")).toString() &&
                        a.size == r.value(QStringLiteral("size")).toLongLong())
                        kept.append(a);
            }
            m.attachments = kept;
        }
        queueUpdated();
        return true;
    }
    return false;
}

void UIStore::clearQueue() {
    if (m_queue.isEmpty()) return;
    m_queue.clear();
    queueUpdated();
}

// Moves queued messages, the shown queue conversation, history browsing and input history from
// oldId to newId. Moved history goes before any newId already has, trimmed from the oldest end:
// [a, b] moved onto [c] gives [a, b, c].
void UIStore::retargetQueue(const QString& oldId, const QString& newId) {
    bool changed = false;
    for (QueuedMessage& m : m_queue)
        if (m.conversationId == oldId) {
            m.conversationId = newId;
            changed = true;
        }
    if (m_queueConv == oldId) m_queueConv = newId, changed = true;
    if (m_browseConv == oldId) m_browseConv = newId;
    if (m_history.contains(oldId)) {
        QStringList moved = m_history.take(oldId);
        QStringList& target = m_history[newId];
        target = moved + target;
        while (target.size() > kMaxHistory) target.removeFirst();
    }
    // Moving only history or browsing state does not rebuild the queue model.
    if (changed) queueUpdated();
}

bool UIStore::hasQueuedFor(const QString& convId) const {
    return peekMessageFor(convId).has_value();
}

void UIStore::setQueueConversation(const QString& convId) {
    if (convId == m_queueConv) return;
    m_queueConv = convId;
    queueUpdated();
}

// The model shows only the messages of m_queueConv and is empty when none is set; queueChanged
// fires on every call.
void UIStore::queueUpdated() {
    QList<QueuedMessage> shown;
    if (!m_queueConv.isEmpty())
        for (const QueuedMessage& m : std::as_const(m_queue))
            if (m.conversationId == m_queueConv) shown.append(m);
    m_queueModel->setItems(shown);
    emit queueChanged();
}

void UIStore::setProcessing(bool on) {
    if (on == m_processing) return;
    m_processing = on;
    emit isProcessingChanged();
}

// ---- panels and broadcasts

void UIStore::setSidebarOpen(bool open) {
    if (open == m_sidebarOpen) return;
    m_sidebarOpen = open;
    emit sidebarOpenChanged();
}

void UIStore::pushBroadcast(int code, const QString& message) {
    // One banner per code: the first message for a code stays, in its place.
    for (const QVariant& v : std::as_const(m_broadcasts))
        if (v.toMap().value(QStringLiteral("code")).toInt() == code) return;
    m_broadcasts.append(QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
    emit broadcastsChanged();
}

// Removes every banner with this code, so the same code can be pushed again later.
void UIStore::dismissBroadcast(int code) {
    const qsizetype removed = m_broadcasts.removeIf(
        [&](const QVariant& v) { return v.toMap().value(QStringLiteral("code")).toInt() == code; });
    if (removed > 0) emit broadcastsChanged();
}

void UIStore::setConnectorOpen(bool open) {
    if (open == m_connectorOpen) return;
    m_connectorOpen = open;
    emit connectorOpenChanged();
}

void UIStore::setSkillsOpen(bool open) {
    if (open == m_skillsOpen) return;
    m_skillsOpen = open;
    emit skillsOpenChanged();
}

// The signal fires only when the new map differs from the stored one.
void UIStore::setPendingLocalRead(const QVariantMap& request) {
    if (request == m_pendingLocalRead) return;
    m_pendingLocalRead = request;
    emit pendingLocalReadChanged();
}

}  // namespace lumova

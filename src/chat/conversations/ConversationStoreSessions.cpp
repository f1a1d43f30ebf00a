#include "ConversationStore.h"
#include "ConversationStoreSupport.h"
#include "core/AuthStore.h"
#include "core/Clock.h"

#include <QDebug>

namespace lumova {

using namespace conversation_store;
using MRole = MessageListModel::Role;
using CRole = ConversationListModel::Role;

// ---- reconciling ids ---------------------------------------------------------------------------

void ConversationStore::reconcileConversation(const QString& localId, const QString& serviceId) {
    if (localId.isEmpty() || serviceId.isEmpty()) return;
    if (localId == serviceId) {
        // The service kept the client's id: that confirms the conversation as well.
        const int row = indexOf(localId);
        if (row < 0 || !m_conversations[row].local) return;
        m_conversations[row].local = false;
        conversationChanged(row, {CRole::LocalRole});
        if (m_pendingTitles.contains(localId)) patchTitle(localId, m_pendingTitles.take(localId));
        return;
    }
    const int row = indexOf(localId);
    if (row < 0 || !m_conversations[row].local) return;
    m_aliases.add(localId, serviceId);
    const bool wasCurrent = row == currentRow();
    if (indexOf(serviceId) >= 0) {
        removeConversationAt(row);
        if (wasCurrent) setCurrentConversation(serviceId);
    } else {
        Conversation& c = m_conversations[row];
        c.id = serviceId;
        c.local = false;
        for (ChatMessage& m : c.messages) m.conversationId = serviceId;
        if (wasCurrent) {
            // Same record, new key: the view keeps its rows.
            m_currentId = serviceId;
            m_currentRowHint = row;
            emit currentChanged();
            persistCurrent();
        }
        conversationChanged(row, {CRole::IdRole, CRole::LocalRole});
    }
    followRename(localId, serviceId);
    if (m_pendingTitles.contains(localId)) patchTitle(serviceId, m_pendingTitles.take(localId));
    emit connectionRenameRequested(localId, serviceId);
}

void ConversationStore::followRename(const QString& oldId, const QString& newId) {
    m_streaming.move(oldId, newId);
    m_activeTurns.move(oldId, newId);
    m_outbox.move(oldId, newId);
}

void ConversationStore::clearTurnRegisters() {
    m_streaming.clear();
    m_activeTurns.clear();
    m_outbox.clear();
}

// ---- workspace change and realtime -------------------------------------------------------------

ChatMessage ConversationStore::placeholder(const QString& id, const QString& convId, qint64 now) {
    ChatMessage m;
    m.id = id;
    m.conversationId = convId;
    m.role = QStringLiteral("assistant");
    m.contentType = QStringLiteral("text");
    m.status = QStringLiteral("delivered");
    m.timestamp = now;
    m.isStreaming = true;
    return m;
}

void ConversationStore::enterWorkspace() {
    const QString workspace = currentWorkspace();
    if (workspace.isEmpty()) return;
    emit closeAllConnectionsRequested();
    ++m_generation;  // replies for the old list, histories and pages are dropped from here on
    m_listLoading = false;
    m_historyTokens.clear();
    m_olderLoading.clear();
    m_pendingTitles.clear();
    m_outbox.clear();
    replaceAll({});
    if (!m_currentId.isEmpty()) {
        m_currentId.clear();
        emit currentChanged();
        persistCurrent();
    }
    if (m_loaded) {
        m_loaded = false;
        emit loadedChanged();
    }
    emit queueResetRequested();
    m_streaming.clear();
    loadConversationsThen([this, workspace] { recoverTurns(workspace); });
}

void ConversationStore::recoverTurns(const QString& workspace) {
    if (workspace != currentWorkspace()) return;
    QStringList running;
    for (const QString& id : m_activeTurns.inWorkspace(workspace))
        if (indexOf(id) >= 0) running.append(id);
    if (running.isEmpty()) {
        if (!m_currentId.isEmpty()) emit sessionRequested(m_currentId);
        return;
    }
    setCurrentConversation(running.first());
    for (const QString& id : std::as_const(running)) {
        if (m_streaming.has(id)) continue;
        const qint64 now = m_clock->nowMs();
        const QString placeholderId = QStringLiteral("recover-%1-%2").arg(id).arg(now);
        addMessage(placeholder(placeholderId, id, now));
        m_streaming.set(id, placeholderId);
    }
    for (qsizetype i = 1; i < running.size(); ++i) loadMessages(running[i]);
    for (const QString& id : std::as_const(running)) emit sessionRequested(id);
}

void ConversationStore::handleSessionReady(const QString& convId, const QString& sessionId,
                                           bool isNew, bool turnActive, const QJsonObject& frame,
                                           bool turnFramesQueued) {
    reconcileConversation(convId, sessionId);
    const QString id = resolveConversationId(convId);
    if (frame.contains(u"todos")) {
        const QJsonValue todos = frame.value(u"todos");
        if (todos.isArray())
            updateConversationTodos(id, todos.toArray());
        else if (todos.isNull())
            updateConversationTodos(id, std::nullopt);
        else
            qWarning().noquote() << "[ChatStore] ready frame with unreadable todos ignored";
    }
    if (isNew) return;
    if (turnActive) {
        qInfo().noquote() << "[WS] Reconnected mid-turn, resuming live deltas:" << id;
        m_activeTurns.mark(id, currentWorkspace());
        const Conversation* c = conversation(id);
        if (!c) return;
        if (c->messages.isEmpty()) loadMessages(id);
        const QString streamingId = m_streaming.get(id);
        if (!streamingId.isEmpty() && messageRow(*conversation(id), streamingId) >= 0) return;
        const qint64 now = m_clock->nowMs();
        const QString placeholderId = QStringLiteral("recover-%1-%2").arg(id).arg(now);
        addMessage(placeholder(placeholderId, id, now));
        m_streaming.set(id, placeholderId);
        return;
    }
    if (turnFramesQueued || !m_outbox.writtenUnconfirmed(id).isEmpty()) {
        // The service describes itself before this client's frames reached it: the turn is not
        // over, whatever "turnActive" says.
        verifyDelivery(id, turnFramesQueued);
        return;
    }
    closeInactiveTurn(id);
}

void ConversationStore::closeInactiveTurn(const QString& id) {
    const QString streamingId = m_streaming.get(id);
    if (!streamingId.isEmpty()) {
        updateMessage(streamingId, [](ChatMessage& m) {
            m.isStreaming = false;
            m.status = QStringLiteral("delivered");
        }, {MRole::IsStreamingRole, MRole::StatusRole});
        m_streaming.remove(id);
    }
    m_activeTurns.remove(id);
    if (!conversation(id)) {
        emit turnInactive(id);
        return;
    }
    loadMessages(id, [this, id](bool) { emit turnInactive(id); });
}

void ConversationStore::verifyDelivery(const QString& id, bool turnFramesQueued) {
    m_activeTurns.mark(id, currentWorkspace());
    if (m_outbox.writtenUnconfirmed(id).isEmpty()) return;  // the queued frames go out now
    loadMessages(id, [this, id, turnFramesQueued](bool ok) {
        if (!ok) {
            // The history could not be read: try again a little later (the socket is ready, so
            // no other "ready" may come to decide).
            m_clock->singleShot(kVerifyRetryMs, this, [this, id, turnFramesQueued] {
                if (conversation(id) && !m_outbox.writtenUnconfirmed(id).isEmpty())
                    verifyDelivery(id, turnFramesQueued);
            });
            return;
        }
        const QList<Outbox::Entry> lost = m_outbox.writtenUnconfirmed(id);
        int resent = 0;
        for (const Outbox::Entry& e : lost) {
            if (e.resends >= Outbox::kMaxResends) continue;
            qWarning().noquote() << "[ChatStore] A sent message is missing from the history, sending it again:"
                                 << id;
            m_outbox.markResent(e.messageId);
            for (const QJsonObject& f : e.frames) emit resendRequested(f, id);
            ++resent;
        }
        // Everything arrived and the service ran the turn meanwhile: it is over.
        if (resent == 0 && !turnFramesQueued)
            closeInactiveTurn(id);
    });
}

void ConversationStore::noteFrameWritten(const QJsonObject& frame, const QString& convId) {
    m_outbox.markWritten(resolveConversationId(convId), frame);
}
}  // namespace lumova

#include "ConversationStore.h"
#include "ConversationStoreSupport.h"
#include "core/KeyValueStore.h"

#include <QJsonDocument>

namespace lumova {

using namespace conversation_store;
using MRole = MessageListModel::Role;
using CRole = ConversationListModel::Role;

// ---- the persisted choice ----------------------------------------------------------------------

void ConversationStore::loadPersisted() {
    if (!m_store) return;
    const QJsonObject root = QJsonDocument::fromJson(m_store->item(QString::fromLatin1(kPersistKey)).toUtf8()).object();
    const QJsonValue id = root.value(u"state").toObject().value(u"currentConversationId");
    if (id.isString()) m_currentId = id.toString();
}

void ConversationStore::persistCurrent() {
    if (!m_store) return;
    const QJsonObject state{{QStringLiteral("currentConversationId"),
                             m_currentId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(m_currentId)}};
    const QJsonObject root{{QStringLiteral("state"), state}, {QStringLiteral("version"), 0}};
    m_store->setItem(QString::fromLatin1(kPersistKey),
                     QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
}

void ConversationStore::forgetSavedChoice() {
    if (m_currentId.isEmpty()) return;
    const int oldRow = currentRow();
    m_messageModel->beginResetModel();
    m_currentId.clear();
    m_currentRowHint = -1;
    m_messageModel->endResetModel();
    if (oldRow >= 0) conversationChanged(oldRow, {CRole::CurrentRole});
    emit currentChanged();
    emit currentTitleChanged();
    emit currentPagingChanged();
}
}  // namespace lumova

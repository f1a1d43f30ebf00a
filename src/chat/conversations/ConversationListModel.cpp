/*
 * Exposes the store's conversation vector as a flat list model for the view. It reads the store's
 * private members directly through friendship, so every row reflects m_conversations at the moment
 * of the call, and any change shows only once the store announces it through the model's
 * notifications.
 */
#include "ConversationListModel.h"

#include "ConversationRules.h"
#include "ConversationStore.h"

namespace lumova {

ConversationListModel::ConversationListModel(ConversationStore* store)
    : QAbstractListModel(store), m_store(store) {}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_store->m_conversations.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    // checkIndex rejects invalid, out-of-range and child indexes before the vector is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation& c = m_store->m_conversations[index.row()];
    switch (role) {
    case IdRole: return c.id;
    // Plain views using DisplayRole get the same text as displayTitle.
    case Qt::DisplayRole:
    case DisplayTitleRole: return displayTitle(c);
    case TitleRole: return c.title;
    case PinnedRole: return c.pinned;
    // With no pin time the result is an invalid QVariant; times are handed out as doubles.
    case PinnedAtRole: return c.pinnedAt ? QVariant(double(*c.pinnedAt)) : QVariant();
    case UpdatedAtRole: return double(c.updatedAt);
    case CreatedAtRole: return double(c.createdAt);
    case LocalRole: return c.local;
    // Computed on each read from the store's current id, so a change of current conversation shows
    // only after a dataChanged for the rows involved.
    case CurrentRole: return c.id == m_store->m_currentId;
    default: return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{IdRole, "conversationId"}, {TitleRole, "title"},       {DisplayTitleRole, "displayTitle"},
            {PinnedRole, "pinned"},     {PinnedAtRole, "pinnedAt"}, {UpdatedAtRole, "updatedAt"},
            {CreatedAtRole, "createdAt"}, {LocalRole, "local"},     {CurrentRole, "current"}};
}

}  // namespace lumova

#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class ConversationStore;

// The conversations of the workspace in store order. The store drives every change through the
// narrow notifications below: inserts, removals, single-row moves and single-row updates; only a
// whole new list resets.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ConversationStore")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        DisplayTitleRole,  // "新对话 HH:mm" for untitled ones
        PinnedRole,
        PinnedAtRole,
        UpdatedAtRole,
        CreatedAtRole,
        LocalRole,
        CurrentRole,
    };
    Q_ENUM(Role)

    explicit ConversationListModel(ConversationStore* store);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class ConversationStore;
    ConversationStore* m_store;
};

}  // namespace lumova

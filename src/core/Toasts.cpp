/*
 * Backs the toast model. show appends a row and arms a timer on the injected clock that later
 * dismisses the row by its id. dismiss removes the matching row, wrapped in the model's remove
 * notifications.
 */
#include "Toasts.h"

#include "Clock.h"

namespace lumova {

Toasts::Toasts(Clock* clock, QObject* parent) : QAbstractListModel(parent), m_clock(clock) {
    registerInstance(this);
}

Toasts::~Toasts() { unregisterInstance(this); }

int Toasts::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant Toasts::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const Toast& t = m_items.at(index.row());
    switch (role) {
    case IdRole: return t.id;
    case KindRole: return t.kind;
    case TextRole: return t.text;
    default: return {};
    }
}

QHash<int, QByteArray> Toasts::roleNames() const {
    return {{IdRole, "toastId"}, {KindRole, "kind"}, {TextRole, "text"}};
}

void Toasts::show(const QString& kind, const QString& text) {
    // Any kind other than success or error, an empty one included, is stored and shown as info.
    const QString k = (kind == u"success" || kind == u"error") ? kind : QStringLiteral("info");
    const int id = m_next++;
    beginInsertRows({}, int(m_items.size()), int(m_items.size()));
    m_items.append(Toast{id, k, text});
    endInsertRows();
    // Errors stay kLongMs (5000 ms) and every other kind stays kShortMs (3000 ms).
    m_clock->singleShot(k == u"error" ? kLongMs : kShortMs, this, [this, id] { dismiss(id); });
}

// Searches by id rather than by row because rows shift as earlier toasts leave; an unknown or
// already removed id does nothing.
void Toasts::dismiss(int id) {
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id != id) continue;
        beginRemoveRows({}, i, i);
        m_items.removeAt(i);
        endRemoveRows();
        return;
    }
}

}  // namespace lumova

/*
 * Keeps visited paths in a list whose last entry is the current location. navigate pushes a new
 * entry or overwrites the last one, and back pops it.
 */
#include "Router.h"

namespace lumova {

Router::Router(QObject* parent) : QObject(parent) { registerInstance(this); }

Router::~Router() { unregisterInstance(this); }

void Router::navigate(const QString& target, bool replace) {
    const QString before = path();
    if (replace && !m_history.isEmpty())
        m_history.last() = target;
    else
        m_history.append(target);
    // History is capped at 100 entries by dropping the oldest, so a 101st push loses the first.
    if (m_history.size() > 100) m_history.removeFirst();
    if (path() != before) emit pathChanged();
}

bool Router::back() {
    if (m_history.size() < 2) return false;
    m_history.removeLast();
    emit pathChanged();
    return true;
}

}  // namespace lumova

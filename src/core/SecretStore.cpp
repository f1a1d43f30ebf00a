/*
 * Answers reads from an in-memory hash and always delivers the result later, through the event
 * loop.
 */
#include "SecretStore.h"

#include <QMetaObject>
#include <QPointer>

namespace lumova {

void MemorySecretStore::read(const QString& key, QObject* context, ReadCallback callback) {
    std::optional<QString> value;
    if (auto it = m_values.constFind(key); it != m_values.constEnd()) value = *it;
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QMetaObject::invokeMethod(this, [guard, hasContext, value, callback = std::move(callback)] {
        // A null context never cancels the read; a non-null context destroyed in the meantime
        // drops the callback.
        if (hasContext && !guard) return;
        callback(value);
    }, Qt::QueuedConnection);
}

}  // namespace lumova

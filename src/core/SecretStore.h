#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace lumova {

// Where secrets (session token, remembered password) live. The desktop implementation is the OS
// keychain; tests and machines without a keychain keep secrets in memory for the process only.
// Reads are asynchronous; writes are fire-and-forget but visible to later reads at once.
class ISecretStore : public QObject {
    Q_OBJECT
public:
    using ReadCallback = std::function<void(std::optional<QString>)>;
    using QObject::QObject;

    // Calls back on the event loop (never synchronously) unless context died meanwhile.
    virtual void read(const QString& key, QObject* context, ReadCallback callback) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Waits (running the event loop) until every write and removal reached the store, at most
    // timeoutMs; false when some did not. For the end of the process: a sign-out's removal must
    // not be cut off by the quit.
    virtual bool settle(int timeoutMs) {
        Q_UNUSED(timeoutMs);
        return true;
    }
};

// Process-lifetime secrets.
class MemorySecretStore final : public ISecretStore {
    Q_OBJECT
public:
    using ISecretStore::ISecretStore;
    void read(const QString& key, QObject* context, ReadCallback callback) override;
    void write(const QString& key, const QString& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }

private:
    QHash<QString, QString> m_values;
};

}  // namespace lumova

#pragma once

#include "core/SecretStore.h"

#include <QHash>
#include <optional>

namespace lumova {

// Secrets in the OS keychain (Secret Service on Linux, Keychain on macOS) through qtkeychain.
// Values are cached for the process, so a read right after a write sees the write, and when no
// keychain answers the secret still lives until the process ends (it is then not persisted, and
// the log says so once). Removals are always tried, even after a failure made the keychain look
// unavailable: a session that stays in the keychain after a sign-out would come back.
class KeychainSecretStore final : public ISecretStore {
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString service, QObject* parent = nullptr);

    void read(const QString& key, QObject* context, ReadCallback callback) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool settle(int timeoutMs) override;

    bool available() const { return !m_unavailable; }
    int pendingJobs() const { return m_pendingJobs; }

signals:
    void settled();  // no write or removal is on its way any more

private:
    void reportUnavailable(const QString& why);
    void jobDone();

    QString m_service;
    QHash<QString, std::optional<QString>> m_cache;
    QHash<QString, quint64> m_versions;  // bumped on every write/remove; stale reads are ignored
    bool m_unavailable = false;
    int m_pendingJobs = 0;  // writes and removals on their way to the keychain
};

}  // namespace lumova

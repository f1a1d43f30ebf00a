#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace lumova {
class KeyValueStore;
}

namespace lumova::localfiles {

// A remembered grant: a normalised directory and what it allows below it. A "read" grant allows
// reading contents and listing; a "list" grant only listing.
struct Grant {
    QString path;
    QString kind;  // "list" or "read"
    bool operator==(const Grant&) const = default;
};

// True when one of `grants` covers `path` (both normalised with normalizeGrantPath) for `kind`.
bool isPathGranted(const QString& path, const QString& kind, const QList<Grant>& grants);

// The grants the user asked to remember, per signed-in user, under "lmv-local-file-grants" of the
// persistent store: a JSON object from user id to a list of {path, kind}, newest first, at most
// 32 per user. Unreadable content counts as no grants; write failures are ignored. Without a
// signed-in user nothing is granted and nothing is remembered.
class LocalFileGrants {
public:
    static constexpr int kMaxGrants = 32;
    static constexpr auto kKey = "lmv-local-file-grants";

    LocalFileGrants(KeyValueStore* store, std::function<QString()> userId);

    QList<Grant> grants() const;
    // `path` is normalised here (callers pass canonical paths).
    bool isPathGranted(const QString& path, const QString& kind) const;
    // Adds the normalised directory at the front unless an equal one is present (a "read" grant
    // upgrades an equal "list" one in place); keeps the first 32. Nothing for an empty directory.
    void rememberGrant(const QString& directory, const QString& kind);
    // The current user's grants go; the key goes with the last user's.
    void revokeAllGrants();
    // Every user's grants (the application's data is cleared).
    void clearAll();

private:
    QList<Grant> load(const QString& user) const;
    void save(const QString& user, const QList<Grant>& grants);

    KeyValueStore* m_store;
    std::function<QString()> m_userId;
};

}  // namespace lumova::localfiles

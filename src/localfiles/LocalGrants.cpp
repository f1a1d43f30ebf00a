/*
 * Keeps per-user folder grants as one JSON object in the key-value store and says whether a path
 * falls under one. Each call rereads the store through load for the user m_userId returns, and
 * every change writes the whole object back through save, so other users' grants survive one
 * user's change. The free isPathGranted checks a list already loaded, which lets pool code check a
 * copied list.
 */
#include "localfiles/LocalGrants.h"

#include "core/KeyValueStore.h"
#include "localfiles/LocalPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumova::localfiles {

namespace {

QJsonObject readAll(KeyValueStore* store) {
    // A missing store, a missing key or JSON that is not an object all read as an empty object.
    if (!store) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(store->item(QString::fromLatin1(LocalFileGrants::kKey)).toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString kindOf(const QString& kind) {
    return kind == QLatin1String("list") ? QStringLiteral("list") : QStringLiteral("read");
}

}  // namespace

bool isPathGranted(const QString& path, const QString& kind, const QList<Grant>& grants) {
    const QString p = normalizeGrantPath(path);
    if (p.isEmpty()) return false;
    const bool listing = kind == QLatin1String("list");
    for (const Grant& g : grants) {
        if (g.path.isEmpty()) continue;
        // A listing passes under any grant; a read only under a "read" grant.
        if (!listing && g.kind != QLatin1String("read")) continue;
        // "/a/b" covers "/a/b/c.txt" and "/a/b" but not "/a/bc".
        if (grantCovers(g.path, p)) return true;
    }
    return false;
}

LocalFileGrants::LocalFileGrants(KeyValueStore* store, std::function<QString()> userId)
    : m_store(store), m_userId(std::move(userId)) {}

QList<Grant> LocalFileGrants::load(const QString& user) const {
    QList<Grant> out;
    if (user.isEmpty()) return out;
    const QJsonArray list = readAll(m_store).value(user).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString path = normalizeGrantPath(o.value(QStringLiteral("path")).toString());
        // Entries whose path normalises to empty are skipped and do not count toward the 32.
        if (path.isEmpty()) continue;
        out.append({path, kindOf(o.value(QStringLiteral("kind")).toString())});
        if (out.size() == kMaxGrants) break;
    }
    return out;
}

void LocalFileGrants::save(const QString& user, const QList<Grant>& grants) {
    if (!m_store || user.isEmpty()) return;
    QJsonObject all = readAll(m_store);
    // An empty list removes the user's entry instead of storing an empty array.
    if (grants.isEmpty()) {
        all.remove(user);
    } else {
        QJsonArray list;
        for (const Grant& g : grants)
            list.append(QJsonObject{{QStringLiteral("path"), g.path}, {QStringLiteral("kind"), g.kind}});
        all.insert(user, list);
    }
    const QString key = QString::fromLatin1(kKey);
    // With no user left the key itself is removed.
    if (all.isEmpty())
        m_store->removeItem(key);
    else
        m_store->setItem(key, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

QList<Grant> LocalFileGrants::grants() const {
    return load(m_userId ? m_userId() : QString());
}

bool LocalFileGrants::isPathGranted(const QString& path, const QString& kind) const {
    return localfiles::isPathGranted(path, kind, grants());
}

void LocalFileGrants::rememberGrant(const QString& directory, const QString& kind) {
    const QString user = m_userId ? m_userId() : QString();
    const QString path = normalizeGrantPath(directory);
    if (user.isEmpty() || path.isEmpty()) return;
    QList<Grant> list = load(user);
    const QString k = kindOf(kind);
    for (Grant& g : list) {
        if (g.path != path) continue;
        // An equal grant is kept as it is, and a "list" never lowers an existing "read"; only a
        // "read" over a "list" rewrites it.
        if (g.kind == k || k == QLatin1String("list")) return;
        g.kind = k;
        save(user, list);
        return;
    }
    // New grants go first, so the oldest at the end fall away past 32.
    list.prepend({path, k});
    while (list.size() > kMaxGrants) list.removeLast();
    save(user, list);
}

void LocalFileGrants::revokeAllGrants() {
    save(m_userId ? m_userId() : QString(), {});
}

void LocalFileGrants::clearAll() {
    // Removes the key whatever user is signed in.
    if (m_store) m_store->removeItem(QString::fromLatin1(kKey));
}

}  // namespace lumova::localfiles

/*
 * Keeps string values under string keys in memory and mirrors them to one flat JSON object on
 * disk. The constructor loads the file once, and each later change rewrites the whole document
 * through flush(). The in-memory hash is what callers read. A failed write leaves the change in
 * memory and only reports false, so memory and disk can differ until the next successful flush.
 */
#include "KeyValueStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace lumova {

KeyValueStore::KeyValueStore(QString filePath, QObject* parent)
    : QObject(parent), m_path(std::move(filePath)) {
    if (m_path.isEmpty()) return;
    QFile file(m_path);
    // A missing or unreadable file leaves the store empty, and the first write creates the file.
    if (!file.open(QIODevice::ReadOnly)) return;
    // A damaged store counts as empty and is replaced on the next write; its bytes are kept
    // beside it as "<name>.bad" so that the device id, settings and grants can still be rescued.
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    // An empty or whitespace-only file is not treated as damaged. Only non-empty text that fails
    // to parse, or parses to something other than an object, is copied aside. The old ".bad" file
    // is removed first because QFile::copy does not overwrite an existing target.
    if (!bytes.trimmed().isEmpty() && (error.error != QJsonParseError::NoError || !parsed.isObject())) {
        file.close();
        const QString bad = m_path + QStringLiteral(".bad");
        QFile::remove(bad);
        const bool kept = QFile::copy(m_path, bad);
        qWarning().noquote() << "[storage] damaged store" << m_path << "replaced;"
                             << (kept ? "its bytes are in " + bad : QStringLiteral("no copy could be kept"));
    }
    // For damaged input this object is empty, so nothing is loaded.
    const QJsonObject doc = parsed.object();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // Numbers, booleans and nested values are skipped and vanish from the file at the next
        // flush.
        if (it->isString()) m_items.insert(it.key(), it->toString());
    }
}

bool KeyValueStore::setItem(const QString& key, const QString& value) {
    auto it = m_items.find(key);
    // Writing an unchanged value costs no disk write and counts as success.
    if (it != m_items.end() && *it == value) return true;
    m_items.insert(key, value);
    return flush();
}

bool KeyValueStore::removeItem(const QString& key) {
    // Removing a key that is not there also skips the write and succeeds.
    if (!m_items.remove(key)) return true;
    return flush();
}

bool KeyValueStore::clear() {
    m_items.clear();
    return flush();
}

bool KeyValueStore::flush() {
    // A memory-only store has nothing to write and always succeeds.
    if (m_path.isEmpty()) return true;
    QJsonObject doc;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) doc.insert(it.key(), *it);
    // The parent folder is created, so the first write works even before its folder exists.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "[storage] cannot write" << m_path << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(doc).toJson(QJsonDocument::Compact));
    // commit() replaces the target only when every write succeeded; on failure the previous file
    // is left as it was.
    if (!file.commit()) {
        qWarning().noquote() << "[storage] cannot write" << m_path << file.errorString();
        return false;
    }
    return true;
}

}  // namespace lumova

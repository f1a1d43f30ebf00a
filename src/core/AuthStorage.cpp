/*
 * Keeps the session text in two copies, a key-value store entry and an optional file. Reads prefer
 * the file and fall back to the store entry, while writes and removals touch both copies and log
 * failures instead of returning them.
 */
#include "AuthStorage.h"

#include "KeyValueStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumova {

AuthStorage::AuthStorage(KeyValueStore* store, QString sessionFile)
    : m_store(store), m_file(std::move(sessionFile)) {}

QString AuthStorage::defaultSessionFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("auth.json"));
}

QString AuthStorage::read() const {
    if (!m_file.isEmpty()) {
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        QFile file(m_file);
        if (file.open(QIODevice::ReadOnly)) {
            // Reads at most 4 * 1024 * 1024 = 4,194,304 bytes; a file that cannot be opened or
            // holds only whitespace falls through to the key-value copy.
            const QString text = QString::fromUtf8(file.read(4 * 1024 * 1024));
            if (!text.trimmed().isEmpty()) return text;
        }
    }
    return m_store ? m_store->item(QString::fromLatin1(kKey)) : QString();
}

void AuthStorage::write(const QString& text) const {
    if (m_store && !m_store->setItem(QString::fromLatin1(kKey), text))
        qWarning() << "[auth-storage] failed to write the key-value copy";
    if (m_file.isEmpty()) return;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous session file whole.
    QSaveFile file(m_file);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(text.toUtf8());
        ok = file.commit();
    }
    if (!ok) qWarning().noquote() << "[auth-storage] failed to write" << m_file << file.errorString();
}

void AuthStorage::remove() const {
    if (m_store) m_store->removeItem(QString::fromLatin1(kKey));
    if (!m_file.isEmpty()) QFile::remove(m_file);
}

}  // namespace lumova

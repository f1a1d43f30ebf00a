#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace lumova {

// Small string-keyed store of JSON texts. The persistent store is one JSON document written
// atomically (QSaveFile) on every change; a store without a file is the per-launch store that
// vanishes with the process.
class KeyValueStore : public QObject {
    Q_OBJECT
public:
    // filePath empty: memory only.
    explicit KeyValueStore(QString filePath, QObject* parent = nullptr);

    bool contains(const QString& key) const { return m_items.contains(key); }
    // A null QString when absent.
    QString item(const QString& key) const { return m_items.value(key); }
    // Return false when the change could not be written (the change still holds in memory).
    bool setItem(const QString& key, const QString& value);
    bool removeItem(const QString& key);
    bool clear();

    QString filePath() const { return m_path; }

private:
    bool flush();

    QString m_path;
    QHash<QString, QString> m_items;
};

}  // namespace lumova

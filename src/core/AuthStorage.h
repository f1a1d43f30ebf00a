#pragma once

#include <QString>

namespace lumova {

class KeyValueStore;

// The two copies of the persisted session: the key-value store's "tarnel-auth" entry and the file
// "auth.json" in the application data folder (the file exists only inside the desktop host).
class AuthStorage {
public:
    static constexpr auto kKey = "tarnel-auth";

    // sessionFile empty: no host, only the key-value copy is used.
    AuthStorage(KeyValueStore* store, QString sessionFile);

    // The file's text when it has content, else the key-value copy, else a null string.
    QString read() const;
    // Key-value copy first, then the file; a failure of one is logged and does not stop the other.
    void write(const QString& text) const;
    void remove() const;

    QString sessionFile() const { return m_file; }
    static QString defaultSessionFile();

private:
    KeyValueStore* m_store;
    QString m_file;
};

}  // namespace lumova

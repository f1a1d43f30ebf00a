#pragma once

#include <QObject>
#include <memory>

class QLocalServer;
class QLockFile;

namespace lumova {

// One running Lumova per user. The first process listens on a local socket; a later launch
// connects, asks it to come forward, and exits. A socket left behind by a crash is reclaimed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The per-user default name.
    static QString defaultServerName();

    // True when this process is the primary one (it holds the instance lock and listens). False
    // when another instance holds the lock: it has been told to come forward (when it answered)
    // and this process should exit. Two launches at once never both win: the lock decides, and
    // only its holder may remove a socket left by a crash.
    bool claim();

    // Gives up being the primary: stops listening and releases the lock, so that a process
    // started next (the restart after an update) becomes the primary itself.
    void release();

    // The lock file of a server name, in the per-user runtime folder.
    static QString lockPath(const QString& serverName);

signals:
    // Another launch asked this (primary) instance to come forward.
    void activationRequested();

private:
    enum class Probe { Notified, NoServer, Busy };
    Probe notifyRunning() const;
    bool listen();

    QString m_name;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;  // held for the life of the primary
};

}  // namespace lumova

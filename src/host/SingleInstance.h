#pragma once

#include <QObject>

class QLocalServer;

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

    // True when this process is the primary one (and now listens). False when another instance
    // answered: it has been told to come forward and this process should exit.
    bool claim();

signals:
    // Another launch asked this (primary) instance to come forward.
    void activationRequested();

private:
    enum class Probe { Notified, NoServer, Busy };
    Probe notifyRunning() const;
    bool listen();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

}  // namespace lumova

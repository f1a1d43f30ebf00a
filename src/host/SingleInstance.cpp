#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace lumova {

namespace {
constexpr QByteArrayView kActivate = "activate\n";
// A primary that took the lock may still be getting its socket ready.
constexpr int kWaitForPrimaryMs = 3000;
constexpr int kProbeIntervalMs = 100;
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), m_name(std::move(serverName)) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
}

QString SingleInstance::lockPath(const QString& serverName) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(serverName + QStringLiteral(".lock"));
}

QString SingleInstance::defaultServerName() {
    // Per user and per data folder, so that test and portable setups do not meet each other.
    const QByteArray key = (QDir::homePath() + u'|' +
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                               .toUtf8();
    return QStringLiteral("lumova-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::Probe SingleInstance::notifyRunning() const {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(1500)) {
        // Refused or absent: nobody listens (a socket file may be left by a crash). Anything else,
        // a time-out above all, means an instance exists but is busy: it must not be replaced.
        const auto error = socket.error();
        return error == QLocalSocket::ConnectionRefusedError ||
                       error == QLocalSocket::ServerNotFoundError
                   ? Probe::NoServer
                   : Probe::Busy;
    }
    socket.write(kActivate.data(), kActivate.size());
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return Probe::Notified;
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Arguments of the second launch are ignored; any message means "come forward".
                if (socket->readAll().contains('\n')) emit activationRequested();
            });
        }
    });
    return m_server->listen(m_name);
}

void SingleInstance::release() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool SingleInstance::claim() {
    auto lock = std::make_unique<QLockFile>(lockPath(m_name));
    // Held for the whole life of the primary: only a dead holder makes it stale, never its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            qWarning().noquote() << "[host] single-instance lock unavailable:" << lockPath(m_name);
        } else {
            // Another instance holds the lock: tell it to come forward, giving it a moment to
            // listen if it has only just started.
            for (int waited = 0; waited < kWaitForPrimaryMs; waited += kProbeIntervalMs) {
                if (notifyRunning() != Probe::NoServer) return false;
                QThread::msleep(kProbeIntervalMs);
            }
            qWarning() << "[host] another instance holds the lock but does not answer";
            return false;
        }
    }
    m_lock = std::move(lock);
    if (notifyRunning() != Probe::NoServer) return false;  // an instance without the lock (older build)
    if (listen()) return true;
    // Nobody answered and we hold the lock: the name is a socket left by a crashed instance.
    QLocalServer::removeServer(m_name);
    delete m_server;
    m_server = nullptr;
    if (listen()) return true;
    // Still the only instance (the lock says so), but a second launch cannot reach it.
    qWarning().noquote() << "[host] single-instance socket unavailable:" << m_server->errorString();
    return true;
}

}  // namespace lumova

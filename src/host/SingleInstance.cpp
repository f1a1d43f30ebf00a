#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace lumova {

namespace {
constexpr QByteArrayView kActivate = "activate\n";
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), m_name(std::move(serverName)) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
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

bool SingleInstance::claim() {
    if (notifyRunning() != Probe::NoServer) return false;
    if (listen()) return true;
    // Nobody answered but the name is taken: a socket left by a crashed instance.
    QLocalServer::removeServer(m_name);
    delete m_server;
    m_server = nullptr;
    if (listen()) return true;
    qWarning().noquote() << "[host] single-instance guard unavailable:" << m_server->errorString();
    return true;
}

}  // namespace lumova

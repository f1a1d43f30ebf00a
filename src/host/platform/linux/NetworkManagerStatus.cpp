/*
 * Reads NetworkManager's state once over the system bus at construction, then follows its
 * StateChanged signal. m_online starts true and stays true when the bus or the service is missing.
 */
#include "NetworkManagerStatus.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDebug>

namespace lumova {

namespace {
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
}  // namespace

NetworkManagerStatus::NetworkManagerStatus(QObject* parent) : INetworkStatus(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qInfo() << "[WS] No system bus; treating the network as present";
        return;
    }
    QDBusInterface nm(kService, kPath, kService, bus);
    // The limit keeps this blocking start-up call to 300 ms.
    nm.setTimeout(300);  // once, at start
    const QDBusReply<uint> state = nm.call(QStringLiteral("state"));
    if (!state.isValid()) {
        qInfo() << "[WS] NetworkManager not available; treating the network as present";
        return;
    }
    // The signal is subscribed only after a valid reply, so without NetworkManager no updates ever
    // arrive.
    m_online = isOnlineState(state.value());
    bus.connect(kService, kPath, kService, QStringLiteral("StateChanged"), this,
                SLOT(onStateChanged(uint)));
}

void NetworkManagerStatus::onStateChanged(uint state) {
    const bool online = isOnlineState(state);
    // Moving between two states that both count as online changes nothing and emits nothing.
    if (online == m_online) return;
    m_online = online;
    emit onlineChanged(online);
}

}  // namespace lumova

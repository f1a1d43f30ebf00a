/*
 * Follows system reachability through QNetworkInformation. It first reuses a loaded backend, then
 * tries the default one, then any backend that supports Reachability. m_online starts true and
 * becomes false only on a definite Disconnected. Listeners hear onlineChanged only when that value
 * flips.
 */
#include "NetworkStatus.h"

#include <QDebug>
#include <QNetworkInformation>

namespace lumova {

SystemNetworkStatus::SystemNetworkStatus(QObject* parent) : INetworkStatus(parent) {
    bool loaded = QNetworkInformation::instance() != nullptr;
    if (!loaded) loaded = QNetworkInformation::loadDefaultBackend();
    if (!loaded)
        loaded =
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    auto* info = QNetworkInformation::instance();
    // Without a backend no signal is connected, so isOnline() stays true for the life of the
    // object.
    if (!loaded || !info || !info->supports(QNetworkInformation::Feature::Reachability)) {
        qInfo() << "[WS] No network reachability backend; treating the network as present";
        return;
    }
    connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemNetworkStatus::update);
    update();
}

void SystemNetworkStatus::update() {
    auto* info = QNetworkInformation::instance();
    const bool online =
        !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
    // Because m_online starts true, the first update emits nothing unless the system already
    // reports Disconnected.
    if (online == m_online) return;
    m_online = online;
    emit onlineChanged(online);
}

}  // namespace lumova

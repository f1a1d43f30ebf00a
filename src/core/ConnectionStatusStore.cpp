/*
 * Combines the system network state and the realtime channel's status into one indicator. Each
 * input is mirrored into a member, and every change compares indicatorState before and after to
 * decide whether indicatorChanged fires. Without a network object the store assumes online;
 * without a channel the status changes only through setStatus.
 */
#include "ConnectionStatusStore.h"

#include "NetworkStatus.h"
#include "RealtimeChannel.h"

namespace lumova {

ConnectionStatusStore::ConnectionStatusStore(INetworkStatus* network, RealtimeChannel* channel,
                                             QObject* parent)
    : QObject(parent), m_channel(channel) {
    // The initial status comes from the network state alone, "connected" or "disconnected", until
    // the channel reports.
    m_online = !network || network->isOnline();
    m_status = m_online ? QStringLiteral("connected") : QStringLiteral("disconnected");
    if (network)
        connect(network, &INetworkStatus::onlineChanged, this, &ConnectionStatusStore::setOnline);
    if (channel)
        connect(channel, &RealtimeChannel::statusChanged, this, &ConnectionStatusStore::setStatus);
    registerInstance(this);
}

ConnectionStatusStore::~ConnectionStatusStore() {
    unregisterInstance(this);
}

void ConnectionStatusStore::setStatus(const QString& status) {
    const QString error =
        status == QLatin1String("error") ? QString::fromLatin1(kConnectionFailed) : QString();
    // Both the status and its derived error text are compared, so repeating the same status emits
    // nothing.
    if (status == m_status && error == m_error) return;
    const QString before = indicatorState();
    m_status = status;
    m_error = error;
    emit statusChanged();
    // Example: going from "connecting" to "error" while offline changes the status, but the
    // indicator stays "disconnected", so only statusChanged fires.
    if (indicatorState() != before) emit indicatorChanged();
}

void ConnectionStatusStore::setOnline(bool online) {
    if (online == m_online) return;
    const QString before = indicatorState();
    m_online = online;
    emit onlineChanged();
    if (indicatorState() != before) emit indicatorChanged();
}

QString ConnectionStatusStore::indicatorStateFor(bool online, const QString& status) {
    // Offline outranks every channel status; statuses not named below, such as "ready", show as
    // connected.
    if (!online) return QStringLiteral("disconnected");
    if (status == QLatin1String("error")) return QStringLiteral("error");
    // The socket of the conversation in front is opening, waits for "ready" or for a reconnect.
    if (status == QLatin1String("connecting")) return QStringLiteral("connecting");
    return QStringLiteral("connected");
}

QString ConnectionStatusStore::labelFor(const QString& indicatorState) {
    if (indicatorState == QLatin1String("disconnected")) return tr("网络已断开");
    if (indicatorState == QLatin1String("error")) return tr("连接失败");
    if (indicatorState == QLatin1String("connecting")) return tr("连接中…");
    return tr("已连接");
}

void ConnectionStatusStore::forceReconnect() {
    if (m_channel) m_channel->forceReconnect();
}

}  // namespace lumova

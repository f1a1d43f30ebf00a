#pragma once

#include "core/NetworkStatus.h"

namespace lumova {

// NetworkManager's connectivity state over the system bus. Without NetworkManager (or while it
// does not know yet) the network counts as present: only a definite "disconnected" is offline.
class NetworkManagerStatus final : public INetworkStatus {
    Q_OBJECT
public:
    explicit NetworkManagerStatus(QObject* parent = nullptr);
    bool isOnline() const override { return m_online; }

    // NetworkManager's NMState: 20 is "disconnected"; asleep (10) and disconnecting (30) leave no
    // usable network either. Unknown (0) and every connecting/connected state count as online.
    static bool isOnlineState(uint state) { return state != 10 && state != 20 && state != 30; }

private slots:
    void onStateChanged(uint state);

private:
    bool m_online = true;
};

}  // namespace lumova

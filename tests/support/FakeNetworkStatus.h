#pragma once

#include "core/NetworkStatus.h"

namespace lumova::test {

// A network that is up or down as the test says; setOnline() reports changes like the system.
class FakeNetworkStatus final : public INetworkStatus {
    Q_OBJECT
public:
    explicit FakeNetworkStatus(bool online = true, QObject* parent = nullptr)
        : INetworkStatus(parent), m_online(online) {}

    bool isOnline() const override { return m_online; }
    void setOnline(bool online) {
        if (online == m_online) return;
        m_online = online;
        emit onlineChanged(online);
    }

private:
    bool m_online;
};

}  // namespace lumova::test

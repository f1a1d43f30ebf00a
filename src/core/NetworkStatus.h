#pragma once

#include <QObject>

namespace lumova {

// Whether the system reports a network. Tests replace it with FakeNetworkStatus.
class INetworkStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~INetworkStatus() override = default;

    virtual bool isOnline() const = 0;

signals:
    void onlineChanged(bool online);
};

// The system's view through QNetworkInformation. Without a reachability backend (or while the
// backend does not know yet) the network counts as present: only a definite "disconnected" is
// offline.
class SystemNetworkStatus final : public INetworkStatus {
    Q_OBJECT
public:
    explicit SystemNetworkStatus(QObject* parent = nullptr);
    bool isOnline() const override { return m_online; }

private:
    void update();
    bool m_online = true;
};

}  // namespace lumova

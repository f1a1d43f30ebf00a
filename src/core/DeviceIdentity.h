#pragma once

#include <QString>

namespace lumova {

class KeyValueStore;

// The per-installation id sent with presence reports and realtime connections.
class DeviceIdentity {
public:
    static constexpr auto kKey = "lmv-device-id";
    // The stored id, or a new random UUID (stored for next time). Empty without a store.
    static QString deviceId(KeyValueStore* store);
    // A new random version-4 UUID in its textual form without braces.
    static QString newUuid();
};

}  // namespace lumova

#include "host/platform/Platform.h"

#include "NetworkManagerStatus.h"
#include "PortalAppearance.h"
#include "core/SystemAppearance.h"

namespace lumova {

void applyWindowChrome(QWindow*) {}

ISystemAppearance* createSystemAppearance(QObject* parent) {
    const QByteArray forced = qgetenv("LUMOVA_COLOR_SCHEME");
    if (forced == "dark" || forced == "light") return new FixedAppearance(forced == "dark", false, parent);
    return new PortalAppearance(parent);
}

}  // namespace lumova

namespace lumova {

// NetworkManager directly: QNetworkInformation would load every backend plugin (GIO with them)
// to find the one it names.
INetworkStatus* createNetworkStatus(QObject* parent) { return new NetworkManagerStatus(parent); }

}  // namespace lumova

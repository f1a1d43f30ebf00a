#include "host/platform/Platform.h"

#include "core/NetworkStatus.h"
#include "core/SystemAppearance.h"

namespace lumova {

void applyWindowChrome(QWindow*) {}

// No way to ask the system: the caller then uses its default (dark).
ISystemAppearance* createSystemAppearance(QObject* parent) {
    const QByteArray forced = qgetenv("LUMOVA_COLOR_SCHEME");
    if (forced == "dark" || forced == "light") return new FixedAppearance(forced == "dark", false, parent);
    return new FixedAppearance(std::nullopt, false, parent);
}

INetworkStatus* createNetworkStatus(QObject* parent) { return new SystemNetworkStatus(parent); }

}  // namespace lumova

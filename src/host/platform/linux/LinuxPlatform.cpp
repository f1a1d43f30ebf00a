#include "host/platform/Platform.h"

#include "NetworkManagerStatus.h"
#include "PortalAppearance.h"
#include "host/autostart/XdgAutostart.h"
#include "core/SystemAppearance.h"

#include <QCoreApplication>
#include <QFileInfo>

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

namespace lumova {

// An AppImage runs from a temporary mount: the login entry starts the image file itself.
std::unique_ptr<IAutostart> createSystemAutostart() {
    QString program = QCoreApplication::applicationFilePath();
    const QFileInfo image(qEnvironmentVariable("APPIMAGE"));
    if (image.isAbsolute() && image.isFile()) program = image.absoluteFilePath();
    return std::make_unique<XdgAutostart>(XdgAutostart::defaultDir(), program, QStringLiteral(LUMOVA_DESKTOP_ID));
}

}  // namespace lumova

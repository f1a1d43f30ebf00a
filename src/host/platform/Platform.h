#pragma once

#include <QObject>

class QWindow;

namespace lumova {

class INetworkStatus;
class ISystemAppearance;

// Window chrome of the platform: on macOS an overlay title bar with an empty title and the
// title-bar buttons moved; elsewhere nothing.
void applyWindowChrome(QWindow* window);

// The system's light/dark preference. LUMOVA_COLOR_SCHEME=light|dark overrides it.
ISystemAppearance* createSystemAppearance(QObject* parent);

// Whether the system reports a network (NetworkManager on Linux, QNetworkInformation elsewhere).
INetworkStatus* createNetworkStatus(QObject* parent);

}  // namespace lumova

#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace lumova {

// Starting the application at login. One implementation per platform: an XDG autostart entry on
// Linux, the login-item service on macOS, the Run key on Windows. Each registration launches the
// application with the single argument "--autostart", which nothing reads: a login launch behaves
// exactly like a manual one.
class IAutostart {
public:
    virtual ~IAutostart() = default;
    // Whether the application is registered to start at login; false when that cannot be told.
    virtual bool isAutoStartEnabled() const = 0;
    // Registers (true) or removes (false) the login start: nothing on success, else the error text.
    virtual std::optional<QString> setAutoStart(bool enabled) = 0;
};

// The platform's implementation (host/platform/*).
std::unique_ptr<IAutostart> createSystemAutostart();

}  // namespace lumova

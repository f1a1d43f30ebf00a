#include "Autostart.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

namespace lumova {

namespace {

// The application itself as a login item (macOS 13 and later).
class MacAutostart final : public IAutostart {
public:
    bool isAutoStartEnabled() const override {
        if (@available(macOS 13.0, *)) return SMAppService.mainAppService.status == SMAppServiceStatusEnabled;
        return false;
    }
    std::optional<QString> setAutoStart(bool enabled) override {
        if (@available(macOS 13.0, *)) {
            NSError* error = nil;
            const BOOL ok = enabled ? [SMAppService.mainAppService registerAndReturnError:&error]
                                    : [SMAppService.mainAppService unregisterAndReturnError:&error];
            if (ok) return std::nullopt;
            return error ? QString::fromNSString(error.localizedDescription) : QStringLiteral("设置开机启动失败");
        }
        return QStringLiteral("此系统版本不支持开机启动");
    }
};

}  // namespace

std::unique_ptr<IAutostart> createSystemAutostart() { return std::make_unique<MacAutostart>(); }

}  // namespace lumova

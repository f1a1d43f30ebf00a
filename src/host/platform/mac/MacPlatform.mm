#include "host/platform/Platform.h"

#include "core/NetworkStatus.h"
#include "core/SystemAppearance.h"

#import <AppKit/AppKit.h>
#include <QWindow>

namespace lumova {

// Overlay title bar: transparent, content underneath, empty title, and the three standard buttons
// moved by (+10, +10) points from where the system placed them. Done once, at start.
void applyWindowChrome(QWindow* window) {
    if (!window) return;
    NSView* view = reinterpret_cast<NSView*>(window->winId());
    NSWindow* nsWindow = view.window;
    if (!nsWindow) return;
    nsWindow.titlebarAppearsTransparent = YES;
    nsWindow.styleMask |= NSWindowStyleMaskFullSizeContentView;
    nsWindow.title = @"";
    for (NSWindowButton kind : {NSWindowCloseButton, NSWindowMiniaturizeButton, NSWindowZoomButton}) {
        NSButton* button = [nsWindow standardWindowButton:kind];
        if (!button) continue;
        NSRect frame = button.frame;
        frame.origin.x += 10;
        frame.origin.y += 10;
        [button setFrame:frame];
    }
}

namespace {

bool macPrefersDark() {
    NSString* style = [[NSUserDefaults standardUserDefaults] stringForKey:@"AppleInterfaceStyle"];
    return style && [style caseInsensitiveCompare:@"Dark"] == NSOrderedSame;
}

class MacAppearance final : public ISystemAppearance {
public:
    explicit MacAppearance(QObject* parent) : ISystemAppearance(parent), m_dark(macPrefersDark()) {
        m_observer = [[NSDistributedNotificationCenter defaultCenter]
            addObserverForName:@"AppleInterfaceThemeChangedNotification"
                        object:nil
                         queue:[NSOperationQueue mainQueue]
                    usingBlock:^(NSNotification*) {
                        const bool dark = macPrefersDark();
                        if (dark == m_dark) return;
                        m_dark = dark;
                        emit prefersDarkChanged(dark);
                    }];
    }
    ~MacAppearance() override {
        [[NSDistributedNotificationCenter defaultCenter] removeObserver:m_observer];
    }
    std::optional<bool> prefersDark() const override { return m_dark; }
    bool canObserve() const override { return true; }

private:
    bool m_dark;
    id m_observer = nil;
};

}  // namespace

ISystemAppearance* createSystemAppearance(QObject* parent) {
    const QByteArray forced = qgetenv("LUMOVA_COLOR_SCHEME");
    if (forced == "dark" || forced == "light") return new FixedAppearance(forced == "dark", false, parent);
    return new MacAppearance(parent);
}

INetworkStatus* createNetworkStatus(QObject* parent) { return new SystemNetworkStatus(parent); }

}  // namespace lumova

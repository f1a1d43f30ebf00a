#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace lumova {

class WindowLifecycle;

// The tray icon "main-tray": tooltip "Lumova", no menu. A left click (on release) brings the main
// window forward, above other applications' windows without leaving it pinned; every other tray
// event is ignored. Where the desktop has no tray, there is no icon and nothing else changes.
class AppTray : public QObject {
    Q_OBJECT
public:
    AppTray(WindowLifecycle* window, QObject* parent = nullptr);
    ~AppTray() override;

    // The icon, or nullptr where the desktop has no tray.
    QSystemTrayIcon* icon() const { return m_icon.get(); }
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

    // Monochrome template on macOS (the menu bar tints it), the colour icon elsewhere.
    static QIcon trayIcon();

private:
    WindowLifecycle* m_window;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

}  // namespace lumova

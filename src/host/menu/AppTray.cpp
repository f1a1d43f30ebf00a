/*
 * Creates the tray icon only when the system reports a tray and connects its activation to
 * handleActivation, which brings the main window forward on a primary click.
 */
#include "AppTray.h"

#include "WindowLifecycle.h"

namespace lumova {

AppTray::AppTray(WindowLifecycle* window, QObject* parent) : QObject(parent), m_window(window) {
    // Without a tray, m_icon stays null, and that is what icon() reports.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_icon = std::make_unique<QSystemTrayIcon>(trayIcon());
    m_icon->setObjectName(QStringLiteral("main-tray"));
    m_icon->setToolTip(QStringLiteral("Lumova"));
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &AppTray::handleActivation);
    m_icon->show();
}

AppTray::~AppTray() = default;

QIcon AppTray::trayIcon() {
#ifdef Q_OS_MACOS
    QIcon icon(QStringLiteral(":/lumova/icons/tray_icon_template.png"));
    // Marking the image as a mask makes it a template that the macOS menu bar tints.
    icon.setIsMask(true);
    return icon;
#else
    return QIcon(QStringLiteral(":/lumova/icons/tray_icon.png"));
#endif
}

void AppTray::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    // Trigger is the primary button's click, reported when it is released.
    if (reason == QSystemTrayIcon::Trigger && m_window) m_window->showFocusAndLift();
}

}  // namespace lumova

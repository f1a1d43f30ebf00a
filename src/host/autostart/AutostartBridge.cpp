/*
 * Forwards the QML singleton's start-at-login calls to an optional IAutostart. A null service
 * yields false and an empty result, and the constructor logs that none exists. The instance
 * registers itself on construction and unregisters on destruction.
 */
#include "AutostartBridge.h"

#include "Autostart.h"

#include <QDebug>

namespace lumova {

AutostartBridge::AutostartBridge(IAutostart* service, QObject* parent) : QObject(parent), m_service(service) {
    if (!m_service) qWarning().noquote() << "[autostart] plugin load failed: no start-at-login service here";
    registerInstance(this);
}

AutostartBridge::~AutostartBridge() { unregisterInstance(this); }

bool AutostartBridge::isAutoStartEnabled() const { return m_service && m_service->isAutoStartEnabled(); }

QString AutostartBridge::setAutoStart(bool enabled) {
    if (!m_service) return {};
    return m_service->setAutoStart(enabled).value_or(QString());
}

}  // namespace lumova

#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class IAutostart;

// The start-at-login service as the views and the settings see it. Without a service (the
// platform offers none) the answers are neutral: not enabled, and enabling does nothing.
class AutostartBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Autostart)
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(AutostartBridge)
public:
    AutostartBridge(IAutostart* service, QObject* parent = nullptr);
    ~AutostartBridge() override;

    IAutostart* service() const { return m_service; }
    Q_INVOKABLE bool isAutoStartEnabled() const;
    // An empty text on success, else the service's error text for the caller to show.
    Q_INVOKABLE QString setAutoStart(bool enabled);

private:
    IAutostart* m_service;
};

}  // namespace lumova

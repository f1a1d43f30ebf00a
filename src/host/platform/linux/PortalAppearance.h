#pragma once

#include "core/SystemAppearance.h"

#include <QDBusVariant>

namespace lumova {

// The desktop portal's org.freedesktop.appearance color-scheme (1 dark, 2 light, 0 no preference).
class PortalAppearance final : public ISystemAppearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QObject* parent = nullptr);
    std::optional<bool> prefersDark() const override { return m_dark; }
    bool canObserve() const override { return m_observing; }

    // The portal's value as an answer: 1 dark, anything else known light.
    static bool isDarkScheme(uint value) { return value == 1; }

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    std::optional<bool> m_dark;
    bool m_observing = false;
};

}  // namespace lumova

#pragma once

#include <QObject>
#include <optional>

namespace lumova {

// The operating system's light/dark preference. Each platform adds a thin implementation
// (desktop portal on Linux, the appearance setting on macOS).
class ISystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Nothing when the preference cannot be queried at all.
    virtual std::optional<bool> prefersDark() const = 0;
    // Whether prefersDarkChanged will be emitted when the user changes the preference.
    virtual bool canObserve() const = 0;

signals:
    void prefersDarkChanged(bool dark);
};

// A fixed answer, for tests and for LUMOVA_COLOR_SCHEME=light|dark.
class FixedAppearance final : public ISystemAppearance {
    Q_OBJECT
public:
    explicit FixedAppearance(std::optional<bool> dark, bool observable = true, QObject* parent = nullptr)
        : ISystemAppearance(parent), m_dark(dark), m_observable(observable) {}
    std::optional<bool> prefersDark() const override { return m_dark; }
    bool canObserve() const override { return m_observable; }
    void set(bool dark) {
        m_dark = dark;
        emit prefersDarkChanged(dark);
    }

private:
    std::optional<bool> m_dark;
    bool m_observable;
};

}  // namespace lumova

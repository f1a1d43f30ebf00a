/*
 * Resolves the colour theme and the font scale that the views read. apply() is the one place that
 * sets the theme, and it stores the theme on every call. applyThemeMode() chooses between a fixed
 * mode and following the system, keeping at most one connection to the appearance source.
 * applyFontSize() maps a size name to a scale.
 */
#include "ThemeStore.h"

#include "core/KeyValueStore.h"
#include "core/SystemAppearance.h"

namespace lumova {

ThemeStore::ThemeStore(KeyValueStore* store, ISystemAppearance* appearance, QObject* parent)
    : QObject(parent), m_store(store), m_appearance(appearance) {
    registerInstance(this);
}

ThemeStore::~ThemeStore() { unregisterInstance(this); }

void ThemeStore::apply(const QString& theme) {
    // Anything other than "light" becomes "dark", and dataTheme is empty for dark. For example,
    // "blue" gives theme "dark" and dataTheme "".
    const QString next = theme == u"light" ? QStringLiteral("light") : QStringLiteral("dark");
    const QString dataTheme = next == u"dark" ? QString() : next;
    // Stored even when nothing changes, because this comes before the early return.
    if (m_store) m_store->setItem(QString::fromLatin1(kThemeKey), next);
    if (next == m_theme && dataTheme == m_dataTheme) return;
    m_theme = next;
    m_dataTheme = dataTheme;
    emit themeChanged();
}

void ThemeStore::setTheme(const QString& theme) { apply(theme); }

QString ThemeStore::applyThemeMode(const QString& mode) {
    const bool wasFollowing = followingSystem();
    // The previous subscription is dropped first, so switching modes never leaves two listeners.
    QObject::disconnect(m_subscription);
    m_subscription = {};
    QString effective;
    if (mode == u"light" || mode == u"dark") {
        effective = mode;
    } else {
        const auto dark = m_appearance ? m_appearance->prefersDark() : std::nullopt;
        // An unknown preference, or no appearance source at all, counts as dark.
        effective = (!dark || *dark) ? QStringLiteral("dark") : QStringLiteral("light");
        // Only an observable source makes followingSystem true. Otherwise "system" is a one-time
        // read.
        if (m_appearance && m_appearance->canObserve()) {
            m_subscription = connect(m_appearance, &ISystemAppearance::prefersDarkChanged, this,
                                     [this](bool isDark) {
                                         apply(isDark ? QStringLiteral("dark") : QStringLiteral("light"));
                                     });
        }
    }
    apply(effective);
    // followingSystem shares themeChanged, so a change in following alone, with the same theme,
    // still notifies.
    if (wasFollowing != followingSystem()) emit themeChanged();
    return m_theme;
}

double ThemeStore::scaleFor(const QString& size) {
    // Any other size, "medium" included, uses 1.0.
    if (size == u"small") return 0.88;
    if (size == u"large") return 1.15;
    return 1.0;
}

void ThemeStore::applyFontSize(const QString& size) {
    const double scale = scaleFor(size);
    // No signal when the scale is effectively unchanged.
    if (qFuzzyCompare(scale, m_fontScale)) return;
    m_fontScale = scale;
    emit fontScaleChanged();
}

void ThemeStore::clearAllData() {
    // Removes only the "tarnel-chat" and theme entries; settings and session stay. allDataCleared
    // is emitted before reloadRequested.
    if (m_store) {
        m_store->removeItem(QStringLiteral("tarnel-chat"));
        m_store->removeItem(QString::fromLatin1(kThemeKey));
    }
    emit allDataCleared();
    emit reloadRequested();
}

}  // namespace lumova

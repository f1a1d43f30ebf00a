#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class ISystemAppearance;
class KeyValueStore;

// The effective colour theme ("light" or "dark") and the interface font scale. The views read
// them through the Theme QML singleton.
class ThemeStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(ThemeStore)
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)
    // "" for dark (the default look), "light" otherwise: the root's theme attribute.
    Q_PROPERTY(QString dataTheme READ dataTheme NOTIFY themeChanged)
    Q_PROPERTY(double fontScale READ fontScale NOTIFY fontScaleChanged)
    Q_PROPERTY(bool followingSystem READ followingSystem NOTIFY themeChanged)

public:
    static constexpr auto kThemeKey = "app-theme";

    ThemeStore(KeyValueStore* store, ISystemAppearance* appearance, QObject* parent = nullptr);
    ~ThemeStore() override;

    QString theme() const { return m_theme; }
    bool isDark() const { return m_theme == u"dark"; }
    QString dataTheme() const { return m_dataTheme; }
    double fontScale() const { return m_fontScale; }
    bool followingSystem() const { return bool(m_subscription); }

    Q_INVOKABLE void setTheme(const QString& theme);
    // Returns the effective theme. "system" follows the system preference live (dark when it
    // cannot be queried); other modes stop following it.
    Q_INVOKABLE QString applyThemeMode(const QString& mode = QStringLiteral("system"));
    Q_INVOKABLE void applyFontSize(const QString& size);
    static double scaleFor(const QString& size);

    // Forgets the local conversation choice and theme, then asks the application to reload.
    // The session and the settings stay.
    Q_INVOKABLE void clearAllData();

signals:
    void themeChanged();
    void fontScaleChanged();
    void reloadRequested();
    // clearAllData() removed the stored data: stores that hold a copy in memory forget it.
    void allDataCleared();

private:
    void apply(const QString& theme);

    KeyValueStore* m_store;
    ISystemAppearance* m_appearance;
    QMetaObject::Connection m_subscription;
    QString m_theme = QStringLiteral("dark");
    QString m_dataTheme;
    double m_fontScale = 1.0;
};

}  // namespace lumova

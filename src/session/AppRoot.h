#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class AuthStore;
class Router;
class SettingsStore;
class ThemeStore;

// The UI root: waits for the session to load, applies the stored appearance, recovers a session
// kept in storage, and keeps the location within its guards.
class AppRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(AppRoot)
    // False until the session has loaded: the window shows only its background.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // "login", "register", "workspace", "chat" or "" (nothing).
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)

public:
    AppRoot(AuthStore* auth, Router* router, SettingsStore* settings, ThemeStore* theme,
            QObject* parent = nullptr);
    ~AppRoot() override;

    void start(const QString& initialPath = QStringLiteral("/"));
    bool ready() const { return m_ready; }
    QString page() const { return m_page; }

    // Where a location leads under the guards.
    static QString guard(const QString& path, bool authenticated, bool hasWorkspace);
    static QString pageFor(const QString& path);

signals:
    void readyChanged();
    void pageChanged();

private:
    void onLoaded();
    void enforce();

    AuthStore* m_auth;
    Router* m_router;
    SettingsStore* m_settings;
    ThemeStore* m_theme;
    QString m_initialPath;
    bool m_ready = false;
    bool m_enforcing = false;
    QString m_page;
};

}  // namespace lumova

/*
 * Decides which page the application shows and keeps the router's path consistent with sign-in and
 * workspace state. start applies theme and font size, then waits for the auth store to load.
 * onLoaded may first recover a stored sign-in, then marks the root ready and navigates to the
 * initial path. After that, enforce reruns on every path, token or workspace change, redirecting
 * through guard and publishing pageFor as the page.
 */
#include "AppRoot.h"

#include "core/AuthStore.h"
#include "core/Router.h"
#include "settings/SettingsStore.h"
#include "settings/ThemeStore.h"

namespace lumova {

AppRoot::AppRoot(AuthStore* auth, Router* router, SettingsStore* settings, ThemeStore* theme,
                 QObject* parent)
    : QObject(parent), m_auth(auth), m_router(router), m_settings(settings), m_theme(theme) {
    registerInstance(this);
    connect(m_router, &Router::pathChanged, this, &AppRoot::enforce);
    connect(m_auth, &AuthStore::tokenChanged, this, &AppRoot::enforce);
    connect(m_auth, &AuthStore::currentWorkspaceIdChanged, this, &AppRoot::enforce);
}

AppRoot::~AppRoot() { unregisterInstance(this); }

// For example, "/chat" while signed out gives "/login", and any other path while signed in without
// a workspace gives "/workspace". "/login", "/register" and "/workspace" pass unchanged.
QString AppRoot::guard(const QString& path, bool authenticated, bool hasWorkspace) {
    if (path == u"/login" || path == u"/register" || path == u"/workspace") return path;
    if (path == u"/chat") {
        if (!authenticated) return QStringLiteral("/login");
        if (!hasWorkspace) return QStringLiteral("/workspace");
        return path;
    }
    if (authenticated) return hasWorkspace ? QStringLiteral("/chat") : QStringLiteral("/workspace");
    return QStringLiteral("/login");
}

// An unknown path yields an empty page name.
QString AppRoot::pageFor(const QString& path) {
    if (path == u"/login") return QStringLiteral("login");
    if (path == u"/register") return QStringLiteral("register");
    if (path == u"/workspace") return QStringLiteral("workspace");
    if (path == u"/chat") return QStringLiteral("chat");
    return {};
}

void AppRoot::start(const QString& initialPath) {
    m_initialPath = initialPath;
    // Appearance first, so that the first frame already has the user's theme and text size.
    m_theme->applyThemeMode(m_settings->themeMode());
    m_theme->applyFontSize(m_settings->fontSize());
    // If the store has already loaded, loadedChanged will not come, so proceed at once.
    if (m_auth->loaded()) {
        onLoaded();
        return;
    }
    // SingleShotConnection makes onLoaded run once even if loading is signalled again.
    connect(m_auth, &AuthStore::loadedChanged, this, &AppRoot::onLoaded, Qt::SingleShotConnection);
    m_auth->load();
}

void AppRoot::onLoaded() {
    auto finish = [this] {
        emit m_auth->newChatEnabledRequested(m_auth->signedIn());
        m_ready = true;
        emit readyChanged();
        m_router->navigate(m_initialPath, true);
        // Called directly so the guard runs even when navigation emits no pathChanged.
        enforce();
    };
    if (m_auth->signedIn()) {
        finish();
        return;
    }
    // Nothing restored: a copy left in storage (written by another build) still signs in.
    m_auth->recoverFromStorage([finish](bool) { finish(); });
}

void AppRoot::enforce() {
    // A redirect below emits pathChanged, which calls enforce again; the flag makes that nested
    // call return, and the page is computed once from the final path.
    if (!m_ready || m_enforcing) return;
    m_enforcing = true;
    const QString path = m_router->path();
    const bool needsAuth = path != u"/login" && path != u"/register" && path != u"/workspace";
    // The three public paths check signedIn(); all other paths check isAuthenticated().
    const bool authenticated = needsAuth ? m_auth->isAuthenticated() : m_auth->signedIn();
    const QString target = guard(path, authenticated, !m_auth->currentWorkspaceId().isEmpty());
    if (target != path) m_router->navigate(target, true);
    m_enforcing = false;
    // The page is read back from the router so it reflects any redirect just made.
    const QString page = pageFor(m_router->path());
    if (page != m_page) {
        m_page = page;
        emit pageChanged();
    }
}

}  // namespace lumova

/*
 * Runs the workspace picker page on top of AuthStore. open() makes sure a workspace is preselected
 * and fetches the list from the service when AuthStore has none. enter() moves to chat once a
 * workspace is chosen, and signOut() logs out. A visit counter discards replies from earlier
 * visits or that arrive after sign-out. The user-derived texts refresh whenever AuthStore reports
 * userChanged.
 */
#include "WorkspacePickerController.h"

#include "core/ApiClient.h"
#include "core/AuthStore.h"
#include "core/Router.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumova {

namespace {
// First character as the user sees it (a surrogate pair stays whole).
QString firstCharacter(const QString& text) {
    // Trimmed first. A leading high surrogate takes two units, so a name starting with an emoji
    // yields the whole emoji rather than half of it.
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    return t.at(0).isHighSurrogate() && t.size() > 1 ? t.left(2) : t.left(1);
}
}  // namespace

WorkspacePickerController::WorkspacePickerController(ApiClient* api, AuthStore* auth,
                                                     Router* router, QObject* parent)
    : QObject(parent), m_api(api), m_auth(auth), m_router(router) {
    registerInstance(this);
    // Forwarded so that avatarLetter, displayName and contact refresh together.
    connect(m_auth, &AuthStore::userChanged, this, &WorkspacePickerController::userChanged);
    // Auto-selects only while the picker is the current location, so a list change elsewhere does
    // not choose a workspace.
    connect(m_auth, &AuthStore::workspacesChanged, this, [this] {
        if (m_router->path() == u"/workspace") selectFirstIfNone();
    });
}

WorkspacePickerController::~WorkspacePickerController() { unregisterInstance(this); }

void WorkspacePickerController::selectFirstIfNone() {
    const QJsonArray list = m_auth->workspaces();
    if (m_auth->currentWorkspaceId().isEmpty() && !list.isEmpty())
        m_auth->selectWorkspace(list.first().toObject().value(u"id").toString());
}

void WorkspacePickerController::open() {
    // Raised on every visit; a reply from an older visit returns early.
    const quint64 visit = ++m_visit;
    if (m_auth->workspaces().isEmpty() && m_auth->signedIn()) {
        m_refreshing = true;
        emit refreshingChanged();
        m_api->get(QStringLiteral("/api/user/workspaces"), this, [this, visit](JsonResult result) {
            if (visit != m_visit) return;
            m_refreshing = false;
            emit refreshingChanged();
            // A failed request or a missing array gives an empty list, which leaves AuthStore's
            // list as it was.
            const QJsonArray list = result.ok() ? result.value().toObject().value(u"workspaces").toArray()
                                                : QJsonArray();
            if (!list.isEmpty()) m_auth->setWorkspaces(list);
            selectFirstIfNone();
        });
    }
    // Also run at once, so a list already present is used without waiting for the fetch.
    selectFirstIfNone();
}

void WorkspacePickerController::enter() {
    // Nothing happens until a workspace is selected.
    if (m_auth->currentWorkspaceId().isEmpty()) return;
    m_router->navigate(QStringLiteral("/chat"));
}

void WorkspacePickerController::signOut() {
    // Invalidates any pending fetch, so its reply cannot refill the workspaces after logout.
    ++m_visit;
    if (m_refreshing) {
        m_refreshing = false;
        emit refreshingChanged();
    }
    m_auth->logout();
    m_router->navigate(QStringLiteral("/login"));
}

// For example, {name: " Acme"} with no icon gives "A", and a card with neither icon nor name gives
// "W".
QString WorkspacePickerController::cardIcon(const QVariantMap& workspace) {
    const QString icon = workspace.value(QStringLiteral("icon")).toString().trimmed();
    if (!icon.isEmpty()) return icon;
    const QString first = firstCharacter(workspace.value(QStringLiteral("name")).toString());
    return first.isEmpty() ? QStringLiteral("W") : first;
}

QString WorkspacePickerController::avatarLetter() const {
    const QString first = firstCharacter(m_auth->user().value(u"name").toString());
    return first.isEmpty() ? QStringLiteral("U") : first;
}

QString WorkspacePickerController::displayName() const {
    const QString name = m_auth->user().value(u"name").toString();
    return name.isEmpty() ? QStringLiteral("用户") : name;
}

// Prefers the email and falls back to the phone. It is empty when the user has neither.
QString WorkspacePickerController::contact() const {
    const QString email = m_auth->user().value(u"email").toString();
    return email.isEmpty() ? m_auth->user().value(u"phone").toString() : email;
}

}  // namespace lumova

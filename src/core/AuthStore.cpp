/*
 * Holds the token, user, workspaces, selected workspace and sign-in time, mirroring the document
 * (token excluded) to AuthStorage and the token to the secret store through persist(). load()
 * restores state at start-up: it parses the stored document, applies it, then migrates an embedded
 * token, clears the secret after a sign-out, or asks the secret store asynchronously, and marks
 * loaded once. Most mutators change members, call persist(), then emit the matching change
 * signals. Workspace lists coming in pass through sanitizedWorkspaces, so kept entries carry a
 * non-empty string id.
 */
#include "AuthStore.h"

#include "Clock.h"
#include "SecretStore.h"

#include <QDebug>
#include <QJsonDocument>

namespace lumova {

namespace {

// Non-array input gives an empty array, and non-object items become empty objects that are dropped
// for lacking an id; e.g. [{"id":"a"},{"id":""},{"id":3}] keeps only the first entry.
QJsonArray sanitizedWorkspaces(const QJsonValue& value) {
    QJsonArray out;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject ws = item.toObject();
        // A workspace without a usable id cannot be selected: drop it.
        if (ws.value(u"id").isString() && !ws.value(u"id").toString().isEmpty()) out.append(ws);
    }
    return out;
}

}  // namespace

AuthStore::AuthStore(AuthStorage storage, ISecretStore* secrets, Clock* clock, QObject* parent)
    : QObject(parent), m_storage(std::move(storage)), m_secrets(secrets), m_clock(clock) {
    registerInstance(this);
}

AuthStore::~AuthStore() { unregisterInstance(this); }

std::optional<PersistedSession> AuthStore::parseSession(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    QJsonObject state = doc.object();
    if (state.value(u"state").isObject()) state = state.value(u"state").toObject();

    PersistedSession s;
    s.token = state.value(u"token").toString();
    if (state.value(u"user").isObject()) {
        s.user = state.value(u"user").toObject();
        s.hasUser = true;
    }
    s.workspaces = sanitizedWorkspaces(state.value(u"workspaces"));
    // Missing or non-string values leave a null QString, which persistedJson writes back as JSON
    // null.
    if (state.value(u"currentWorkspaceId").isString())
        s.currentWorkspaceId = state.value(u"currentWorkspaceId").toString();
    // Only a JSON number is kept; a string or null leaves loginAt empty, and isAuthenticated then
    // never expires that session.
    if (state.value(u"loginAt").isDouble())
        s.loginAt = static_cast<qint64>(state.value(u"loginAt").toDouble());
    return s;
}

QString AuthStore::persistedJson() const {
    QJsonObject state;
    state.insert(u"user", m_hasUser ? QJsonValue(m_user) : QJsonValue(QJsonValue::Null));
    state.insert(u"workspaces", m_workspaces);
    state.insert(u"currentWorkspaceId", m_currentWorkspaceId.isNull()
                                            ? QJsonValue(QJsonValue::Null)
                                            : QJsonValue(m_currentWorkspaceId));
    state.insert(u"loginAt", m_loginAt ? QJsonValue(double(*m_loginAt))
                                       : QJsonValue(QJsonValue::Null));
    // The same {state, version} envelope that parseSession unwraps; the token is never part of
    // this document.
    QJsonObject root{{QStringLiteral("state"), state}, {QStringLiteral("version"), 0}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

bool AuthStore::signedOut(const PersistedSession& s) {
    return s.token.isEmpty() && !s.hasUser && !s.loginAt;
}

// Sets every persisted member except the token, does not persist, and emits the three signals even
// when nothing changed.
void AuthStore::apply(const PersistedSession& s) {
    m_user = s.user;
    m_hasUser = s.hasUser;
    m_workspaces = s.workspaces;
    m_currentWorkspaceId = s.currentWorkspaceId;
    m_loginAt = s.loginAt;
    emit userChanged();
    emit workspacesChanged();
    emit currentWorkspaceIdChanged();
}

void AuthStore::load() {
    const auto session = parseSession(m_storage.read());
    if (!session) {
        finishLoad();
        return;
    }
    apply(*session);
    if (!session->token.isEmpty()) {
        // Written by an older build that kept the token in the file: move it to the keychain.
        m_token = session->token;
        emit tokenChanged();
        // persist() stores the token as a secret and rewrites the document without it, so the next
        // load takes the secret-store path.
        persist();
        finishLoad();
        return;
    }
    if (signedOut(*session)) {
        // The file's sign-out wins: the keychain is not asked, and a token a sign-out could not
        // remove last time is removed now.
        m_secrets->remove(QString::fromLatin1(kTokenSecret));
        finishLoad();
        return;
    }
    // The read answers asynchronously with this as context; the empty-m_token test keeps a token
    // that setLogin set while the read was pending. finishLoad runs whether or not a token
    // arrived.
    m_secrets->read(QString::fromLatin1(kTokenSecret), this, [this](std::optional<QString> token) {
        if (token && !token->isEmpty() && m_token.isEmpty()) {
            m_token = *token;
            emit tokenChanged();
        }
        finishLoad();
    });
}

void AuthStore::finishLoad() {
    // Guards loadedChanged so it fires once even if load() runs again.
    if (m_loaded) return;
    m_loaded = true;
    emit loadedChanged();
}

// Unlike load, success goes through setLogin, so loginAt restarts and loggedIn fires; done(false)
// covers no document, a signed-out document, no token found, or a token already held.
void AuthStore::recoverFromStorage(std::function<void(bool)> done) {
    const auto session = parseSession(m_storage.read());
    if (!session) {
        done(false);
        return;
    }
    if (signedOut(*session)) {
        m_secrets->remove(QString::fromLatin1(kTokenSecret));
        done(false);
        return;
    }
    auto restore = [this, s = *session, done](const QString& token) {
        if (token.isEmpty() || !m_token.isEmpty()) {
            done(false);
            return;
        }
        setLogin(token, s.user, s.workspaces);
        // setLogin clears the selection, so the stored selection is re-applied afterwards.
        if (!s.currentWorkspaceId.isEmpty()) selectWorkspace(s.currentWorkspaceId);
        done(true);
    };
    if (!session->token.isEmpty()) {
        restore(session->token);
        return;
    }
    m_secrets->read(QString::fromLatin1(kTokenSecret), this,
                    [restore](std::optional<QString> token) { restore(token.value_or(QString())); });
}

void AuthStore::persist() {
    m_storage.write(persistedJson());
    // An empty token deletes the secret; logout relies on this to remove it.
    if (m_token.isEmpty())
        m_secrets->remove(QString::fromLatin1(kTokenSecret));
    else
        m_secrets->write(QString::fromLatin1(kTokenSecret), m_token);
}

bool AuthStore::isAuthenticated() {
    if (m_token.isEmpty()) return false;
    // kSessionLifetimeMs is 2880 * 60 * 1000 = 172,800,000 ms (48 hours); a check 172,800,001 ms
    // after sign-in logs out.
    if (m_loginAt && m_clock->nowMs() - *m_loginAt > kSessionLifetimeMs) {
        logout();
        return false;
    }
    return true;
}

void AuthStore::setLogin(const QString& token, const QJsonObject& user, const QJsonArray& workspaces) {
    m_token = token;
    m_user = user;
    m_hasUser = true;
    m_workspaces = sanitizedWorkspaces(workspaces);
    m_currentWorkspaceId = QString();
    m_loginAt = m_clock->nowMs();
    persist();
    emit tokenChanged();
    emit userChanged();
    emit workspacesChanged();
    emit currentWorkspaceIdChanged();
    emit loggedIn();
    emit newChatEnabledRequested(true);
}

void AuthStore::updateUser(const QJsonObject& partial) {
    if (!m_hasUser) return;
    // Shallow merge: top-level keys of partial replace those in m_user, nested objects are
    // replaced whole.
    for (auto it = partial.begin(); it != partial.end(); ++it) m_user.insert(it.key(), it.value());
    persist();
    emit userChanged();
}

void AuthStore::selectWorkspace(const QString& id) {
    const QString next = id.isEmpty() ? QString() : id;
    // QString == treats null and empty as equal, so nullness is compared too; an empty id was
    // already turned into null above.
    if (m_currentWorkspaceId == next && m_currentWorkspaceId.isNull() == next.isNull()) return;
    m_currentWorkspaceId = next;
    persist();
    emit currentWorkspaceIdChanged();
}

void AuthStore::addWorkspace(const QJsonObject& workspace) {
    QJsonArray list = m_workspaces;
    list.append(workspace);
    setWorkspaces(list);
}

void AuthStore::updateWorkspace(const QString& id, const QJsonObject& partial) {
    QJsonArray list = m_workspaces;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject ws = list.at(i).toObject();
        // Every entry with a matching id is merged; an unmatched id still persists and emits
        // through setWorkspaces, and a merge that empties the id drops that workspace there.
        if (ws.value(u"id").toString() != id) continue;
        for (auto it = partial.begin(); it != partial.end(); ++it) ws.insert(it.key(), it.value());
        list.replace(i, ws);
    }
    setWorkspaces(list);
}

void AuthStore::setWorkspaces(const QJsonArray& workspaces) {
    m_workspaces = sanitizedWorkspaces(workspaces);
    persist();
    emit workspacesChanged();
}

void AuthStore::removeWorkspace(const QString& id) {
    QJsonArray list;
    for (const QJsonValue& ws : std::as_const(m_workspaces))
        if (ws.toObject().value(u"id").toString() != id) list.append(ws);
    m_workspaces = list;
    // Removing the selected workspace selects the first remaining one, or none when the list
    // becomes empty.
    if (m_currentWorkspaceId == id) {
        m_currentWorkspaceId = list.isEmpty() ? QString()
                                              : list.first().toObject().value(u"id").toString();
        emit currentWorkspaceIdChanged();
    }
    persist();
    emit workspacesChanged();
}

void AuthStore::logout() {
    // An already fully signed-out store returns without emitting loggingOut, persisting or
    // re-emitting change signals.
    const bool alreadyOut = m_token.isEmpty() && !m_hasUser && m_workspaces.isEmpty() &&
                            m_currentWorkspaceId.isNull() && !m_loginAt;
    if (alreadyOut) return;
    // Emitted before clearing so listeners still see the old token and user.
    emit loggingOut();
    m_token.clear();
    m_user = QJsonObject();
    m_hasUser = false;
    m_workspaces = QJsonArray();
    m_currentWorkspaceId = QString();
    m_loginAt.reset();
    persist();
    emit tokenChanged();
    emit userChanged();
    emit workspacesChanged();
    emit currentWorkspaceIdChanged();
    emit newChatEnabledRequested(false);
}

void AuthStore::setKickedReason(const QString& reason) {
    if (m_kickedReason == reason) return;
    m_kickedReason = reason;
    emit kickedReasonChanged();
}

}  // namespace lumova

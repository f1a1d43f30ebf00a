#pragma once

#include "AuthStorage.h"
#include "QmlSingleton.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace lumova {

class Clock;
class ISecretStore;

// The persisted members of a session as read from storage.
struct PersistedSession {
    QString token;  // only in documents written before the token moved to the keychain
    QJsonObject user;
    bool hasUser = false;
    QJsonArray workspaces;
    QString currentWorkspaceId;  // null when none
    std::optional<qint64> loginAt;
};

// Who is signed in and in which workspace. Survives restarts through AuthStorage (token in the
// keychain) and expires kSessionLifetimeMs after sign-in.
class AuthStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(AuthStore)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY tokenChanged)
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY userChanged)
    Q_PROPERTY(QVariantList workspaces READ workspacesList NOTIFY workspacesChanged)
    Q_PROPERTY(QString currentWorkspaceId READ currentWorkspaceId NOTIFY currentWorkspaceIdChanged)
    Q_PROPERTY(QString kickedReason READ kickedReason WRITE setKickedReason NOTIFY kickedReasonChanged)

public:
    static constexpr qint64 kSessionLifetimeMs = 2880LL * 60 * 1000;
    static constexpr auto kTokenSecret = "tarnel-auth.token";

    AuthStore(AuthStorage storage, ISecretStore* secrets, Clock* clock, QObject* parent = nullptr);
    ~AuthStore() override;

    // Reads the persisted session (asynchronously: the token comes from the keychain). `loaded`
    // turns true when done.
    void load();
    bool loaded() const { return m_loaded; }

    // Reads storage again and, when a token is found, signs in with it (lifetime restarts).
    // Used by the start-up recovery step; calls done(true) when a session was recovered.
    void recoverFromStorage(std::function<void(bool)> done);

    QString token() const { return m_token; }
    bool signedIn() const { return !m_token.isEmpty(); }
    QJsonObject user() const { return m_user; }
    bool hasUser() const { return m_hasUser; }
    QJsonArray workspaces() const { return m_workspaces; }
    QString currentWorkspaceId() const { return m_currentWorkspaceId; }
    std::optional<qint64> loginAt() const { return m_loginAt; }
    QString kickedReason() const { return m_kickedReason; }

    QVariantMap userMap() const { return m_user.toVariantMap(); }
    QVariantList workspacesList() const { return m_workspaces.toVariantList(); }

    // False without a token; signs out and answers false once the session is older than its
    // lifetime.
    Q_INVOKABLE bool isAuthenticated();

    void setLogin(const QString& token, const QJsonObject& user, const QJsonArray& workspaces);
    void updateUser(const QJsonObject& partial);
    Q_INVOKABLE void selectWorkspace(const QString& id);
    void addWorkspace(const QJsonObject& workspace);
    void updateWorkspace(const QString& id, const QJsonObject& partial);
    void setWorkspaces(const QJsonArray& workspaces);
    void removeWorkspace(const QString& id);
    Q_INVOKABLE void logout();
    void setKickedReason(const QString& reason);

    // The persisted document (token excluded) and its parser, which accepts both the enveloped
    // form {state, version} and the members at top level. Corrupt text gives nothing.
    QString persistedJson() const;
    static std::optional<PersistedSession> parseSession(const QString& text);
    // The document of a signed-out user: no token, no user, no sign-in time.
    static bool signedOut(const PersistedSession& s);

signals:
    void loadedChanged();
    void tokenChanged();
    void userChanged();
    void workspacesChanged();
    void currentWorkspaceIdChanged();
    void kickedReasonChanged();
    // After setLogin: the realtime channel clears its kicked flag.
    void loggedIn();
    // During logout, before the members are cleared: connections close, registers empty.
    void loggingOut();
    // The host's new-chat menu item follows this.
    void newChatEnabledRequested(bool enabled);

private:
    void apply(const PersistedSession& session);
    void persist();
    void finishLoad();

    AuthStorage m_storage;
    ISecretStore* m_secrets;
    Clock* m_clock;
    bool m_loaded = false;
    QString m_token;
    QJsonObject m_user;
    bool m_hasUser = false;
    QJsonArray m_workspaces;
    QString m_currentWorkspaceId;
    std::optional<qint64> m_loginAt;
    QString m_kickedReason;
};

}  // namespace lumova

#pragma once

#include "FakeClock.h"
#include "core/ApiClient.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"
#include "core/SecretStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

namespace lumova::test {

// The client's own state as the chat tests build it: manual time, secrets in memory, settings that
// are never written to disk, and the sign-in state on top of them. Signed out until signIn().
// Tests add their stores as members of a derived fixture, after these (and so destroyed first).
struct ClientBase {
    FakeClock clock;
    MemorySecretStore secrets;
    KeyValueStore kv{QString()};
    AuthStore auth{AuthStorage(&kv, QString()), &secrets, &clock};

    // `workspace` empty: none is selected.
    void signIn(const QString& token, const QJsonObject& user, const QJsonArray& workspaces,
                const QString& workspace = {}) {
        auth.setLogin(token, user, workspaces);
        if (!workspace.isEmpty()) auth.selectWorkspace(workspace);
    }
};

// A client that talks to a service (usually lumova-service): ClientBase plus the network access
// and an ApiClient that sends the signed-in user's token. No realtime channel unless one is given.
struct ServiceClientBase : ClientBase {
    QNetworkAccessManager network;
    std::unique_ptr<ApiClient> api;

    static QUrl noRealtime() { return QUrl(QStringLiteral("ws://127.0.0.1:9/ws")); }

    void connectTo(const QUrl& serviceUrl, const QUrl& realtimeUrl = noRealtime()) {
        api = std::make_unique<ApiClient>(&network, ServiceEndpoints{serviceUrl, realtimeUrl}, &auth);
    }
    // A sign-in answer as ServiceProcess::signInDemoSession() returns it: token, user, workspaces.
    void signIn(const QJsonObject& login, const QString& workspace = {}) {
        ClientBase::signIn(login.value(QStringLiteral("token")).toString(),
                           login.value(QStringLiteral("user")).toObject(),
                           login.value(QStringLiteral("workspaces")).toArray(), workspace);
    }
    using ClientBase::signIn;
};

}  // namespace lumova::test

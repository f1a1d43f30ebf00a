#pragma once

#include "Captcha.h"
#include "ConversationBook.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <deque>
#include <mutex>
#include <optional>

namespace lumova::service {

struct ServiceOptions {
    QString dataDir;       // empty: memory only
    QString uploadsDir;    // where uploaded files go (inside dataDir, or a private temp folder)
    QString fixedCaptcha;  // empty: random codes
    QString demoPassword = QStringLiteral("lumova-demo");
    qint64 maxUploadBytes = 200LL * 1024 * 1024;
    QString updateVersion;  // the release the update endpoint announces (empty: none)
    QString updatePackage;  // the package it serves (empty: a generated bundle)
};

struct Workspace {
    QString id;
    QString name;
    QString icon;
    QString description;
    bool isDefault = false;

    QJsonObject toJson() const;
    static Workspace fromJson(const QJsonObject& o);
};

struct User {
    QString id;
    QString account;  // sign-in name; registered users sign in with their phone
    QString name;
    QString avatar;  // service path of the avatar picture
    QString email;
    QString phone;
    QString plan;
    qint64 creditsMilli = 0;
    QByteArray salt;
    QByteArray passwordHash;
    bool passwordFromSettings = false;  // the demo user's password follows --demo-password
    QList<Workspace> workspaces;

    // The record clients see: no password material.
    QJsonObject publicJson() const;
    QJsonArray workspacesJson() const;
    QJsonObject toStorage() const;
    static User fromStorage(const QJsonObject& o);
};

struct UploadRecord {
    QString id;
    QString userId;
    QString sessionId;
    QString name;        // sanitised file name
    QString serverPath;  // relative to the uploads folder: "{id}/{name}"
    QString mimeType;
    qint64 size = 0;
};

// A canned answer the tests install through the control API.
struct RouteOverride {
    QString method;  // upper case; empty matches every method
    QString path;    // exact path, or a prefix when it ends with "*"
    int status = 200;
    QByteArray body;  // one unit of the body
    int repeat = 1;   // the body is `body` repeated this many times
    QString contentType;
    QString location;  // a Location header (redirect tests)
    int delayMs = 0;
    int times = -1;  // answers left; -1: until reset
    int cutAfter = -1;  // >= 0: the connection closes after this many body bytes (the headers
                        // announce the whole body)

    bool matches(const QString& method, const QString& path) const;
};

struct LoggedRequest {
    QString method;
    QString path;
    QString query;
    QString authorization;
    QByteArray body;
};

struct SignInResult {
    QString token;
    QJsonObject user;
    QJsonArray workspaces;
};

enum class RegisterError { None, InvalidInvite, PhoneTaken };

// Everything the service knows, shared by the HTTP worker threads (and later the realtime
// endpoint on the main thread). Every public member takes the one mutex.
class ServiceState {
public:
    static constexpr const char* kDemoAccount = "demo";
    static constexpr int kRequestLogSize = 200;

    explicit ServiceState(ServiceOptions options);

    // Reads the data folder's state (or seeds the demo data) and applies the settings.
    bool load(QString* error);
    const ServiceOptions& options() const { return m_options; }

    // Captchas
    CaptchaBook::Issued issueCaptcha();
    bool consumeCaptcha(const QString& id, const QString& answer);
    std::optional<CaptchaBook::Issued> latestCaptcha() const;

    // Accounts and sessions
    std::optional<SignInResult> signIn(const QString& account, const QString& password);
    RegisterError registerUser(const QString& inviteCode, const QString& name, const QString& phone,
                               const QString& password, SignInResult* result);
    // The user a bearer token belongs to, or empty. Digests compare in constant time.
    QString userForToken(const QString& token) const;
    void revokeAllTokens();
    std::optional<User> user(const QString& userId) const;
    std::optional<User> userByAvatar(const QString& avatarPath) const;
    // Runs `change` on the user's record under the lock and saves when it answers "" (success);
    // otherwise its answer is the error text and the record is left as it was.
    QString modifyUser(const QString& userId, const std::function<QString(User&)>& change);
    // True when `phone` is the sign-in name or phone of another user.
    bool phoneTakenByOther(const QString& userId, const QString& phone) const;

    // Presence reports
    void recordPresence(const QString& userId, const QJsonObject& report);
    QJsonArray presenceReports() const;

    // Uploads
    void recordUpload(const UploadRecord& record);
    std::optional<UploadRecord> upload(const QString& id) const;

    // The address clients reach the service at (known once the socket is bound).
    void setBaseUrl(const QString& url);
    QString baseUrl() const;

    // Control: overrides and the request log
    void addOverride(const RouteOverride& rule);
    // The override that answers this request, if any; counts the answer against `times`.
    std::optional<RouteOverride> takeOverride(const QString& method, const QString& path);
    void logRequest(LoggedRequest entry);
    QJsonArray loggedRequests() const;
    void resetControl();

    // Conversations and messages (kept in memory; they have their own lock).
    ConversationBook& conversations() { return m_conversations; }

    // Interruptible pause for delayed answers; returns early (false) once stopping.
    bool pause(int ms);
    void stop();

private:
    void seed();
    void applySettings();
    void saveLocked() const;  // m_mutex held
    User* findUserLocked(const QString& id);
    void issueTokenLocked(const User& user, SignInResult* result);

    ServiceOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;

    CaptchaBook m_captchas;
    QList<User> m_users;
    QJsonObject m_invites;  // code -> id of the user who used it, or ""
    struct TokenEntry {
        QByteArray digest;
        QString userId;
        qint64 issuedAt = 0;
    };
    QList<TokenEntry> m_tokens;
    QList<UploadRecord> m_uploads;
    QString m_baseUrl;
    std::deque<QJsonObject> m_presence;
    QList<RouteOverride> m_overrides;
    std::deque<LoggedRequest> m_requests;
    ConversationBook m_conversations;
};

}  // namespace lumova::service

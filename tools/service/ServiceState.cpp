/*
 * Keeps the service's accounts and test-control data behind one mutex: users with their
 * workspaces, invite codes, token digests, upload records, presence reports, route overrides, a
 * request log and captchas. Public methods lock m_mutex themselves, and the methods ending in
 * Locked expect the caller to hold it already. load() runs first: it reads state.json from the
 * data folder or seeds a demo account, re-derives settings-managed passwords, then saves. Changes
 * to users, invites, tokens and uploads are written back through saveLocked(), which does nothing
 * without a data folder, while presence, overrides and the request log stay in memory.
 */
#include "ServiceState.h"

#include "Json.h"
#include "Secrets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

namespace lumova::service {

namespace {

// load() accepts only a file whose "version" equals this value. Any other file is treated as
// unreadable and moved aside.
constexpr int kStateVersion = 1;
// The token, upload and presence lists drop their oldest entries once they pass these caps.
constexpr int kMaxTokens = 1000;
constexpr int kMaxUploadRecords = 500;
constexpr int kMaxPresence = 200;
// Credits are counted in thousandths. This is 1,000,000 milli, which publicJson() shows as 1000
// credits.
constexpr qint64 kNewUserCreditsMilli = 1000 * 1000;

QString stateFile(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("state.json"));
}

QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}
// A missing or non-string value decodes to empty bytes. For a user managed by settings, an empty
// salt makes applySettings() hash the password again.
QByteArray unb64(const QJsonValue& v) {
    return QByteArray::fromBase64(v.toString().toLatin1());
}

}  // namespace

// ---- records ---------------------------------------------------------------------------------

QJsonObject Workspace::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("description"), description},
            {QStringLiteral("isDefault"), isDefault}};
}

Workspace Workspace::fromJson(const QJsonObject& o) {
    return {o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("name")).toString(),
            o.value(QStringLiteral("icon")).toString(),
            o.value(QStringLiteral("description")).toString(),
            o.value(QStringLiteral("isDefault")).toBool()};
}

// Only the fields a client may see go out here. creditsMilli is divided by 1000, so 1280000 is
// sent as 1280.
QJsonObject User::publicJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("avatar"), avatar},
            {QStringLiteral("email"), email},
            {QStringLiteral("phone"), phone},
            {QStringLiteral("plan"), plan},
            {QStringLiteral("credits"), double(creditsMilli) / 1000.0}};
}

QJsonArray User::workspacesJson() const {
    QJsonArray list;
    for (const Workspace& ws : workspaces) list.append(ws.toJson());
    return list;
}

// Storage starts from the public view and swaps the fractional "credits" for the exact
// thousandths. It adds the account, the salt and password hash in base64, and the workspaces.
QJsonObject User::toStorage() const {
    QJsonObject o = publicJson();
    o.remove(QStringLiteral("credits"));
    o.insert(QStringLiteral("account"), account);
    o.insert(QStringLiteral("creditsMilli"), double(creditsMilli));
    o.insert(QStringLiteral("salt"), b64(salt));
    o.insert(QStringLiteral("passwordHash"), b64(passwordHash));
    o.insert(QStringLiteral("passwordFromSettings"), passwordFromSettings);
    o.insert(QStringLiteral("workspaces"), workspacesJson());
    return o;
}

User User::fromStorage(const QJsonObject& o) {
    User u;
    u.id = o.value(QStringLiteral("id")).toString();
    u.account = o.value(QStringLiteral("account")).toString();
    u.name = o.value(QStringLiteral("name")).toString();
    u.avatar = o.value(QStringLiteral("avatar")).toString();
    u.email = o.value(QStringLiteral("email")).toString();
    u.phone = o.value(QStringLiteral("phone")).toString();
    u.plan = o.value(QStringLiteral("plan")).toString();
    // The count is read back as a JSON double, which holds whole numbers exactly up to 2^53.
    u.creditsMilli = qint64(o.value(QStringLiteral("creditsMilli")).toDouble());
    u.salt = unb64(o.value(QStringLiteral("salt")));
    u.passwordHash = unb64(o.value(QStringLiteral("passwordHash")));
    u.passwordFromSettings = o.value(QStringLiteral("passwordFromSettings")).toBool();
    for (const QJsonValue& v : o.value(QStringLiteral("workspaces")).toArray())
        u.workspaces.append(Workspace::fromJson(v.toObject()));
    return u;
}

bool RouteOverride::matches(const QString& m, const QString& p) const {
    if (!method.isEmpty() && method != m) return false;
    if (path.endsWith(QLatin1Char('*'))) return p.startsWith(QStringView(path).chopped(1));
    return p == path;
}

// ---- state -----------------------------------------------------------------------------------

ServiceState::ServiceState(ServiceOptions options)
    : m_options(std::move(options)), m_captchas(m_options.fixedCaptcha) {}

// With no data folder, disk is skipped and the seed is used. This method returns false only when
// the folder cannot be created or the file cannot be opened; contents that cannot be parsed fall
// back to the seed.
bool ServiceState::load(QString* error) {
    std::lock_guard lock(m_mutex);
    bool loaded = false;
    if (!m_options.dataDir.isEmpty()) {
        if (!QDir().mkpath(m_options.dataDir)) {
            if (error)
                *error = QStringLiteral("cannot create data folder %1").arg(m_options.dataDir);
            return false;
        }
        QFile file(stateFile(m_options.dataDir));
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                if (error) *error = QStringLiteral("cannot read %1").arg(file.fileName());
                return false;
            }
            const auto root = parseObject(file.readAll());
            file.close();
            if (root && root->value(QStringLiteral("version")).toInt() == kStateVersion) {
                for (const QJsonValue& v : root->value(QStringLiteral("users")).toArray())
                    m_users.append(User::fromStorage(v.toObject()));
                m_invites = root->value(QStringLiteral("invites")).toObject();
                for (const QJsonValue& v : root->value(QStringLiteral("tokens")).toArray()) {
                    const QJsonObject t = v.toObject();
                    // A digest is stored on disk as hex and kept in memory as raw bytes.
                    m_tokens.append({QByteArray::fromHex(
                                         t.value(QStringLiteral("sha256")).toString().toLatin1()),
                                     t.value(QStringLiteral("userId")).toString(),
                                     qint64(t.value(QStringLiteral("issuedAt")).toDouble())});
                }
                for (const QJsonValue& v : root->value(QStringLiteral("uploads")).toArray()) {
                    const QJsonObject u = v.toObject();
                    m_uploads.append({u.value(QStringLiteral("id")).toString(),
                                      u.value(QStringLiteral("userId")).toString(),
                                      u.value(QStringLiteral("sessionId")).toString(),
                                      u.value(QStringLiteral("name")).toString(),
                                      u.value(QStringLiteral("serverPath")).toString(),
                                      u.value(QStringLiteral("mimeType")).toString(),
                                      qint64(u.value(QStringLiteral("size")).toDouble())});
                }
                // A file that parses but has no users counts as unreadable too, so the demo
                // account cannot go missing through an empty list.
                loaded = !m_users.isEmpty();
            }
            if (!loaded) {
                // Keep the unreadable file for inspection and start from the seed.
                const QString aside = file.fileName() + QStringLiteral(".broken-") +
                                      QString::number(QDateTime::currentSecsSinceEpoch());
                // The moved file is named with the current Unix time in seconds, and the save at
                // the end of load() then writes a fresh state.json.
                QFile::rename(file.fileName(), aside);
                std::fprintf(stderr, "lumova-service: unreadable state moved to %s\n",
                             qPrintable(aside));
                m_users.clear();
                m_tokens.clear();
                m_uploads.clear();
            }
        }
    }
    if (!loaded) seed();
    applySettings();
    // Saving right after loading keeps on disk any change that seeding or applySettings() made.
    saveLocked();
    return true;
}

void ServiceState::seed() {
    User demo;
    demo.id = QStringLiteral("u_demo");
    demo.account = QString::fromLatin1(kDemoAccount);
    demo.name = QStringLiteral("林小满");
    demo.avatar = QStringLiteral("/api/static/avatars/demo.svg");
    demo.email = QStringLiteral("demo@lumova.app");
    demo.phone = QStringLiteral("13800000000");
    demo.plan = QStringLiteral("专业版");
    demo.creditsMilli = 1280 * 1000;
    // The demo user has no salt or hash here. applySettings() derives them from --demo-password.
    demo.passwordFromSettings = true;
    demo.workspaces = {
        {QStringLiteral("ws_default"), QStringLiteral("默认空间"), QStringLiteral("🏠"),
         QStringLiteral("日常工作与对话"), true},
        {QStringLiteral("ws_research"), QStringLiteral("行业研究"), QStringLiteral("🔬"),
         QStringLiteral("市场、竞品与数据分析"), false},
        {QStringLiteral("ws_design"), QStringLiteral("设计团队"), QStringLiteral("🎨"), QString(),
         false},
    };
    m_users = {demo};
    // Each invite code maps to the id of the user who redeemed it, and an empty string means the
    // code is still free.
    m_invites = QJsonObject{{QStringLiteral("LUMOVA2026"), QString()},
                            {QStringLiteral("WELCOME88"), QString()},
                            {QStringLiteral("INVITE0001"), QString()}};
    m_tokens.clear();
    m_uploads.clear();
}

// A hash is derived again only when the stored one does not match the configured password, so an
// unchanged password keeps its salt. When --demo-password changes between runs, the old password
// stops working.
void ServiceState::applySettings() {
    for (User& u : m_users) {
        if (!u.passwordFromSettings) continue;
        if (u.salt.isEmpty() ||
            !constantTimeEquals(hashPassword(m_options.demoPassword, u.salt), u.passwordHash)) {
            u.salt = randomBytes(16);
            u.passwordHash = hashPassword(m_options.demoPassword, u.salt);
        }
    }
}

// Errors are printed and then dropped, so callers carry on with the in-memory state even when the
// disk write fails.
void ServiceState::saveLocked() const {
    if (m_options.dataDir.isEmpty()) return;
    QJsonArray users, tokens, uploads;
    for (const User& u : m_users) users.append(u.toStorage());
    for (const TokenEntry& t : m_tokens)
        tokens.append(QJsonObject{{QStringLiteral("sha256"), QString::fromLatin1(t.digest.toHex())},
                                  {QStringLiteral("userId"), t.userId},
                                  {QStringLiteral("issuedAt"), double(t.issuedAt)}});
    for (const UploadRecord& r : m_uploads)
        uploads.append(QJsonObject{{QStringLiteral("id"), r.id},
                                   {QStringLiteral("userId"), r.userId},
                                   {QStringLiteral("sessionId"), r.sessionId},
                                   {QStringLiteral("name"), r.name},
                                   {QStringLiteral("serverPath"), r.serverPath},
                                   {QStringLiteral("mimeType"), r.mimeType},
                                   {QStringLiteral("size"), double(r.size)}});
    const QJsonObject root{{QStringLiteral("version"), kStateVersion},
                           {QStringLiteral("users"), users},
                           {QStringLiteral("invites"), m_invites},
                           {QStringLiteral("tokens"), tokens},
                           {QStringLiteral("uploads"), uploads}};
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves
    // the previous state.json in place.
    QSaveFile file(stateFile(m_options.dataDir));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "lumova-service: cannot write %s\n", qPrintable(file.fileName()));
        return;
    }
    // Only the owner can read or write the file, because it holds password hashes and token
    // digests.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        std::fprintf(stderr, "lumova-service: cannot write %s\n", qPrintable(file.fileName()));
}

User* ServiceState::findUserLocked(const QString& id) {
    for (User& u : m_users)
        if (u.id == id) return &u;
    return nullptr;
}

// Only the digest is kept, and the plain token leaves once, through result. Past 1000 tokens, each
// new sign-in invalidates the oldest token.
void ServiceState::issueTokenLocked(const User& user, SignInResult* result) {
    const QString token = newToken();
    m_tokens.append({tokenDigest(token), user.id, QDateTime::currentMSecsSinceEpoch()});
    while (m_tokens.size() > kMaxTokens) m_tokens.removeFirst();
    result->token = token;
    result->user = user.publicJson();
    result->workspaces = user.workspacesJson();
}

CaptchaBook::Issued ServiceState::issueCaptcha() {
    std::lock_guard lock(m_mutex);
    return m_captchas.issue();
}

bool ServiceState::consumeCaptcha(const QString& id, const QString& answer) {
    std::lock_guard lock(m_mutex);
    return m_captchas.consume(id, answer);
}

std::optional<CaptchaBook::Issued> ServiceState::latestCaptcha() const {
    std::lock_guard lock(m_mutex);
    return m_captchas.latest();
}

// An account name matches without regard to case, while a phone number must match exactly. The
// first matching user wins. Because of the isEmpty checks, an empty name never matches, and it
// still returns nullopt only after the hash has been computed.
std::optional<SignInResult> ServiceState::signIn(const QString& account, const QString& password) {
    std::lock_guard lock(m_mutex);
    const QString name = account.trimmed();
    const User* found = nullptr;
    for (const User& u : m_users) {
        if ((!u.account.isEmpty() && u.account.compare(name, Qt::CaseInsensitive) == 0) ||
            (!u.phone.isEmpty() && u.phone == name)) {
            found = &u;
            break;
        }
    }
    // Hash even for unknown accounts so both failures take the same time.
    const QByteArray salt = found ? found->salt : QByteArray(16, '\0');
    const QByteArray hash = hashPassword(password, salt);
    if (!found || name.isEmpty() || !constantTimeEquals(hash, found->passwordHash))
        return std::nullopt;
    SignInResult result;
    issueTokenLocked(*found, &result);
    // Saving here keeps the new token's digest on disk, so the session survives a restart when a
    // data folder is in use.
    saveLocked();
    return result;
}

RegisterError ServiceState::registerUser(const QString& inviteCode, const QString& name,
                                         const QString& phone, const QString& password,
                                         SignInResult* result) {
    std::lock_guard lock(m_mutex);
    // An invite " welcome88 " becomes "WELCOME88". It is rejected when unknown or when it already
    // maps to a user id.
    const QString code = inviteCode.trimmed().toUpper();
    if (code.isEmpty() || !m_invites.contains(code) || !m_invites.value(code).toString().isEmpty())
        return RegisterError::InvalidInvite;
    // The phone is compared with both phone and account fields, because a registered user's
    // account name is the phone number itself.
    for (const User& u : m_users)
        if (u.phone == phone || u.account == phone) return RegisterError::PhoneTaken;

    User user;
    // Six random bytes become 12 hex characters, and nothing checks the result against existing
    // ids.
    user.id = QStringLiteral("u_") + randomHex(6);
    user.account = phone;
    user.name = name;
    user.avatar = QStringLiteral("/api/static/avatars/%1.svg").arg(user.id);
    user.phone = phone;
    user.plan = QStringLiteral("免费版");
    user.creditsMilli = kNewUserCreditsMilli;
    user.salt = randomBytes(16);
    user.passwordHash = hashPassword(password, user.salt);
    user.workspaces = {{QStringLiteral("ws_") + randomHex(6), QStringLiteral("我的空间"),
                        QStringLiteral("✨"), QString(), true}};
    m_users.append(user);
    // Storing the new id marks the invite as used, so the same code fails the next registration.
    m_invites.insert(code, user.id);
    issueTokenLocked(user, result);
    saveLocked();
    return RegisterError::None;
}

// An empty token returns an empty id without taking the lock, and the digest is computed before
// locking. When no entry matches, the result is empty, and when two entries match, the later one
// wins.
QString ServiceState::userForToken(const QString& token) const {
    if (token.isEmpty()) return {};
    const QByteArray digest = tokenDigest(token);
    std::lock_guard lock(m_mutex);
    // Visit every entry: the answer time does not depend on where (or whether) it matched.
    QString userId;
    for (const TokenEntry& t : m_tokens) {
        if (constantTimeEquals(t.digest, digest)) userId = t.userId;
    }
    return userId;
}

void ServiceState::revokeAllTokens() {
    std::lock_guard lock(m_mutex);
    m_tokens.clear();
    saveLocked();
}

std::optional<User> ServiceState::user(const QString& userId) const {
    std::lock_guard lock(m_mutex);
    for (const User& u : m_users)
        if (u.id == userId) return u;
    return std::nullopt;
}

std::optional<User> ServiceState::userByAvatar(const QString& avatarPath) const {
    std::lock_guard lock(m_mutex);
    for (const User& u : m_users)
        if (u.avatar == avatarPath) return u;
    return std::nullopt;
}

// change edits a copy, and any non-empty result discards the edit and leaves the stored user as it
// was. Errors take the form "status|message", as in the 401 returned for an unknown user. change
// runs while the mutex is held.
QString ServiceState::modifyUser(const QString& userId, const std::function<QString(User&)>& change) {
    std::lock_guard lock(m_mutex);
    User* user = findUserLocked(userId);
    if (!user) return QStringLiteral("401|登录已过期，请重新登录");
    User copy = *user;
    const QString error = change(copy);
    if (!error.isEmpty()) return error;
    *user = copy;
    saveLocked();
    return {};
}

// The rule is the same as in registerUser(), except that the caller's own record is skipped so
// they can keep their current phone.
bool ServiceState::phoneTakenByOther(const QString& userId, const QString& phone) const {
    std::lock_guard lock(m_mutex);
    for (const User& u : m_users)
        if (u.id != userId && (u.phone == phone || u.account == phone)) return true;
    return false;
}

// Only four keys are copied from the report, each as a string, and missing or non-string values
// become empty. At most 200 entries are kept, in memory only.
void ServiceState::recordPresence(const QString& userId, const QJsonObject& report) {
    std::lock_guard lock(m_mutex);
    QJsonObject entry{{QStringLiteral("userId"), userId},
                      {QStringLiteral("receivedAt"), double(QDateTime::currentMSecsSinceEpoch())}};
    for (const char* key : {"version", "platform", "deviceId", "launchId"}) {
        const QString k = QString::fromLatin1(key);
        entry.insert(k, report.value(k).toString());
    }
    m_presence.push_back(entry);
    while (m_presence.size() > kMaxPresence) m_presence.pop_front();
}

QJsonArray ServiceState::presenceReports() const {
    std::lock_guard lock(m_mutex);
    QJsonArray list;
    for (const QJsonObject& o : m_presence) list.append(o);
    return list;
}

// Past 500 records, the oldest ones fall out, and upload() can no longer find them by id.
void ServiceState::recordUpload(const UploadRecord& record) {
    std::lock_guard lock(m_mutex);
    m_uploads.append(record);
    while (m_uploads.size() > kMaxUploadRecords) m_uploads.removeFirst();
    saveLocked();
}

std::optional<UploadRecord> ServiceState::upload(const QString& id) const {
    std::lock_guard lock(m_mutex);
    for (const UploadRecord& r : m_uploads)
        if (r.id == id) return r;
    return std::nullopt;
}

void ServiceState::setBaseUrl(const QString& url) {
    std::lock_guard lock(m_mutex);
    m_baseUrl = url;
}

QString ServiceState::baseUrl() const {
    std::lock_guard lock(m_mutex);
    return m_baseUrl;
}

void ServiceState::addOverride(const RouteOverride& rule) {
    std::lock_guard lock(m_mutex);
    m_overrides.append(rule);
}

// The search runs from the newest rule back. A rule with times above 0 counts down and is removed
// when it reaches 0; one with times of 0 or below stays until resetControl(). For example, times=2
// answers two requests, and the second one removes it. The copy returned is taken before the
// decrement.
std::optional<RouteOverride> ServiceState::takeOverride(const QString& method,
                                                        const QString& path) {
    std::lock_guard lock(m_mutex);
    // The newest rule wins.
    for (qsizetype i = m_overrides.size() - 1; i >= 0; --i) {
        RouteOverride& rule = m_overrides[i];
        if (!rule.matches(method, path)) continue;
        const RouteOverride answer = rule;
        if (rule.times > 0 && --rule.times == 0) m_overrides.removeAt(i);
        return answer;
    }
    return std::nullopt;
}

void ServiceState::logRequest(LoggedRequest entry) {
    std::lock_guard lock(m_mutex);
    // kRequestLogSize caps the log, and the oldest entries are dropped first.
    m_requests.push_back(std::move(entry));
    while (m_requests.size() > size_t(kRequestLogSize)) m_requests.pop_front();
}

// The authorization header is returned as it was received, together with a flag saying whether one
// was present. The body is decoded as UTF-8.
QJsonArray ServiceState::loggedRequests() const {
    std::lock_guard lock(m_mutex);
    QJsonArray list;
    for (const LoggedRequest& r : m_requests) {
        list.append(QJsonObject{{QStringLiteral("method"), r.method},
                                {QStringLiteral("path"), r.path},
                                {QStringLiteral("query"), r.query},
                                {QStringLiteral("hasAuthorization"), !r.authorization.isEmpty()},
                                {QStringLiteral("authorization"), r.authorization},
                                {QStringLiteral("body"), QString::fromUtf8(r.body)}});
    }
    return list;
}

// Only the test-control data is cleared here; users, tokens and uploads are left unchanged.
void ServiceState::resetControl() {
    std::lock_guard lock(m_mutex);
    m_overrides.clear();
    m_requests.clear();
}

// The wait lasts up to ms milliseconds and returns true only when it ran to the end without a
// stop. The predicate is checked first, so after stop() every call returns false at once. For
// example, pause(500) during shutdown does not sleep at all.
bool ServiceState::pause(int ms) {
    std::unique_lock lock(m_mutex);
    m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    return !m_stopping;
}

// The flag is set under the lock, so a waiter cannot test the predicate, miss the change, and then
// sleep through the notification that follows.
void ServiceState::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
}

}  // namespace lumova::service

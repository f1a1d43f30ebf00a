/*
 * Brokers the agent's local file requests on the client. handleRequest resolves the path and
 * checks it against the current user's grants on a worker pool; a covered path is read in the same
 * task and answered at once, otherwise the request becomes the one pending dialog request. agree
 * reads that request again on the pool and may remember a grant, while reject and dismiss refuse
 * it. Results that need an upload pass through finishRead before respond sends the frame. A shared
 * cancel flag and a generation counter, both renewed by cancelAll, let pool work stop early and
 * make late results be dropped.
 */
#include "localfiles/LocalFileAccess.h"

#include "core/KeyValueStore.h"
#include "localfiles/LocalPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QMetaObject>

namespace lumova {

using localfiles::LocalReadResult;

namespace {

// The refusal sent when the user declines, or when a newer request replaces an unanswered one.
const QString kNotAuthorised = QStringLiteral("用户未授权");

// Any kind other than "list", including an empty or unknown one, is handled as a read.
QString normalisedKind(const QString& kind) {
    return kind == QLatin1String("list") ? QStringLiteral("list") : QStringLiteral("read");
}

// The folder a success remembers: the path itself for a listing, its parent for a read.
QString grantTarget(const QString& path, const QString& kind) {
    // An empty path gives an empty target, which callers count as forbidden, so it can never be
    // remembered.
    if (path.isEmpty()) return {};
    return kind == QLatin1String("list") ? path : localfiles::parentForGrant(path);
}

// The upload reply's URL is taken from a top-level "url" first, then from "data.url"; an empty
// result is reported as a failed upload.
QString uploadedUrl(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QString url = o.value(QStringLiteral("url")).toString();
    if (!url.isEmpty()) return url;
    return o.value(QStringLiteral("data")).toObject().value(QStringLiteral("url")).toString();
}

}  // namespace

// m_grants reads the store and user id from m_s, so m_s must be set up first, which the member
// order in the class ensures. An empty home falls back to QDir::homePath().
LocalFileAccess::LocalFileAccess(Services services, QObject* parent)
    : QObject(parent),
      m_s(std::move(services)),
      m_grants(m_s.store, m_s.userId),
      m_home(m_s.home.isEmpty() ? QDir::homePath() : m_s.home),
      m_cancel(std::make_shared<std::atomic_bool>(false)) {
    // One read may wait on a slow disk while a granted one goes ahead.
    m_pool.setMaxThreadCount(2);
    // Idle pool threads exit after 10 seconds.
    m_pool.setExpiryTimeout(10000);
    registerInstance(this);
}

LocalFileAccess::~LocalFileAccess() {
    unregisterInstance(this);
    // Raising the flag before waitForDone lets running reads stop early and skip posting results,
    // so destruction does not wait for whole reads.
    m_cancel->store(true);
    m_pool.waitForDone();
}

template <typename T, typename Work, typename Then>
void LocalFileAccess::runOnPool(Work work, Then then) {
    // Both are captured now: cancelAll raises this flag and bumps the generation, so a task
    // started before it stops early, and a result already posted fails the generation check on
    // arrival.
    const quint64 generation = m_generation;
    auto cancel = m_cancel;
    // The destructor waits for the pool, so `this` outlives every task; a result posted while
    // the object goes away is dropped with its other pending events.
    m_pool.start([this, generation, cancel, work = std::move(work), then = std::move(then)]() mutable {
        // The task holds its own shared_ptr to the flag, so the pointer stays valid even after
        // cancelAll swaps m_cancel for a new one.
        T value = work(cancel.get());
        if (cancel->load()) return;
        // The result is queued to this object's thread, so `then` never runs on a pool thread.
        QMetaObject::invokeMethod(
            this,
            [this, generation, value = std::move(value), then = std::move(then)]() mutable {
                // A cancelAll between posting and delivery changes m_generation, so the stale
                // result is dropped here.
                if (generation == m_generation) then(std::move(value));
            },
            Qt::QueuedConnection);
    });
}

void LocalFileAccess::handleRequest(const QString& id, const QString& path, const QString& kind,
                                    const QString& convId) {
    Request r;
    r.id = id;
    r.agentPath = path;
    r.kind = normalisedKind(kind);
    r.convId = convId;
    // The serial lets agree close only the dialog request it answered, not a newer one shown while
    // its read ran.
    r.serial = ++m_serial;
    qInfo().noquote() << "[local-file] request" << r.id << r.kind << path;
    // Grants and home are copied on the GUI thread; the pool task only uses these copies and the
    // file system.
    const QList<localfiles::Grant> grants = m_grants.grants();
    const QString home = m_home;
    runOnPool<Resolved>(
        [r, grants, home](const std::atomic_bool* cancel) {
            Resolved out{r, false, std::nullopt};
            Request& q = out.request;
            q.shown = localfiles::toolPath(r.agentPath, home);
            q.canonical = localfiles::canonicalLocalPath(q.shown);
            // A path that does not exist (yet) is judged by its spelling; agree resolves it again.
            const QString basis = q.canonical.isEmpty() && !q.shown.isEmpty()
                                      ? QDir::cleanPath(QFileInfo(q.shown).absoluteFilePath())
                                      : q.canonical;
            // For a path that does not exist, canonical is empty and the cleaned absolute spelling
            // decides the target: reading a missing "/home/u/new.txt" targets "/home/u".
            q.target = grantTarget(basis, q.kind);
            // forbidden only stops the grant being remembered; the request can still be shown and
            // read once.
            q.forbidden = q.target.isEmpty() ||
                          localfiles::isForbiddenGrant(q.target, {home, localfiles::canonicalLocalPath(home)});
            // Only a resolved canonical path can match a grant, so a missing path always goes to
            // the dialog.
            out.granted = !q.canonical.isEmpty() && localfiles::isPathGranted(q.canonical, q.kind, grants);
            // Reading in the same task saves a second pool trip for a path that is already
            // granted.
            if (out.granted)
                out.result = localfiles::readResolvedPath(q.shown, q.canonical, q.kind, {home, cancel});
            return out;
        },
        [this](Resolved resolved) {
            // show refuses any unanswered request it replaces.
            if (!resolved.granted) return show(resolved.request);
            const Request r = resolved.request;
            // result is always set here, since the task reads whenever granted is true.
            finishRead(std::move(*resolved.result), [this, r](const LocalReadResult& result) { respond(r, result); });
        });
}

void LocalFileAccess::readLocalPath(const QString& path, const QString& kind, Done done) {
    const QString home = m_home;
    runOnPool<LocalReadResult>(
        [path, kind, home](const std::atomic_bool* cancel) {
            // No grant check is made on this path; the caller decides whether the read is allowed.
            return localfiles::readLocalPath(path, kind, {home, cancel});
        },
        [this, done = std::move(done)](LocalReadResult result) { finishRead(std::move(result), done); });
}

void LocalFileAccess::finishRead(LocalReadResult result, Done done) {
    // Only results that ask for an upload go through the upload service; the others are answered
    // as they are.
    if (!result.needsUpload) return done(result);
    if (!m_s.upload) return done(LocalReadResult::failure(QStringLiteral("上传失败")));
    MultipartForm form;
    form.addBytes(QStringLiteral("file"), result.uploadName, result.uploadBytes, result.uploadMime);
    // The generation is captured so an upload reply arriving after cancelAll is dropped.
    const quint64 generation = m_generation;
    m_s.upload(form, this, [this, generation, done = std::move(done)](JsonResult reply) {
        if (generation != m_generation) return;
        // The server's error message is cut to kErrorChars before it goes into the response.
        if (!reply.ok()) return done(LocalReadResult::failure(reply.error().message.left(localfiles::kErrorChars)));
        const QString url = uploadedUrl(reply.value());
        if (url.isEmpty()) return done(LocalReadResult::failure(QStringLiteral("上传失败")));
        // A successful upload is answered with only the ok flag and the URL, not the file's bytes.
        LocalReadResult ok;
        ok.ok = true;
        ok.url = url;
        done(ok);
    });
}

void LocalFileAccess::respond(const Request& r, const LocalReadResult& result) {
    const QJsonObject frame = result.responseFrame(r.id);
    // The log cuts errors to 80 characters; the frame keeps the whole result.
    qInfo().noquote() << "[local-file] response" << r.id << (result.ok ? "ok" : "failed")
                      << (result.ok ? QString() : result.error.left(80));
    // send is optional; responded is emitted either way.
    if (m_s.send) m_s.send(frame, r.convId);
    emit responded(frame, r.convId);
}

bool LocalFileAccess::isPathGranted(const QString& canonicalPath, const QString& kind) const {
    return m_grants.isPathGranted(canonicalPath, kind);
}

void LocalFileAccess::rememberGrant(const QString& directory, const QString& kind) {
    m_grants.rememberGrant(directory, kind);
    // Lets the QML grants list refresh.
    emit grantsChanged();
}

void LocalFileAccess::revokeAllGrants() {
    m_grants.revokeAllGrants();
    emit grantsChanged();
}

void LocalFileAccess::clearAllGrants() {
    m_grants.clearAll();
    emit grantsChanged();
}

void LocalFileAccess::cancelAll() {
    // The old flag is raised so tasks holding it stop, and a fresh flag serves later tasks; the
    // generation bump drops results and upload replies already on their way.
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic_bool>(false);
    ++m_generation;
    // The dialog closes without answering its request.
    if (m_pending) close();
    emit grantsChanged();  // another user may sign in
}

void LocalFileAccess::show(const Request& r) {
    // A pending request whose read is running is not refused here; its read still answers it, and
    // its serial check keeps it from closing this newer request.
    if (m_pending && !m_reading) respond(*m_pending, LocalReadResult::failure(kNotAuthorised));
    m_pending = r;
    m_reading = false;
    // Each new request starts with remember on, whatever the user chose for the previous one.
    m_remember = true;
    emit pendingChanged();
    emit readingChanged();
    emit rememberChanged();
    if (m_s.publishPending)
        m_s.publishPending({{QStringLiteral("id"), r.id},
                            {QStringLiteral("path"), r.agentPath},
                            {QStringLiteral("kind"), r.kind},
                            {QStringLiteral("convId"), r.convId}});
}

// close sends no response; callers answer the request first where one is due.
void LocalFileAccess::close() {
    m_pending.reset();
    m_reading = false;
    emit pendingChanged();
    emit readingChanged();
    if (m_s.publishPending) m_s.publishPending({});
}

void LocalFileAccess::agree() {
    // Repeated clicks while the read runs are ignored.
    if (!m_pending || m_reading) return;
    const Request r = *m_pending;
    // The user's choice is fixed at the click; the grant is checked again against the fresh
    // resolution when the read finishes.
    const bool remember = m_remember && !r.forbidden;
    m_reading = true;
    emit readingChanged();
    const QString home = m_home;
    runOnPool<Resolved>(
        [r, home](const std::atomic_bool* cancel) {
            // Resolved again: the path may have changed while the dialog was open.
            Resolved out{r, false, std::nullopt};
            Request& q = out.request;
            // shown is kept from the dialog; canonical, target and forbidden are worked out again
            // on the current file system.
            q.canonical = localfiles::canonicalLocalPath(q.shown);
            q.target = grantTarget(q.canonical, q.kind);
            q.forbidden = q.target.isEmpty() ||
                          localfiles::isForbiddenGrant(q.target, {home, localfiles::canonicalLocalPath(home)});
            // An unresolved path is read by its shown spelling so the read itself reports the
            // failure, while the empty target keeps it from being remembered.
            out.result = localfiles::readResolvedPath(q.shown, q.canonical.isEmpty() ? q.shown : q.canonical,
                                                      q.kind, {home, cancel});
            return out;
        },
        [this, remember](Resolved resolved) {
            const Request r = resolved.request;
            finishRead(std::move(*resolved.result), [this, r, remember](const LocalReadResult& result) {
                // A grant is remembered only after a successful read, when both the click and the
                // new resolution allow it, and no existing grant already covers the path.
                if (result.ok && remember && !r.forbidden && !isPathGranted(r.canonical, r.kind))
                    rememberGrant(r.target, r.kind);
                respond(r, result);
                // Closes only if the dialog still shows this request; one shown in the meantime
                // stays open.
                if (m_pending && m_pending->serial == r.serial) close();
            });
        });
}

void LocalFileAccess::reject() {
    if (!m_pending || m_reading) return;
    respond(*m_pending, LocalReadResult::failure(kNotAuthorised));
    close();
}

bool LocalFileAccess::dismiss() {
    // Returns false, leaving the dialog as it is, when nothing is pending or a read runs.
    if (!m_pending || m_reading) return false;
    reject();
    return true;
}

QString LocalFileAccess::path() const {
    return m_pending ? m_pending->agentPath : QString();
}

QString LocalFileAccess::kind() const {
    return m_pending ? m_pending->kind : QString();
}

bool LocalFileAccess::rememberable() const {
    return m_pending && !m_pending->forbidden;
}

void LocalFileAccess::setRemember(bool on) {
    // Emits only on a real change.
    if (on == m_remember) return;
    m_remember = on;
    emit rememberChanged();
}

QStringList LocalFileAccess::grantPaths() const {
    QStringList out;
    for (const localfiles::Grant& g : m_grants.grants()) out << g.path;
    return out;
}

QString LocalFileAccess::scopeTextFor(const QString& kind) {
    // Any kind other than "list" gets the read wording.
    const QString detail =
        kind == QLatin1String("list")
            ? QStringLiteral("（列出文件清单，不读写内容）")
            : QStringLiteral("的内容；文本直接读取，docx/pdf/xlsx/pptx 在本机解析为文本，图片会上传换取 URL 供助手识别");
    return QStringLiteral("仅上方路径") + detail + QStringLiteral("。");
}

}  // namespace lumova

/*
 * Limits what the QML views may load and reach. apply() installs a network-manager factory and a
 * URL interceptor on an engine, and both call back into this policy. Requests may go only to data,
 * qrc or http(s) addresses on the allowed origins. Code may come only from resources or Qt's QML
 * import folder, and local files only from the given roots or from files added with exposeFile.
 * installOpenGate routes QDesktopServices for a fixed list of schemes through openGated. The
 * factory and the interceptor hold raw pointers to the policy, so it must outlive every engine it
 * is applied to.
 */
#include "UiPolicy.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace lumova {

namespace {

// Fills in the port for a URL that has none: 443 for https and wss, 80 for every other scheme.
int defaultPort(const QString& scheme) { return scheme == u"https" || scheme == u"wss" ? 443 : 80; }

// Scheme, host (ignoring case) and port must all match, with default ports filled in. An https
// address without a port therefore matches one on port 443. An empty host never matches.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    const QString sa = a.scheme().toLower(), sb = b.scheme().toLower();
    return sa == sb && !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(sa)) == b.port(defaultPort(sb));
}

// A folder as a prefix: canonical when it exists, always ending in '/'.
QString folderPrefix(const QString& dir) {
    // canonicalFilePath resolves symlinks and is empty for a path that does not exist; a cleaned
    // absolute path is used instead. The trailing slash stops a root of /a/b from also matching
    // /a/bc.
    QString path = QFileInfo(dir).canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(QDir(dir).absolutePath());
    return path.endsWith(u'/') ? path : path + u'/';
}

// A plain string prefix test; callers pass canonical paths so they line up with the canonical
// prefixes.
bool under(const QString& path, const QStringList& prefixes) {
    for (const QString& prefix : prefixes)
        if (path.startsWith(prefix)) return true;
    return false;
}

// Log lines keep only the scheme, host and port, dropping path, query, fragment and user info.
QString origin(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

// The answer to a refused request: finishes at once with "access denied" and no content.
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        // Opened read-only so the reply acts as an open device that has no data.
        QNetworkReply::open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("refused by the application's policy"));
        setFinished(true);
        // The signals are queued, so a caller can connect to the reply after createRequest returns
        // and still receive them.
        QMetaObject::invokeMethod(this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        }, Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    // Returning -1 reports that no data can be read.
    qint64 readData(char*, qint64) override { return -1; }
};

class PolicyNetworkAccessManager final : public QNetworkAccessManager {
public:
    PolicyNetworkAccessManager(const UiPolicy* policy, QObject* parent)
        : QNetworkAccessManager(parent), m_policy(policy) {}

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        if (!m_policy->allowsRequest(request.url())) {
            qWarning().noquote() << "[policy] refused a request from the views to" << origin(request.url());
            return new RefusedReply(op, request, this);
        }
        // Redirects are limited to the same origin, so a redirect stays on the origin that
        // allowsRequest checked.
        QNetworkRequest sameOriginOnly(request);
        sameOriginOnly.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::SameOriginRedirectPolicy);
        return QNetworkAccessManager::createRequest(op, sameOriginOnly, data);
    }

private:
    const UiPolicy* m_policy;
};

class PolicyFactory final : public QQmlNetworkAccessManagerFactory {
public:
    explicit PolicyFactory(const UiPolicy* policy) : m_policy(policy) {}
    QNetworkAccessManager* create(QObject* parent) override {
        return new PolicyNetworkAccessManager(m_policy, parent);
    }

private:
    const UiPolicy* m_policy;
};

class PolicyInterceptor final : public QQmlAbstractUrlInterceptor {
public:
    explicit PolicyInterceptor(const UiPolicy* policy) : m_policy(policy) {}
    QUrl intercept(const QUrl& url, DataType type) override {
        if (m_policy->allowsLoad(url, type)) return url;
        // The engine probes every import folder for modules: a file that is not there is refused
        // without a word (nothing could have been loaded from it).
        if (!url.isLocalFile() || QFileInfo::exists(url.toLocalFile()))
            qWarning().noquote() << "[policy] refused to load" << (url.isLocalFile() ? url.toString() : origin(url));
        // Engines receive this qrc address in place of the refused one.
        return UiPolicy::refusedUrl();
    }

private:
    const UiPolicy* m_policy;
};

}  // namespace

UiPolicy::UiPolicy(QList<QUrl> origins, QStringList localRoots, QObject* parent)
    : QObject(parent), m_origins(std::move(origins)),
      m_factory(std::make_unique<PolicyFactory>(this)),
      m_interceptor(std::make_unique<PolicyInterceptor>(this)) {
    for (const QString& root : localRoots)
        if (!root.isEmpty()) m_roots << folderPrefix(root);
    // Qt's QML import folder is the only place outside resources that code may load from.
    m_qtModules << folderPrefix(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
}

// Restores the desktop-services handlers if installOpenGate set them.
UiPolicy::~UiPolicy() { removeOpenGate(); }

void UiPolicy::apply(QQmlEngine* engine) {
    engine->setNetworkAccessManagerFactory(m_factory.get());
    engine->addUrlInterceptor(m_interceptor.get());
}

QUrl UiPolicy::refusedUrl() { return QUrl(QStringLiteral("qrc:/lumova/refused")); }

bool UiPolicy::allowsRequest(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    // data and qrc need no origin check.
    if (scheme == u"data" || scheme == u"qrc") return true;
    // Any other scheme, such as ftp or ws, is refused.
    if (scheme != u"https" && scheme != u"http") return false;
    for (const QUrl& allowed : m_origins)
        if (sameOrigin(url, allowed)) return true;
    return false;
}

bool UiPolicy::allowsLocalFile(const QString& path) const {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that does not exist has no canonical form and is refused.
    if (canonical.isEmpty()) return false;
    if (under(canonical, m_roots)) return true;
    // Roots are fixed after construction. The exposed set changes at run time, so reads and writes
    // take m_lock.
    QReadLocker lock(&m_lock);
    return m_exposed.contains(canonical);
}

void UiPolicy::exposeFile(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return;
    QWriteLocker lock(&m_lock);
    m_exposed.insert(canonical);
}

bool UiPolicy::allowsLoad(const QUrl& url, QQmlAbstractUrlInterceptor::DataType type) const {
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme == u"qrc") return true;  // relative: resolved against our resources
    // Every type other than a plain URL string (QML files, JavaScript, qmldir) counts as code.
    if (type != QQmlAbstractUrlInterceptor::UrlString) {
        // Code comes from our resources and from Qt's own modules only.
        if (scheme != u"file") return false;
        const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
        // Example: a file inside Qt's import folder passes, while the same file copied to the home
        // folder is refused, even if it lies under a root.
        return !canonical.isEmpty() && under(canonical, m_qtModules);
    }
    if (scheme == u"data" || scheme == u"image") return true;
    if (scheme == u"file") {
        // A folder, or a name for a file yet to be written (a save dialog's suggestion), reads
        // nothing; an existing file outside the allowed places is not shown.
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // Example: an existing file outside the roots that was never exposed is refused, while a
        // folder or a path not yet created is allowed.
        return !info.exists() || info.isDir() || allowsLocalFile(path);
    }
    if (scheme == u"https" || scheme == u"http") return allowsRequest(url);
    return false;
}

// The fixed set of schemes whose openUrl calls are sent to openGated once the gate is installed.
QStringList UiPolicy::gatedSchemes() {
    return {QStringLiteral("file"), QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("sftp"),
            QStringLiteral("smb"), QStringLiteral("nfs"), QStringLiteral("afp"), QStringLiteral("dav"),
            QStringLiteral("davs"), QStringLiteral("ssh"), QStringLiteral("telnet"), QStringLiteral("data"),
            QStringLiteral("javascript"), QStringLiteral("vbscript"), QStringLiteral("jar"), QStringLiteral("qrc")};
}

void UiPolicy::installOpenGate(OpenFn open) {
    m_open = std::move(open);
    // The handler is called by method name through the meta-object system.
    for (const QString& scheme : gatedSchemes()) QDesktopServices::setUrlHandler(scheme, this, "openGated");
    m_gateInstalled = true;
}

void UiPolicy::removeOpenGate() {
    if (!m_gateInstalled) return;
    for (const QString& scheme : gatedSchemes()) QDesktopServices::unsetUrlHandler(scheme);
    m_gateInstalled = false;
}

bool UiPolicy::openGated(const QUrl& url) {
    // Only an allowed local file passes; any other gated scheme is refused, and the log shows just
    // its scheme.
    if (!url.isLocalFile() || !allowsLocalFile(url.toLocalFile())) {
        qWarning().noquote() << "[openUrl] refused:" << (url.isLocalFile() ? url.toLocalFile() : url.scheme() + u':');
        return false;
    }
    // A supplied opener takes over, and its result is returned.
    if (m_open) return m_open(url);
    // The platform's own opener: the gate steps aside for this one address.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const bool opened = QDesktopServices::openUrl(url);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openGated");
    return opened;
}

}  // namespace lumova

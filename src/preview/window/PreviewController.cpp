/*
 * Drives the preview window from properties that QML sets one by one: each setter stores its value
 * (mostly into m_sources) and calls changed(), which queues ensureContent() and ensureHtml() so
 * they run after the batch of properties has arrived. ensureContent() loads either an archive or
 * normal content through ContentResolvers started by resolveThen(); ensureHtml() then sanitises
 * HTML content on a worker thread. m_generation ties each asynchronous result to the file shown:
 * reset(), run when the filename changes, bumps it, deletes pending resolvers and flags any HTML
 * rendering as cancelled, so late results are dropped. The actions resolve their own copies and
 * hand them to the hooks in previewServices(); m_busy keeps download and open from starting twice.
 */
#include "PreviewController.h"

#include "HtmlSanitizer.h"
#include "PreviewCopy.h"
#include "PreviewServices.h"
#include "core/ServiceEndpoints.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace lumova::preview {

// One instance is built on first use, with openUrl and nowMs going to Qt. A mutable reference is
// returned so the other hooks can be set or replaced.
PreviewServices& previewServices() {
    static PreviewServices services = [] {
        PreviewServices s;
        s.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        s.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
        return s;
    }();
    return services;
}

namespace {

// Runs work on Qt's global thread pool and calls done on context's thread when it finishes. The
// watcher is a child of context, so if context is destroyed first, done never runs.
template <typename T, typename Work, typename Done>
void offGuiThread(QObject* context, Work work, Done done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

QString localPathOf(const QString& value) {
    return value.startsWith(QLatin1String("file:")) ? QUrl(value).toLocalFile() : value;
}

}  // namespace

PreviewController::PreviewController(QObject* parent) : QObject(parent) {}

// The flag is shared with the rendering worker, which passes it to sanitizeHtml, so a rendering
// still running is told to stop once the controller is gone.
PreviewController::~PreviewController() {
    if (m_htmlCancel) m_htmlCancel->store(true);
}

// ---- properties

void PreviewController::setFilename(const QString& value) {
    // A different filename means a different file, so reset() drops everything loaded for the
    // previous one before the new name is stored.
    if (value == m_sources.filename) return;
    reset();
    m_sources.filename = value;
    emit filenameChanged();
    changed();
}


void PreviewController::setMimeType(const QString& value) {
    if (value == m_sources.mimeType) return;
    m_sources.mimeType = value;
    changed();
}
void PreviewController::setPreviewBlob(const QString& value) {
    const QString path = localPathOf(value);
    if (path == m_sources.previewBlob) return;
    m_sources.previewBlob = path;
    // New content: a rendering of the old one no longer applies.
    m_htmlText.clear();
    m_htmlRendering = false;
    changed();
}
void PreviewController::setFileSize(double value) {
    // Zero, negative and NaN sizes all become -1, meaning the size is unknown.
    const qint64 size = value > 0 ? qint64(value) : -1;
    if (size == m_sources.fileSize) return;
    m_sources.fileSize = size;
    changed();
}
void PreviewController::setLocalFile(const QString& value) {
    const QString path = localPathOf(value);
    if (path == m_sources.localFile) return;
    m_sources.localFile = path;
    changed();
}
void PreviewController::setData(const QString& value) {
    if (value == m_sources.data) return;
    m_sources.data = value;
    changed();
}
void PreviewController::setSourceUrl(const QString& value) {
    if (value == m_sources.sourceUrl) return;
    m_sources.sourceUrl = value;
    changed();
}
void PreviewController::setFallbackUrls(const QStringList& value) {
    if (value == m_sources.fallbackUrls) return;
    m_sources.fallbackUrls = value;
    changed();
}
void PreviewController::setImageGroup(const QVariantMap& value) {
    if (value == m_imageGroup) return;
    m_imageGroup = value;
    changed();
}
void PreviewController::setHtmlMode(const QString& mode) {
    // Any mode other than "source" is stored as "rendered".
    const QString m = mode == QLatin1String("source") ? mode : QStringLiteral("rendered");
    if (m == m_htmlMode) return;
    m_htmlMode = m;
    changed();
}

void PreviewController::changed() {
    emit inputsChanged();
    emit stateChanged();
    // Properties arrive one by one when the window is made: act once they are all set.
    QMetaObject::invokeMethod(this, [this, generation = m_generation] {
        if (generation != m_generation) return;
        ensureContent();
        ensureHtml();
    }, Qt::QueuedConnection);
}

void PreviewController::reset() {
    // The generation is bumped first, so callbacks already queued for the old file see the
    // mismatch. Clearing m_kept releases the private folders of earlier loads.
    ++m_generation;
    for (const auto& resolver : std::as_const(m_resolvers))
        if (resolver) resolver->deleteLater();
    m_resolvers.clear();
    if (m_htmlCancel) m_htmlCancel->store(true);
    m_htmlCancel.reset();
    m_forced = false;
    m_loading = false;
    m_loadError.clear();
    m_loaded.reset();
    m_loadedPath.clear();
    m_archivePath.clear();
    m_archiveError.clear();
    m_archiveTried = false;
    m_busy.clear();
    m_htmlText.clear();
    m_htmlTruncated = false;
    m_htmlRendering = false;
    m_htmlMode = QStringLiteral("rendered");
    m_kept.clear();
    emit stateChanged();
}

// ---- state

QString PreviewController::contentPath() const {
    // previewBlob wins over a path loaded by this controller.
    return !m_sources.previewBlob.isEmpty() ? m_sources.previewBlob : m_loadedPath;
}

bool PreviewController::desktopHost() const { return previewServices().desktopHost; }

// The inputs are gathered here and the choice is left to selectPreviewBody.
PreviewBody PreviewController::bodyKind() const {
    PreviewBodyInputs in;
    in.route = route();
    in.gallery = !m_imageGroup.value(QStringLiteral("items")).toList().isEmpty();
    in.large = isLarge();
    in.forced = m_forced;
    in.archiveReady = !m_archivePath.isEmpty();
    in.hasData = !m_sources.data.isEmpty() && !m_sources.data.startsWith(QLatin1String("http"));
    in.htmlRenderedReady = !m_htmlText.isEmpty();
    in.htmlRendering = m_htmlRendering;
    in.htmlSourceMode = m_htmlMode == QLatin1String("source");
    in.loading = m_loading;
    in.hasContent = !contentPath().isEmpty();
    const PreviewBody body = selectPreviewBody(in);
    // Content the window failed to load is said so rather than loading forever.
    if (body == PreviewBody::Loading && !m_loading && !m_htmlRendering && !m_loadError.isEmpty())
        return PreviewBody::Failed;
    return body;
}

// Every resolver is listed in m_resolvers so reset() can delete it. Inside its own callback it is
// deleted later rather than at once.
void PreviewController::resolveThen(const PreviewSources& sources,
                                    std::function<void(Result<ResolvedContent>)> done) {
    const PreviewServices& services = previewServices();
    auto* resolver = new ContentResolver(services.network, services.authorize, this);
    m_resolvers.append(resolver);
    resolver->resolve(sources, [this, resolver, generation = m_generation, done = std::move(done)](
                                   Result<ResolvedContent> r) {
        resolver->deleteLater();
        m_resolvers.removeAll(resolver);
        // Work for a file the window no longer shows is dropped (its copy with it).
        if (generation != m_generation) return;
        // Private folders stay in m_kept until reset(), so the path handed to done remains valid
        // afterwards.
        if (auto temp = resolver->lastTemporary()) m_kept.append(temp);
        done(std::move(r));
    });
}

// Nothing is loaded for a gallery, or for a large file until previewAnyway() forces it. Archives
// take their own path, and other content is fetched only when no path, load or error exists yet.
void PreviewController::ensureContent() {
    if (!m_imageGroup.value(QStringLiteral("items")).toList().isEmpty()) return;
    if (isLarge() && !m_forced) return;
    const PreviewRoute r = route();
    if (r.zip || r.archive) {
        // m_archiveTried allows one attempt per file: a failure stays recorded until reset(), and
        // previewAnyway() does not clear it.
        if (!m_archivePath.isEmpty() || m_archiveTried) return;
        m_archiveTried = true;
        resolveThen(m_sources, [this](Result<ResolvedContent> result) {
            if (result.ok()) {
                m_archivePath = result.value().path;
            } else {
                m_archiveError = result.error().message.isEmpty() ? QStringLiteral("压缩包加载失败")
                                                                   : result.error().message;
            }
            emit stateChanged();
        });
        emit stateChanged();
        return;
    }
    // A recorded load error stops further attempts; previewAnyway() clears it to allow one more.
    if (!contentPath().isEmpty() || m_loading || !m_loadError.isEmpty()) return;
    if (r.pdf && !m_sources.data.isEmpty() && !m_sources.data.startsWith(QLatin1String("http"))) return;
    // A file on the user's disk is used in place, without copying.
    if (!m_sources.localFile.isEmpty()) {
        m_loadedPath = m_sources.localFile;
        emit stateChanged();
        return;
    }
    // Without inline data or any URL there is nothing to fetch, so the state is left unchanged.
    if (m_sources.data.isEmpty() && previewUrlList(m_sources.sourceUrl, m_sources.fallbackUrls).isEmpty()) return;
    m_loading = true;
    emit stateChanged();
    resolveThen(m_sources, [this](Result<ResolvedContent> result) {
        m_loading = false;
        if (result.ok()) {
            m_loadedPath = result.value().path;
        } else {
            m_loadError = result.error().message;
            if (m_forced) {
                // The card comes back; the reason goes to a toast.
                m_forced = false;
                toast(QStringLiteral("error"), QStringLiteral("加载失败：%1").arg(m_loadError));
            }
        }
        emit stateChanged();
        // HTML rendering needs the content path, so it is tried again now that loading has ended.
        ensureHtml();
    });
}

void PreviewController::ensureHtml() {
    // Rendering runs only for HTML in rendered mode, once a content path exists, nothing is
    // rendered or rendering yet, and no gallery is shown.
    if (!isHtml() || m_htmlMode != QLatin1String("rendered") || contentPath().isEmpty()) return;
    if (!m_htmlText.isEmpty() || m_htmlRendering) return;
    if (!m_imageGroup.value(QStringLiteral("items")).toList().isEmpty()) return;
    m_htmlRendering = true;
    // Each rendering gets its own flag, so reset() can cancel this one without affecting a later
    // one.
    m_htmlCancel = std::make_shared<std::atomic_bool>(false);
    emit stateChanged();
    struct Rendering {
        QString html;
        bool truncated = false;
        bool failed = false;
    };
    const HtmlSanitizeLimits limits;
    offGuiThread<Rendering>(
        this,
        [path = contentPath(), cancel = m_htmlCancel, limits]() -> Rendering {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return {{}, false, true};
            // At most maxInputBytes + 1 bytes are read, so a longer file is never read whole.
            const QByteArray bytes = file.read(limits.maxInputBytes + 1);
            SanitizedHtml s = sanitizeHtml(bytes, limits, cancel.get());
            return {std::move(s.html), s.truncated, s.cancelled};
        },
        [this, generation = m_generation](Rendering r) {
            // setPreviewBlob() clears m_htmlRendering, so a rendering of replaced content is
            // discarded even within the same generation.
            if (generation != m_generation || !m_htmlRendering) return;
            m_htmlRendering = false;
            // A page with nothing to draw (or unreadable) shows its markup instead.
            if (r.failed || r.html.trimmed().isEmpty()) {
                // A failed read or a page that sanitises to nothing switches to source mode, which
                // also keeps ensureHtml() from trying again.
                m_htmlMode = QStringLiteral("source");
            } else {
                m_htmlText = r.html;
                m_htmlTruncated = r.truncated;
            }
            emit stateChanged();
        });
}

// ---- actions

void PreviewController::toast(const QString& kind, const QString& text) const {
    if (previewServices().toast) previewServices().toast(kind, text);
}

// A second call while already forced does nothing.
void PreviewController::previewAnyway() {
    if (m_forced) return;
    m_forced = true;
    m_loadError.clear();
    emit stateChanged();
    ensureContent();
    ensureHtml();
}

void PreviewController::download() {
    if (!m_busy.isEmpty()) return;
    m_busy = QStringLiteral("download");
    emit stateChanged();
    PreviewSources sources = m_sources;
    // The content this controller already loaded is offered as a local source, so it is not
    // fetched again; previewBlob and localFile still come first.
    sources.loaded = m_loadedPath;
    resolveThen(sources, [this](Result<ResolvedContent> r) {
        m_busy.clear();
        emit stateChanged();
        if (!r.ok()) return toast(QStringLiteral("error"), QStringLiteral("下载失败：%1").arg(r.error().message));
        if (previewServices().save) previewServices().save(r.value().path, m_sources.filename, m_sources.mimeType);
    });
}

void PreviewController::openWithDefaultApp() {
    if (!m_busy.isEmpty()) return;
    // Hosts that are not desktops fall back to download().
    if (!desktopHost()) return download();
    m_busy = QStringLiteral("open");
    emit stateChanged();
    toast(QStringLiteral("info"), QStringLiteral("正在准备文件…"));
    PreviewSources sources = m_sources;
    sources.loaded = m_loadedPath;
    resolveThen(sources, [this](Result<ResolvedContent> r) {
        if (!r.ok()) {
            m_busy.clear();
            emit stateChanged();
            return toast(QStringLiteral("error"), QStringLiteral("打开失败：%1").arg(r.error().message));
        }
        openResolved(r.value());
    });
}

void PreviewController::openResolved(const ResolvedContent& content) {
    const PreviewServices& services = previewServices();
    const qint64 now = services.nowMs ? services.nowMs() : QDateTime::currentMSecsSinceEpoch();
    const QString name = m_sources.filename;
    // Whether the file would run as a program is judged from the resolved path and the name before
    // the copy is written.
    const bool executable = isExecutableFile(content.path, name);
    // openFromHeader() arrives here with m_busy empty, so the busy state is set here too.
    if (m_busy.isEmpty()) m_busy = QStringLiteral("open");
    emit stateChanged();
    offGuiThread<PreviewCopy>(
        this, [source = content.path, name, now] { return writePreviewCopy(source, name, now); },
        [this, executable, generation = m_generation](PreviewCopy copy) {
            // The busy state is cleared only if the same file is still shown; the toast or open
            // below happens either way.
            if (generation == m_generation) {
                m_busy.clear();
                emit stateChanged();
            }
            const PreviewServices& services = previewServices();
            if (!copy.error.isEmpty())
                return toast(QStringLiteral("error"), QStringLiteral("打开失败：%1").arg(copy.error));
            const QFileInfo info(copy.path);
            if (executable) {
                // A program or script would run, not open: show where it is and let the user decide.
                if (services.openUrl) services.openUrl(QUrl::fromLocalFile(info.absolutePath()));
                return toast(QStringLiteral("info"),
                             QStringLiteral("出于安全考虑，程序和脚本不会被直接打开，已为你打开所在文件夹：%1")
                                 .arg(info.fileName()));
            }
            if (!services.openUrl || !services.openUrl(QUrl::fromLocalFile(copy.path)))
                toast(QStringLiteral("error"), QStringLiteral("打开失败：没有可以打开此文件的应用"));
        });
}

void PreviewController::openFromHeader() {
    const PreviewServices& services = previewServices();
    const QString source = m_sources.sourceUrl;
    if (!source.isEmpty()) {
        const QUrl url(source);
        // A source on the service's own origin goes through the authorised download path. Other
        // http or https URLs go to openUrl, and anything else fails with the URL shown without its
        // query.
        if (services.serviceUrl.isValid() && sameOrigin(url, services.serviceUrl)) return openWithDefaultApp();
        const QString scheme = url.scheme().toLower();
        if ((scheme == u"http" || scheme == u"https") && services.openUrl && services.openUrl(url)) return;
        return toast(QStringLiteral("error"), QStringLiteral("打开失败：%1").arg(urlWithoutQuery(source)));
    }
    // Without a source URL, the already-present content is opened, but only on desktop hosts and
    // when no other action is busy.
    if (!desktopHost() || contentPath().isEmpty()) return;
    if (!m_busy.isEmpty()) return;
    openResolved(ResolvedContent{contentPath(), m_sources.filename, m_sources.mimeType, false});
}

void PreviewController::share() {
    const PreviewServices& services = previewServices();
    if (!services.share) return;
    // The "http" prefix also covers https; any other source is shared without a URL.
    const QString url = m_sources.sourceUrl.startsWith(QLatin1String("http")) ? m_sources.sourceUrl : QString();
    services.share(contentPath(), m_sources.filename, m_sources.mimeType, url, m_sources.filename);
}

PreviewSources PreviewController::imageSources(const QString& src, const QString& name) {
    PreviewSources s;
    s.filename = name;
    if (src.startsWith(QLatin1String("data:"))) {
        s.data = src;
        const qsizetype semi = src.indexOf(u';');
        const qsizetype comma = src.indexOf(u',');
        // The media type ends at a ';' that comes before the first comma, or else at the comma.
        // "data:image/png;base64,AAAA" gives "image/png", while "data:,x" has its comma at 5, so
        // end is not above 5 and the type stays empty.
        const qsizetype end = semi > 0 && semi < comma ? semi : comma;
        if (end > 5) s.mimeType = src.mid(5, end - 5);
    } else if (src.startsWith(QLatin1String("file:"))) {
        s.previewBlob = QUrl(src).toLocalFile();
    } else if (src.startsWith(QLatin1String("image://"))) {
        // image://provider/<percent-encoded URL>
        const qsizetype slash = src.indexOf(u'/', 8);
        if (slash > 0) s.sourceUrl = QUrl::fromPercentEncoding(src.mid(slash + 1).toUtf8());
    } else {
        s.sourceUrl = src;
    }
    return s;
}

void PreviewController::shareImage(const QString& src, const QString& name) {
    const PreviewSources sources = imageSources(src, name);
    resolveThen(sources, [this, sources, name](Result<ResolvedContent> r) {
        const PreviewServices& services = previewServices();
        if (!services.share) return;
        const QString url = sources.sourceUrl.startsWith(QLatin1String("http://")) ||
                                    sources.sourceUrl.startsWith(QLatin1String("https://"))
                                ? sources.sourceUrl : QString();
        // Sharing goes ahead even if resolution failed, with an empty path and, when it is http or
        // https, the source URL.
        services.share(r.ok() ? r.value().path : QString(), name, sources.mimeType, url, name);
    });
}

void PreviewController::downloadImage(const QString& src, const QString& name) {
    const PreviewSources sources = imageSources(src, name);
    resolveThen(sources, [this, sources, name](Result<ResolvedContent> r) {
        // Images with no known type are saved as image/jpeg.
        if (!r.ok() || !previewServices().save) return;  // failures are silent here
        previewServices().save(r.value().path, name,
                               sources.mimeType.isEmpty() ? QStringLiteral("image/jpeg") : sources.mimeType);
    });
}

double PreviewController::localFileSize(const QString& path) {
    const QFileInfo info(localPathOf(path));
    // Returns -1 when nothing exists at the path; a file: URL is accepted as well as a plain path.
    return info.exists() ? double(info.size()) : -1;
}

}  // namespace lumova::preview

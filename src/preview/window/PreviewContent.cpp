/*
 * Turns the possible sources of a file into one local file path: local paths pass straight
 * through, base64 or data: content is decoded on a worker thread into a new private folder, and
 * URLs are downloaded one after another until one works. PreviewTempFile owns one QTemporaryDir
 * per loaded file, so the folder lives as long as some shared_ptr holds it; ContentResolver keeps
 * the last successful one in m_temp. PreviewDownload streams a single URL into a file it creates
 * itself, follows redirects on its own and reports through its Done callback. ContentResolver
 * makes a new PreviewDownload for each attempt, and after a failure it moves on to the next URL in
 * a queued call; each of its completion paths moves m_done out before calling it.
 */
#include "PreviewContent.h"

#include "core/PrivateTempDir.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

namespace lumova::preview {

namespace {

// The name of a loaded copy: the file's own base name with path and reserved characters made
// harmless (it only ever lands inside the copy's private folder).
QString safeBaseName(const QString& name) {
    // QFileInfo::fileName keeps only the last path component, so "a/../b/x.txt" becomes "x.txt".
    // Control characters and the listed reserved characters then become '_', so "rep:ort?.pdf"
    // becomes "rep_ort_.pdf".
    QString safe = QFileInfo(name).fileName();
    for (QChar& c : safe)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
    // An empty name, "." or ".." would name the folder itself or its parent, so these fall back to
    // a fixed name.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) safe = QStringLiteral("file");
    while (safe.toUtf8().size() > 200) safe.remove(0, 1);
    return safe;
}

// Accepts plain base64 or a data: URL. Whitespace anywhere in the text is skipped. Returns nullopt
// for a data: URL without a comma, for any non-ASCII character and for any invalid base64.
std::optional<QByteArray> decodeBase64(const QString& text) {
    QStringView payload(text);
    if (payload.startsWith(u"data:")) {
        // For "data:image/png;base64,AAAA" the first comma is at index 21, so the payload becomes
        // "AAAA"; the media type before it is not checked here.
        const qsizetype comma = payload.indexOf(u',');
        if (comma < 0) return std::nullopt;
        payload = payload.mid(comma + 1);
    }
    QByteArray ascii;
    ascii.reserve(payload.size());
    for (const QChar c : payload) {
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') continue;
        // Base64 is pure ASCII, so a wider character rejects the whole text instead of being cut
        // down to a char.
        if (c.unicode() > 0x7f) return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    // With AbortOnBase64DecodingErrors the result tests false on a bad character or bad padding,
    // instead of skipping it.
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// Returns an empty string on success and the QFile error text otherwise; the resolver's watcher
// turns that text into a Parse failure. NewOnly fails if anything already exists at the path.
QString writeNew(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.errorString();
    // A short write would leave a truncated file behind, so it is removed before the error is
    // returned.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.remove();
        return error;
    }
    return {};
}

}  // namespace

QString noContentMessage() {
    return QStringLiteral("没有可用的文件内容（原文件可能已过期，请重新上传）");
}

// Trimming happens before the duplicate check. For example, sourceUrl " u1 " with fallbacks ["",
// "u1", "u2"] gives ["u1", "u2"].
QStringList previewUrlList(const QString& sourceUrl, const QStringList& fallbackUrls) {
    QStringList urls;
    auto add = [&urls](const QString& url) {
        const QString u = url.trimmed();
        if (!u.isEmpty() && !urls.contains(u)) urls.append(u);
    };
    add(sourceUrl);
    for (const QString& url : fallbackUrls) add(url);
    return urls;
}

QString urlWithoutQuery(const QString& url) {
    qsizetype cut = url.size();
    // The earlier of '?' and '#' ends the kept part, so "p/f.pdf?sig=1#top" and "p/f.pdf#top?x"
    // both become "p/f.pdf".
    for (const QChar c : {u'?', u'#'}) {
        const qsizetype at = url.indexOf(c);
        if (at >= 0) cut = qMin(cut, at);
    }
    return url.left(cut);
}

// ---- PreviewTempFile

std::shared_ptr<PreviewTempFile> PreviewTempFile::create(const QString& name) {
    // An empty base means no private parent folder was available; then nothing is created and
    // callers report that no temporary file could be made.
    const QString base = privateTempDir(QStringLiteral("lmv-preview-content"));
    if (base.isEmpty()) return nullptr;
    // QTemporaryDir fills XXXXXX with random characters, so each loaded file gets its own folder
    // and sanitised names from different files cannot collide.
    auto dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("p-XXXXXX")));
    if (!dir->isValid()) return nullptr;
    // The constructor is private, so make_shared cannot reach it; create() is the only way to
    // build one.
    std::shared_ptr<PreviewTempFile> file(new PreviewTempFile);
    // Only the path is chosen here; the file itself is created later by writeNew or by
    // PreviewDownload::start.
    file->m_path = QDir(dir->path()).filePath(safeBaseName(name));
    file->m_dir = std::move(dir);
    return file;
}

// Defined here, where QTemporaryDir is a complete type, so the unique_ptr can destroy it.
PreviewTempFile::~PreviewTempFile() = default;

// ---- PreviewDownload

PreviewDownload::PreviewDownload(QNetworkAccessManager* network, Authorize authorize, QObject* parent)
    : QObject(parent), m_network(network), m_authorize(std::move(authorize)) {}

// Destroying a download mid-transfer aborts the reply and deletes the partial file; the stored
// callback is dropped and never called.
PreviewDownload::~PreviewDownload() {
    m_done = nullptr;
    cancel();
}

// The per-transfer counters are reset here, and m_file exists before the checks below. Every early
// failure goes through finish(), so done still runs when nothing was ever requested.
void PreviewDownload::start(const QUrl& url, const QString& path, Done done) {
    m_done = std::move(done);
    m_path = path;
    m_written = 0;
    m_redirects = 0;
    m_file = std::make_unique<QFile>(path);
    if (!m_network) return finish(ApiError{0, QStringLiteral("网络不可用"), ApiError::Kind::Network});
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return finish(ApiError{0, QStringLiteral("无法写入临时文件"), ApiError::Kind::Service});
    request(url);
}

// Disconnecting before abort() keeps this object's readyRead and finished handlers from running
// for the aborted reply. The reply is deleted later, because this may run inside one of its own
// signals. Only a file that is still open is removed, so a finished download, already closed,
// stays on disk.
void PreviewDownload::cancel() {
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file && m_file->isOpen()) {
        m_file->close();
        m_file->remove();
    }
}

// Every hop, redirect targets included, is checked for http or https, and m_authorize is called
// again on a fresh request. The callback therefore decides for each URL whether credentials go
// with it.
void PreviewDownload::request(const QUrl& url) {
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return finish(ApiError{0, QStringLiteral("不支持的地址"), ApiError::Kind::Network});
    QNetworkRequest req(url);
    if (m_authorize) m_authorize(req);
    // Manual redirects make a 3xx reply finish normally, so the finished handler below can count
    // hops and refuse a downgrade.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The transfer timeout aborts the reply after 60 s without any data moving; it does not limit
    // the total duration.
    req.setTransferTimeout(kStallTimeoutMs);
    QNetworkReply* reply = m_network->get(req);
    m_reply = reply;
    m_errorBody.clear();

    // The status is read each time it is needed, because the attribute is set only once headers
    // arrive; before that toInt() gives 0.
    auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    connect(reply, &QIODevice::readyRead, this, [this, reply, status] {
        const int code = status();
        if (code >= 300 && code < 400) {
            reply->readAll();
            return;
        }
        // For error statuses only the first kErrorBodyBytes (64 KiB) are kept, for the JSON parse
        // later; with 60 KiB already kept, at most 4 KiB more are read and the rest is drained.
        if (code < 200 || code > 299) {
            m_errorBody.append(reply->read(qMax<qint64>(0, kErrorBodyBytes - m_errorBody.size())));
            reply->readAll();
            return;
        }
        const QByteArray chunk = reply->readAll();
        // The limit is checked before writing. After setMaxBytes(10 MiB), a chunk that would take
        // m_written past 10,485,760 fails, and the message shows 10 because of integer division.
        if (m_written + chunk.size() > m_maxBytes) {
            return finish(ApiError{code, QStringLiteral("文件超过 %1 MiB").arg(m_maxBytes / (1024 * 1024)),
                                   ApiError::Kind::Service});
        }
        if (m_file->write(chunk) != chunk.size())
            return finish(ApiError{0, QStringLiteral("无法写入临时文件"), ApiError::Kind::Service});
        m_written += chunk.size();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, status] {
        // After cancel() or a redirect, m_reply no longer matches this reply, so a late finished
        // signal from it is ignored.
        if (reply != m_reply) return;
        reply->deleteLater();
        m_reply = nullptr;
        const int code = status();
        if (code >= 300 && code < 400) {
            // A relative Location header is resolved against this hop's URL.
            const QUrl target = reply->url().resolved(reply->header(QNetworkRequest::LocationHeader).toUrl());
            if (!target.isValid() || target.isEmpty())
                return finish(ApiError{code, QStringLiteral("HTTP %1").arg(code), ApiError::Kind::Service});
            if (++m_redirects > kMaxRedirects)
                return finish(ApiError{code, QStringLiteral("重定向次数过多"), ApiError::Kind::Service});
            // The comparison uses this hop's scheme, so an http start may still redirect to either
            // scheme.
            if (reply->url().scheme() == u"https" && target.scheme() != u"https")
                return finish(ApiError{code, QStringLiteral("拒绝从 https 重定向到不安全的地址"), ApiError::Kind::Service});
            // The same open file continues with the next hop: 3xx bodies were drained, not
            // written, so m_written is unchanged.
            return request(target);
        }
        // Code 0 means no HTTP status was received, as with a connection failure, an abort or the
        // stall timeout.
        if (code == 0 || reply->error() != QNetworkReply::NoError) {
            // The server's JSON "error" field is appended when present: a 403 with body
            // {"error":"expired"} becomes "HTTP 403 expired", and a non-JSON body leaves "HTTP
            // 403".
            if (code >= 400 || (code > 0 && code < 200)) {
                QString message = QStringLiteral("HTTP %1").arg(code);
                const QJsonDocument doc = QJsonDocument::fromJson(m_errorBody);
                const QString error = doc.object().value(QStringLiteral("error")).toString();
                if (!error.isEmpty()) message += u' ' + error;
                return finish(ApiError{code, message, ApiError::Kind::Service});
            }
            if (code == 0)
                return finish(ApiError{0, reply->errorString(), ApiError::Kind::Network});
        }
        // Any other status outside 2xx, including one Qt did not flag as an error, fails with just
        // the status.
        if (code < 200 || code > 299)
            return finish(ApiError{code, QStringLiteral("HTTP %1").arg(code), ApiError::Kind::Service});
        const QByteArray rest = reply->readAll();
        if (m_written + rest.size() > m_maxBytes)
            return finish(ApiError{code, QStringLiteral("文件超过 %1 MiB").arg(m_maxBytes / (1024 * 1024)),
                                   ApiError::Kind::Service});
        // flush() is checked because close() reports no write errors.
        if (m_file->write(rest) != rest.size() || !m_file->flush())
            return finish(ApiError{0, QStringLiteral("无法写入临时文件"), ApiError::Kind::Service});
        m_written += rest.size();
        // Closing marks the file complete: cancel() removes only an open file, so deleting this
        // download later keeps it.
        m_file->close();
        finish(m_written);
    });
}

// Failures first abort the reply and delete the partial file. done is moved out and m_done cleared
// before the call, so it cannot run twice and the callback may start a new transfer.
void PreviewDownload::finish(Result<qint64> result) {
    if (!result.ok()) cancel();
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done) done(std::move(result));
}

// ---- ContentResolver

ContentResolver::ContentResolver(QNetworkAccessManager* network, PreviewDownload::Authorize authorize,
                                 QObject* parent)
    : QObject(parent), m_network(network), m_authorize(std::move(authorize)) {}

// Local paths are checked in the order previewBlob, localFile, loaded; the first non-empty one is
// returned with temporary false, and file: URLs are converted to local paths. On that path done
// runs before resolve() returns.
void ContentResolver::resolve(const PreviewSources& sources, Done done) {
    m_sources = sources;
    m_done = std::move(done);
    m_failures.clear();
    const QString type = sources.mimeType;
    for (const QString& local : {sources.previewBlob, sources.localFile, sources.loaded}) {
        if (local.isEmpty()) continue;
        const QString path = local.startsWith(QLatin1String("file:")) ? QUrl(local).toLocalFile() : local;
        Done finish = std::move(m_done);
        return finish(ResolvedContent{path, sources.filename, type, false});
    }
    // A data value is decoded only when it does not begin with the case-sensitive prefix "http";
    // one that does is treated as a URL further down.
    if (!sources.data.isEmpty() && !sources.data.startsWith(QLatin1String("http"))) {
        auto temp = PreviewTempFile::create(sources.filename);
        if (!temp) {
            Done finish = std::move(m_done);
            return finish(ApiError{0, QStringLiteral("无法创建临时文件"), ApiError::Kind::Service});
        }
        // Decoding and writing may take a while for big content: off the GUI thread.
        auto* watcher = new QFutureWatcher<QString>(this);
        // The watcher is a child of this resolver, so deleting the resolver deletes the watcher
        // and done is never called. Capturing temp keeps the folder alive until the result is
        // handled; on error temp is dropped and its folder goes with it.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, temp] {
            watcher->deleteLater();
            const QString error = watcher->result();
            Done finish = std::move(m_done);
            if (!finish) return;
            if (!error.isEmpty()) return finish(ApiError{0, error, ApiError::Kind::Parse});
            m_temp = temp;
            finish(ResolvedContent{temp->path(), m_sources.filename, m_sources.mimeType, true});
        });
        // The worker gets copies of the text and the path, not this, so it reads no resolver state
        // from another thread.
        watcher->setFuture(QtConcurrent::run([data = sources.data, path = temp->path()]() -> QString {
            const auto bytes = decodeBase64(data);
            if (!bytes) return QStringLiteral("文件内容不是有效的 Base64");
            return writeNew(path, *bytes);
        }));
        return;
    }
    m_urls = previewUrlList(sources.sourceUrl, sources.fallbackUrls);
    // A URL in `data` is one more place to look.
    if (sources.data.startsWith(QLatin1String("http")) && !m_urls.contains(sources.data)) m_urls.append(sources.data);
    // Only the names of the fields that were set are logged, never their contents, and then
    // resolution fails with noContentMessage().
    if (m_urls.isEmpty()) {
        QStringList present;
        if (!sources.data.isEmpty()) present << QStringLiteral("data");
        if (!sources.sourceUrl.isEmpty()) present << QStringLiteral("sourceUrl");
        if (!sources.fallbackUrls.isEmpty()) present << QStringLiteral("fallbackUrls");
        qWarning().noquote() << "[Preview] 无可用文件内容" << sources.filename << sources.fileSize
                             << (present.isEmpty() ? QStringLiteral("-") : present.join(u','));
        Done finish = std::move(m_done);
        return finish(ApiError{0, noContentMessage(), ApiError::Kind::Service});
    }
    tryNext();
}

// Each call tries one URL. With none left, the failure message is every recorded line joined
// together, for example "u1 → HTTP 404；u2 → HTTP 500".
void ContentResolver::tryNext() {
    if (m_urls.isEmpty()) {
        Done finish = std::move(m_done);
        return finish(ApiError{0, m_failures.join(QStringLiteral("；")), ApiError::Kind::Service});
    }
    const QString url = m_urls.takeFirst();
    // Each attempt gets a fresh folder. A failed attempt's folder is removed once its callback and
    // download no longer hold temp.
    auto temp = PreviewTempFile::create(m_sources.filename);
    if (!temp) {
        Done finish = std::move(m_done);
        return finish(ApiError{0, QStringLiteral("无法创建临时文件"), ApiError::Kind::Service});
    }
    // This deletes the previous attempt, which has already reported; that is why tryNext() is
    // queued below rather than called from that download's callback.
    delete m_download;
    m_download = new PreviewDownload(m_network, m_authorize, this);
    m_download->start(QUrl(url), temp->path(), [this, url, temp](Result<qint64> r) {
        if (r.ok()) {
            m_temp = temp;
            Done finish = std::move(m_done);
            return finish(ResolvedContent{temp->path(), m_sources.filename, m_sources.mimeType, true});
        }
        // The query is removed because it may carry a signature, so neither the log nor the
        // failure text shows it.
        const QString shown = urlWithoutQuery(url);
        qWarning().noquote() << "[Preview] 源加载失败，尝试下一个:" << shown << r.error().message;
        m_failures << QStringLiteral("%1 → %2").arg(shown, r.error().message);
        // Not from inside the download's own callback: it is deleted by the next attempt.
        QMetaObject::invokeMethod(this, &ContentResolver::tryNext, Qt::QueuedConnection);
    });
}

}  // namespace lumova::preview

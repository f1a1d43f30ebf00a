/*
 * Reads a preview file's content from its source: in-memory bytes, a local path, or a URL that is
 * either file: or fetched over the network. Disk reads and text decoding run on the global thread
 * pool through runInPool, and their results are posted back to the context object's thread. Remote
 * URLs are fetched by a Fetch object living on the context's thread, which follows redirects
 * itself. The network manager and request authoriser sit in one function-local static shared by
 * every fetch, and the authoriser runs on each hop. Blocking forms reuse the same readers, running
 * a local event loop only for network fetches. The file also provides the owner-only temporary
 * folder and object URLs backed by temporary files.
 */
#include "FileSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace lumova::preview {
namespace {

// Counted per Fetch: ten redirects are followed, and the eleventh fails.
constexpr int kMaxRedirects = 10;

// The manager is held by QPointer, so if it is destroyed elsewhere the pointer turns null and
// networkManager creates a new one. ownsManager tells setPreviewNetworkAccessManager whether the
// current manager may be deleted on replacement.
struct NetworkState {
    RequestAuthoriser authoriser;
    QPointer<QNetworkAccessManager> manager;
    bool ownsManager = false;
};

NetworkState& network() {
    static NetworkState state;
    return state;
}

QNetworkAccessManager* networkManager() {
    NetworkState& n = network();
    if (!n.manager) {
        // Parented to the application object, so a manager created here is destroyed with it.
        n.manager = new QNetworkAccessManager(QCoreApplication::instance());
        n.ownsManager = true;
    }
    return n.manager;
}

QString tooLargeError() { return QStringLiteral("File is too large to preview."); }
QString unsupportedError() { return QStringLiteral("Unsupported file source."); }

// The size is checked before anything is read, so an oversized regular file is never loaded. An
// open failure reports Qt's error string.
BytesResult readLocal(const QString& path, const ReadLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Failed to read file: %1").arg(file.errorString())};
    const qint64 size = file.size();
    if (limits.maxBytes > 0 && size > limits.maxBytes) return {{}, tooLargeError()};
    BytesResult result;
    // A regular file is read in one call of its reported size, then truncated to what actually
    // arrived, in case the file shrank.
    if (size > 0 && file.isSequential() == false) {
        result.bytes.resize(size);
        const qint64 got = file.read(result.bytes.data(), size);
        if (got < 0) return {{}, QStringLiteral("Failed to read file: %1").arg(file.errorString())};
        result.bytes.truncate(got);
    } else {
        // Pipes and special files report no size: read up to the limit.
        const qint64 cap = limits.maxBytes > 0 ? limits.maxBytes + 1 : std::numeric_limits<int>::max();
        result.bytes = file.read(cap);
        if (limits.maxBytes > 0 && result.bytes.size() > limits.maxBytes) return {{}, tooLargeError()};
    }
    return result;
}

BytesResult readInMemory(const PreviewFile& file, const ReadLimits& limits) {
    if (limits.maxBytes > 0 && file.data().size() > limits.maxBytes) return {{}, tooLargeError()};
    return {file.data(), {}};
}

// A failed read passes its error through with empty text and byteCount 0. byteCount is taken
// before the bytes are released.
TextResult toText(BytesResult bytes) {
    TextResult text;
    if (!bytes.ok()) {
        text.error = bytes.error;
        return text;
    }
    text.byteCount = bytes.bytes.size();
    DecodedText decoded = decodeText(bytes.bytes);
    bytes.bytes = {};   // release the bytes before the caller gets the text
    text.text = std::move(decoded.text);
    text.encoding = decoded.encoding;
    return text;
}

// Runs work on the global pool and hands its result to done on context's thread.
template <typename Result>
void runInPool(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
    // The guard is checked before the work, so nothing runs if the context is already gone, and
    // again after it. Because the context is the target of invokeMethod, Qt discards the queued
    // call if the context dies before delivery.
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        if (!guard) return;
        Result result = work();
        QObject* target = guard.data();
        if (!target) return;
        QMetaObject::invokeMethod(
            target, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
    });
}

// Fetches a URL on the GUI thread; follows redirects itself so that credentials are decided per
// hop by the authoriser (a redirect to another origin never carries the service's token).
class Fetch : public QObject {
public:
    // The fetch starts in the constructor. Being a child of the context, it is deleted along with
    // its reply if the context dies first, and done is then never called.
    Fetch(QObject* context, QUrl url, ReadLimits limits, std::function<void(BytesResult)> done)
        : QObject(context), m_limits(limits), m_done(std::move(done)) {
        start(std::move(url));
    }

private:
    void start(const QUrl& url) {
        QNetworkRequest request(url);
        // Manual redirects send every hop back through start, so the authoriser sees each URL and
        // a cross-origin hop gets no token.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (network().authoriser) network().authoriser(request);
        m_reply = networkManager()->get(request);
        m_reply->setParent(this);
        // Once the bytes received exceed the limit, the reply is aborted. The abort still emits
        // finished, where m_tooLarge turns the outcome into the size error rather than a network
        // error.
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (m_limits.maxBytes > 0 && received > m_limits.maxBytes) {
                m_tooLarge = true;
                m_reply->abort();
            }
        });
        connect(m_reply, &QNetworkReply::finished, this, [this, url] { finished(url); });
    }

    // The checks run in a fixed order: size flag, redirect, HTTP status, network error, then a
    // final size check for bodies that crossed the limit without a progress signal.
    void finished(const QUrl& url) {
        QNetworkReply* reply = m_reply;
        // deleteLater rather than delete, because this runs inside the reply's own finished
        // signal.
        reply->deleteLater();
        if (m_tooLarge) return complete({{}, tooLargeError()});
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
            const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            const bool downgrade = url.scheme() == u"https" && next.scheme() != u"https";
            if (++m_redirects > kMaxRedirects || downgrade || !next.isValid())
                return complete({{}, QStringLiteral("Failed to fetch file: %1").arg(status)});
            // start replaces m_reply with a new reply; the old one is already scheduled for
            // deletion.
            return start(next);
        }
        // Status 0 means no HTTP status, as for a non-HTTP scheme or a transport failure; such
        // cases are judged by the network error that follows.
        if (status != 0 && (status < 200 || status >= 300))
            return complete({{}, QStringLiteral("Failed to fetch file: %1").arg(status)});
        if (reply->error() != QNetworkReply::NoError)
            return complete({{}, QStringLiteral("Failed to fetch file: %1").arg(reply->errorString())});
        BytesResult result{reply->readAll(), {}};
        if (m_limits.maxBytes > 0 && result.bytes.size() > m_limits.maxBytes) result = {{}, tooLargeError()};
        complete(std::move(result));
    }

    // m_done is moved out before deleteLater, so done runs at most once. The object stays alive
    // until control returns to the event loop.
    void complete(BytesResult result) {
        auto done = std::move(m_done);
        deleteLater();
        if (done) done(std::move(result));
    }

    ReadLimits m_limits;
    std::function<void(BytesResult)> m_done;
    QNetworkReply* m_reply = nullptr;
    int m_redirects = 0;
    bool m_tooLarge = false;
};

}  // namespace

void setRequestAuthoriser(RequestAuthoriser authoriser) { network().authoriser = std::move(authoriser); }

// The previous manager is deleted only if it was created here, and a manager set from outside is
// never owned. Passing null lets networkManager create, and own, a fresh manager on next use.
void setPreviewNetworkAccessManager(QNetworkAccessManager* manager) {
    NetworkState& n = network();
    if (n.ownsManager && n.manager) n.manager->deleteLater();
    n.manager = manager;
    n.ownsManager = false;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid()) return false;
    const QString scheme = a.scheme().toLower();
    if (scheme.isEmpty() || scheme != b.scheme().toLower()) return false;
    if (a.host().isEmpty() || a.host().compare(b.host(), Qt::CaseInsensitive) != 0) return false;
    const int defaultPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    return a.port(defaultPort) == b.port(defaultPort);
}

RequestAuthoriser bearerForOrigin(const QUrl& origin, std::function<QString()> token) {
    // token() is called for every request, so each hop gets the current value; an empty token adds
    // no header.
    return [origin, token = std::move(token)](QNetworkRequest& request) {
        if (!token || !sameOrigin(request.url(), origin)) return;
        const QString value = token();
        if (!value.isEmpty()) request.setRawHeader("Authorization", "Bearer " + value.toUtf8());
    };
}

void readFileBytes(const PreviewFile& file, QObject* context, std::function<void(BytesResult)> done,
                   ReadLimits limits) {
    switch (file.sourceKind()) {
    // In-memory results are still posted with a queued call, so done never runs inside
    // readFileBytes itself.
    case PreviewSource::Kind::Bytes:
    case PreviewSource::Kind::Blob: {
        BytesResult result = readInMemory(file, limits);
        QMetaObject::invokeMethod(
            context, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
        return;
    }
    case PreviewSource::Kind::LocalFile:
        runInPool<BytesResult>(context, [path = file.localPath(), limits] { return readLocal(path, limits); },
                               std::move(done));
        return;
    case PreviewSource::Kind::Url: {
        const QUrl url(file.url());
        // An invalid or relative URL breaks out of the switch to the "Unsupported file source."
        // error.
        if (!url.isValid() || url.isRelative()) break;
        if (url.isLocalFile()) {
            runInPool<BytesResult>(context, [path = url.toLocalFile(), limits] { return readLocal(path, limits); },
                                   std::move(done));
            return;
        }
        // The fetch owns itself: it is freed by complete or by its parent context.
        new Fetch(context, url, limits, std::move(done));
        return;
    }
    }
    QMetaObject::invokeMethod(context, [done = std::move(done)] { done({{}, unsupportedError()}); },
                              Qt::QueuedConnection);
}

void readFileText(const PreviewFile& file, QObject* context, std::function<void(TextResult)> done,
                  ReadLimits limits) {
    // A remote URL is fetched on the context's thread and decoded on the pool. Every other source
    // is read and decoded together on the pool by readFileTextNow, which handles file: URLs
    // without the network.
    if (file.sourceKind() == PreviewSource::Kind::Url && !QUrl(file.url()).isLocalFile()) {
        // Fetched on the GUI thread, decoded on the pool.
        QPointer<QObject> guard(context);
        readFileBytes(file, context, [guard, done = std::move(done)](BytesResult bytes) mutable {
            if (!guard) return;
            runInPool<TextResult>(guard, [bytes = std::move(bytes)]() mutable { return toText(std::move(bytes)); },
                                  std::move(done));
        }, limits);
        return;
    }
    runInPool<TextResult>(context, [file, limits] { return readFileTextNow(file, limits); }, std::move(done));
}

BytesResult readFileBytesNow(const PreviewFile& file, ReadLimits limits, bool allowNetwork) {
    switch (file.sourceKind()) {
    case PreviewSource::Kind::Bytes:
    case PreviewSource::Kind::Blob: return readInMemory(file, limits);
    case PreviewSource::Kind::LocalFile: return readLocal(file.localPath(), limits);
    case PreviewSource::Kind::Url: {
        const QUrl url(file.url());
        if (url.isLocalFile()) return readLocal(url.toLocalFile(), limits);
        // result starts as the unsupported error, so it is returned unchanged if the loop ends
        // without the callback having run. The local QObject serves as the context, and the fetch
        // completes on this thread.
        if (!allowNetwork || !url.isValid() || url.isRelative()) break;
        QEventLoop loop;
        QObject context;
        BytesResult result{{}, unsupportedError()};
        readFileBytes(file, &context, [&](BytesResult r) { result = std::move(r); loop.quit(); }, limits);
        loop.exec();
        return result;
    }
    }
    return {{}, unsupportedError()};
}

TextResult readFileTextNow(const PreviewFile& file, ReadLimits limits, bool allowNetwork) {
    return toText(readFileBytesNow(file, limits, allowNetwork));
}

QString previewTempFolder() {
    // Computed once per process by a static initialiser. On Unix, if the shared folder exists but
    // belongs to another user, a per-uid folder name is used instead. The folder is then
    // restricted to its owner.
    static const QString folder = [] {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        QString path = base + QStringLiteral("/lmv-preview");
#if defined(Q_OS_UNIX)
        QFileInfo info(path);
        if (info.exists() && info.ownerId() != uint(::getuid()))
            path = base + QStringLiteral("/lmv-preview-%1").arg(::getuid());
#endif
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }();
    return folder;
}

ObjectUrl fileObjectUrl(const PreviewFile& file) {
    ObjectUrl result;
    switch (file.sourceKind()) {
    // A URL source is returned as it is, with no temporary file behind it, so nothing is released
    // later.
    case PreviewSource::Kind::Url:
        result.m_url = QUrl(file.url());
        if (!result.m_url.isValid()) result.m_error = QStringLiteral("File source cannot be converted to an object URL.");
        return result;
    case PreviewSource::Kind::LocalFile:
        result.m_url = QUrl::fromLocalFile(QFileInfo(file.localPath()).absoluteFilePath());
        return result;
    case PreviewSource::Kind::Blob:
    case PreviewSource::Kind::Bytes: {
        const QString suffix = file.extension().isEmpty() ? QString() : u'.' + file.extension();
        // The temporary file keeps the source's extension. It is held by a shared_ptr, so every
        // copy of the ObjectUrl shares it, and QTemporaryFile removes the file when the last copy
        // is destroyed.
        auto temp = std::make_shared<QTemporaryFile>(previewTempFolder() + QStringLiteral("/blob-XXXXXX") + suffix);
        // A short write or a failed flush counts as failure. The temporary file is then dropped,
        // removing it, and no URL is set.
        if (!temp->open() || temp->write(file.data()) != file.data().size() || !temp->flush()) {
            result.m_error = QStringLiteral("File source cannot be converted to an object URL.");
            return result;
        }
        // Closing flushes the data for other readers, while the file stays on disk until the
        // QTemporaryFile is destroyed.
        temp->close();
        result.m_url = QUrl::fromLocalFile(temp->fileName());
        result.m_temp = std::move(temp);
        return result;
    }
    }
    result.m_error = QStringLiteral("File source cannot be converted to an object URL.");
    return result;
}

}  // namespace lumova::preview

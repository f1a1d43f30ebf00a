/*
 * Decides which image addresses may load, turns allowed ones into decoded QImages, and keeps
 * recent results in an LRU cache bounded in bytes. load answers from the cache at once, or queues
 * the caller in m_pending so that concurrent requests for one address share a single fetch and
 * decode. http(s) bytes come from the injected fetchForDisplay service, while data: addresses are
 * decoded from their Base64 text on the global thread pool. finish hands the result to every
 * waiter whose context is still alive and caches it. download is separate: it saves raw bytes or
 * Base64 text through the save services without decoding.
 */
#include "MarkdownImages.h"

#include "ImageDecoding.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>
#include <QUrl>

namespace lumova {

namespace {

// "data:{mime};base64,{data}" split into its MIME text (parameters kept) and its Base64 text.
struct DataAddress {
    QString mime;
    QStringView base64;
    bool valid = false;
};

// The header is the text between "data:" and the first comma, and it must end in ";base64" in any
// case. valid also needs the type before any ';' to start with "image/". Example:
// "data:image/png;base64,…" gives mime "image/png". base64 is a view into address, usable only
// while that string lives.
DataAddress parseData(const QString& address) {
    DataAddress d;
    if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return d;
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0) return d;
    const QStringView header = QStringView(address).mid(5, comma - 5);
    static const QLatin1String marker(";base64");
    if (!header.endsWith(marker, Qt::CaseInsensitive)) return d;
    d.mime = header.chopped(marker.size()).toString().trimmed();
    d.base64 = QStringView(address).mid(comma + 1);
    d.valid = d.mime.section(u';', 0, 0).trimmed().startsWith(QLatin1String("image/"), Qt::CaseInsensitive);
    return d;
}

// Any character that is not valid Base64 aborts decoding, and the empty array returned then counts
// as a failed image downstream.
QByteArray decodeBase64(QStringView base64) {
    auto result = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

}  // namespace

MarkdownImages::MarkdownImages(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    registerInstance(this);
}

MarkdownImages::~MarkdownImages() { unregisterInstance(this); }

MarkdownImages::Source MarkdownImages::sourceKind(const QString& address) {
    const QString a = address.trimmed();
    if (a.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // The size estimate ignores padding. Example: 13,981,016 characters count as 3,495,254 × 3
        // = 10,485,762 bytes, just over kMaxDataBytes, and are refused.
        const DataAddress d = parseData(a);
        if (!d.valid) return Source::Refused;
        // Base64 carries 3 bytes in 4 characters.
        return d.base64.size() / 4 * 3 <= kMaxDataBytes ? Source::Data : Source::Refused;
    }
    const QUrl url(a, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return Source::Refused;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? Source::Http : Source::Refused;
}

QString MarkdownImages::imageFileName(const QString& alt) {
    QString out;
    out.reserve(alt.size());
    for (QChar c : alt) {
        switch (c.unicode()) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        case '\n': case '\r': case '\t':
            continue;
        default: out += c;
        }
    }
    out = out.trimmed();
    // When the 40th character is a high surrogate the cut falls one earlier, so a surrogate pair
    // is never split.
    if (out.size() > 40) out.truncate(out.at(39).isHighSurrogate() ? 39 : 40);
    return out.isEmpty() ? QStringLiteral("图片") : out;
}

QString MarkdownImages::extensionFromMime(const QString& mime) {
    const QString type = mime.section(u';', 0, 0);
    const qsizetype slash = type.indexOf(u'/');
    if (slash < 0) return QStringLiteral("png");
    const QString ext = type.mid(slash + 1).section(u'+', 0, 0);
    // Example: "image/png; q=1" → "png". A subtype longer than five characters, or an empty one as
    // in "image/", falls back to "png".
    return ext.size() >= 1 && ext.size() <= 5 ? ext : QStringLiteral("png");
}

QImage MarkdownImages::decode(const QByteArray& bytes) {
    const QImage image = decodeImage(bytes, kMaxSourcePixels, QSize(kMaxDecodedSide, kMaxDecodedSide));
    if (image.isNull()) return {};
    // Images with an alpha channel keep it, premultiplied; all others become RGB32, so every
    // cached image is in one of two 32-bit formats.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QImage MarkdownImages::cached(const QString& address) const { return m_cache.value(address); }

void MarkdownImages::load(const QString& address, QObject* context, ImageDone done) {
    const Source kind = sourceKind(address);
    if (kind == Source::Refused) {
        done({});
        return;
    }
    // A hit moves the address to the back of m_lru, marking it most recently used, and answers
    // synchronously.
    if (const auto it = m_cache.constFind(address); it != m_cache.constEnd()) {
        m_lru.removeOne(address);
        m_lru.append(address);
        done(*it);
        return;
    }
    // The first waiter for an address starts the work; later callers only join the list and are
    // answered together by finish.
    auto& waiters = m_pending[address];
    waiters.append({context, std::move(done)});
    if (waiters.size() > 1) return;  // already on its way
    if (kind == Source::Data) {
        // An empty byte array tells the worker to take the bytes from the address's own Base64
        // text.
        decodeLater(address, {});
        return;
    }
    fetch(address);
}

void MarkdownImages::fetch(const QString& address) {
    if (!m_services.fetchForDisplay) {
        // With no fetcher every waiter gets a null image.
        finish(address, {});
        return;
    }
    m_services.fetchForDisplay(QUrl(address.trimmed()), this, [this, address](Result<FetchedContent> r) {
        if (!r.ok()) return finish(address, {});
        decodeLater(address, std::move(r.value().bytes));
    });
}

void MarkdownImages::decodeLater(const QString& address, QByteArray bytes) {
    QPointer<MarkdownImages> self(this);
    // The worker holds only a QPointer, the address and the bytes. Its result is posted to the
    // application object's thread and dropped if this object was destroyed meanwhile.
    QThreadPool::globalInstance()->start([self, address, bytes = std::move(bytes)]() mutable {
        if (bytes.isEmpty()) bytes = decodeBase64(parseData(address).base64);  // a data: address
        const QImage image = bytes.isEmpty() ? QImage() : decode(bytes);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, address, image] {
            if (self) self->finish(address, image);
        }, Qt::QueuedConnection);
    });
}

void MarkdownImages::finish(const QString& address, const QImage& image) {
    // The list is taken out before callbacks run, so a callback that loads the same address starts
    // a new request. Waiters whose context was destroyed are skipped. Null results are not cached,
    // so a later load retries.
    const QList<Waiter> waiters = m_pending.take(address);
    if (!image.isNull()) insertCache(address, image);
    for (const Waiter& w : waiters)
        if (w.context) w.done(image);
}

// An image larger than half the budget (32 MiB) is never cached. Otherwise the least recently used
// entries are evicted until it fits. Example: with 60 MiB cached, a 10 MiB image evicts from the
// front of m_lru until at most 54 MiB remain.
void MarkdownImages::insertCache(const QString& address, const QImage& image) {
    const qint64 bytes = image.sizeInBytes();
    if (bytes > kCacheBytes / 2) return;
    while (m_cacheBytes + bytes > kCacheBytes && !m_lru.isEmpty()) {
        const QString oldest = m_lru.takeFirst();
        m_cacheBytes -= m_cache.take(oldest).sizeInBytes();
    }
    m_cache.insert(address, image);
    m_lru.append(address);
    m_cacheBytes += bytes;
}

void MarkdownImages::downloadFailed(const QString& reason) {
    qWarning().noquote() << "[Markdown] image download failed:" << reason;
    if (m_services.errorToast) m_services.errorToast(tr("图片下载失败"));
}

void MarkdownImages::download(const QString& address, const QString& alt) {
    const QString base = imageFileName(alt);
    // A data: address is saved from its Base64 text without decoding, named after its MIME type.
    // With no saveBase64 service nothing is saved and no toast appears.
    switch (sourceKind(address)) {
    case Source::Refused:
        return downloadFailed(QStringLiteral("refused address"));
    case Source::Data: {
        const DataAddress d = parseData(address.trimmed());
        if (m_services.saveBase64)
            m_services.saveBase64(d.base64.toString(), base + u'.' + extensionFromMime(d.mime), d.mime);
        return;
    }
    case Source::Http: break;
    }
    if (!m_services.fetchForDownload) return downloadFailed(QStringLiteral("no network"));
    m_services.fetchForDownload(QUrl(address.trimmed()), this, [this, base](Result<FetchedContent> r) {
        if (!r.ok()) {
            const ApiError& e = r.error();
            // A failure with an HTTP status is logged as "HTTP <status>"; one with status 0 logs
            // the error's message.
            return downloadFailed(e.status != 0 ? QStringLiteral("HTTP %1").arg(e.status) : e.message);
        }
        const QString mime = r.value().mimeType;
        if (m_services.saveBlob) m_services.saveBlob(r.value().bytes, base + u'.' + extensionFromMime(mime), mime);
    });
}

}  // namespace lumova

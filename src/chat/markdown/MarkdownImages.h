#pragma once

#include "chat/messages/FetchContent.h"
#include "core/QmlSingleton.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lumova {

// Images inside assistant Markdown: which addresses may load, fetching and decoding them off the
// GUI thread within size caps, a cache bounded in bytes (so a message scrolled out and back, or
// its zoomed preview, draws at once), and the download action.
//
// Allowed sources: absolute http(s) URLs with a host, and "data:image/…;base64,…" of at most
// kMaxDataBytes decoded. Everything else (file:, qrc:, relative paths, other data: types) is
// refused and the view shows the alt text. Service URLs get the bearer token through the
// `authorize` rule of the service client (exact origin); other hosts are fetched without it, and
// a redirect never leaves the origin that received the token.
class MarkdownImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(MarkdownImages)
public:
    enum class Source { Refused, Http, Data };

    static constexpr qint64 kMaxDataBytes = 10LL * 1024 * 1024;     // decoded data: addresses
    static constexpr qint64 kMaxFetchBytes = 20LL * 1024 * 1024;    // images fetched for display
    static constexpr qint64 kMaxDownloadBytes = 64LL * 1024 * 1024; // images fetched for saving
    static constexpr qint64 kMaxSourcePixels = 64LL * 1024 * 1024;  // width × height before scaling
    static constexpr int kMaxDecodedSide = 2048;                     // decoded images are scaled to fit
    static constexpr qint64 kCacheBytes = 64LL * 1024 * 1024;

    struct Services {
        // The application's fetcher (the bearer token only for the service's origin, redirects
        // kept there), capped at kMaxFetchBytes for display and kMaxDownloadBytes for saving.
        FetchContent fetchForDisplay;
        FetchContent fetchForDownload;
        std::function<void(const QByteArray& bytes, const QString& name, const QString& mime)> saveBlob;
        std::function<void(const QString& base64, const QString& name, const QString& mime)> saveBase64;
        std::function<void(const QString& text)> errorToast;
    };
    using ImageDone = std::function<void(const QImage& image)>;  // a null image on failure

    explicit MarkdownImages(Services services, QObject* parent = nullptr);
    ~MarkdownImages() override;

    static Source sourceKind(const QString& address);
    Q_INVOKABLE static bool isAllowedSource(const QString& address) { return sourceKind(address) != Source::Refused; }
    // The download's base name from the alt text: the characters \ / : * ? " < > | and line
    // breaks and tabs removed, trimmed, at most 40 characters, "图片" when nothing is left.
    Q_INVOKABLE static QString imageFileName(const QString& alt);
    // "image/svg+xml" → "svg": the subtype before any "+" (parameters dropped), when it has 1 to
    // 5 characters; else "png".
    Q_INVOKABLE static QString extensionFromMime(const QString& mime);
    // Decodes image bytes within the caps (scaled to fit kMaxDecodedSide); null when refused.
    static QImage decode(const QByteArray& bytes);

    // The decoded image of an allowed address, from the cache or loaded; `done` runs on the GUI
    // thread while `context` lives, at once on a cache hit.
    void load(const QString& address, QObject* context, ImageDone done);
    QImage cached(const QString& address) const;
    qint64 cacheBytes() const { return m_cacheBytes; }

    // Saves the image under imageFileName(alt) plus the extension of its type; failures show
    // "图片下载失败".
    Q_INVOKABLE void download(const QString& address, const QString& alt);

private:
    struct Waiter {
        QPointer<QObject> context;
        ImageDone done;
    };
    void fetch(const QString& address);
    void decodeLater(const QString& address, QByteArray bytes);
    void finish(const QString& address, const QImage& image);
    void insertCache(const QString& address, const QImage& image);
    void downloadFailed(const QString& reason);

    Services m_services;
    QHash<QString, QList<Waiter>> m_pending;
    QHash<QString, QImage> m_cache;
    QList<QString> m_lru;  // least recently used first
    qint64 m_cacheBytes = 0;
};

}  // namespace lumova

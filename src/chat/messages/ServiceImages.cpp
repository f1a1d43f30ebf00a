/*
 * Answers QML image requests asynchronously, handing the engine a Response at once. For ordinary
 * ids the fetch runs queued on the context object's thread; "poster/" ids go to the poster
 * callback instead. The bytes are decoded on the global thread pool, and the result is delivered
 * back on the application thread through Response::finish. A QPointer to the response travels
 * through every step, so a response the engine has already destroyed receives nothing.
 */
#include "ServiceImages.h"

#include "ImageDecoding.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace lumova {

namespace {

// One request's outcome: finish stores the image or the error text and emits finished, after which
// the engine reads textureFactory and errorString.
class Response : public QQuickImageResponse {
public:
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    void finish(QImage image, QString error) {
        m_image = std::move(image);
        m_error = std::move(error);
        emit finished();
    }

private:
    QImage m_image;
    QString m_error;
};

}  // namespace

ServiceImageProvider::ServiceImageProvider(FetchContent fetch, QObject* context)
    : m_fetch(std::move(fetch)), m_context(context) {}

QQuickImageResponse* ServiceImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    auto* response = new Response;
    // Image elements hand the id over partly decoded (non-ASCII characters as they are).
    const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()));
    QPointer<Response> target(response);
    // The token is everything after the seven characters of "poster/"; poster ids skip the URL
    // checks below.
    if (id.startsWith(QLatin1String("poster/"))) {
        QMetaObject::invokeMethod(m_context, [posters = m_posters, context = m_context, token = id.mid(7),
                                              requestedSize, target] {
            if (!posters) {
                // When setPosters was never called, every poster request fails with this text.
                if (target) target->finish({}, QStringLiteral("no posters"));
                return;
            }
            posters(token, context, [requestedSize, target](const QByteArray& jpeg) {
                if (jpeg.isEmpty()) {
                    if (target) target->finish({}, QStringLiteral("no poster"));
                    return;
                }
                QThreadPool::globalInstance()->start([jpeg, requestedSize, target] {
                    QImage image = decodeImage(jpeg, kMaxPixels, requestedSize);
                    QMetaObject::invokeMethod(qApp, [target, image = std::move(image)]() mutable {
                        // A null decode result, such as from unreadable bytes or an image over
                        // kMaxPixels, becomes the error "undecodable".
                        const QString error = image.isNull() ? QStringLiteral("undecodable") : QString();
                        if (target) target->finish(std::move(image), error);
                    });
                });
            });
        }, Qt::QueuedConnection);
        return response;
    }
    // Network work happens on the GUI thread; decoding on the pool.
    QMetaObject::invokeMethod(m_context, [fetch = m_fetch, context = m_context, url, requestedSize, target] {
        // Only schemes beginning with "http" pass; a missing fetch or an id that does not parse as
        // a valid URL ends the request with "invalid source".
        if (!fetch || !url.isValid() || !url.scheme().startsWith(QLatin1String("http"))) {
            if (target) target->finish({}, QStringLiteral("invalid source"));
            return;
        }
        fetch(url, context, [requestedSize, target](Result<FetchedContent> r) {
            if (!r.ok()) {
                // The fetch's own error message becomes the response's error string.
                if (target) target->finish({}, r.error().message);
                return;
            }
            // The bytes are copied into the pool task by the init-capture, so the Result does not
            // need to outlive this callback.
            QThreadPool::globalInstance()->start([bytes = r.value().bytes, requestedSize, target] {
                QImage image = decodeImage(bytes, kMaxPixels, requestedSize);
                QMetaObject::invokeMethod(qApp, [target, image = std::move(image)]() mutable {
                    const QString error = image.isNull() ? QStringLiteral("undecodable") : QString();
                    if (target) target->finish(std::move(image), error);
                });
            });
        });
    }, Qt::QueuedConnection);
    return response;
}

}  // namespace lumova

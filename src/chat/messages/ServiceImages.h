#pragma once

#include "chat/messages/MessageActions.h"

#include <QQuickAsyncImageProvider>

namespace lumova {

// Images of messages that live on the service: "image://lumova/{percent-encoded URL}". The bytes
// come through the application's fetch (the bearer token only for the service's origin), are
// decoded off the GUI thread with a pixel cap and scaled to the requested size. A failure leaves
// the image empty; nothing is reported.
class ServiceImageProvider : public QQuickAsyncImageProvider {
public:
    // Larger images are not decoded.
    static constexpr qint64 kMaxPixels = 40LL * 1000 * 1000;

    // `fetch` is called on the thread of `context` (the GUI thread), which must outlive the engine.
    ServiceImageProvider(FetchContent fetch, QObject* context);

    // Video posters: ids "poster/{token}" are answered by `posters` (JPEG bytes, empty for none),
    // called on the thread of `context`.
    using Posters = std::function<void(const QString& token, QObject* context,
                                       std::function<void(const QByteArray& jpeg)> done)>;
    void setPosters(Posters posters) { m_posters = std::move(posters); }
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    FetchContent m_fetch;
    Posters m_posters;
    QObject* m_context;
};

}  // namespace lumova

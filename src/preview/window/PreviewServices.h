#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace lumova::preview {

// What the preview window needs from the rest of the application. The composition root fills it
// once; tests fill it with fakes. Every member may be empty: the window then does without.
struct PreviewServices {
    QNetworkAccessManager* network = nullptr;
    // Adds the bearer token when the request goes to the service's own origin; true when it did.
    std::function<bool(QNetworkRequest&)> authorize;
    // The service's base URL: a `sourceUrl` on its origin is opened through the default
    // application rather than the browser.
    QUrl serviceUrl;
    // kind: "info", "success" or "error".
    std::function<void(const QString& kind, const QString& text)> toast;
    // The save-as flow for a file's content.
    std::function<void(const QString& path, const QString& name, const QString& mimeType)> save;
    // The system share sheet: content (path may be empty) with an optional link and a title.
    std::function<void(const QString& path, const QString& name, const QString& mimeType,
                       const QString& url, const QString& title)> share;
    // Opens a file or web address with the system; false when nothing took it.
    std::function<bool(const QUrl& url)> openUrl;
    std::function<qint64()> nowMs;
    // Inside the desktop application (not a bare viewer): open-with-default is offered.
    bool desktopHost = true;
};

PreviewServices& previewServices();

}  // namespace lumova::preview

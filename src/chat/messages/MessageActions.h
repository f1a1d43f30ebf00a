#pragma once

#include "chat/conversations/ConversationStore.h"
#include "chat/messages/FetchContent.h"
#include "core/ApiError.h"
#include "core/QmlSingleton.h"

#include <QImage>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace lumova {

class Clock;
class ConfirmDialog;
class Toasts;

// What the conversation view does with a message, an image, a medium or a file: the context
// menu's actions (copy, delete, preview, download, share), the sources of user attachments and
// delivered files, and the one place files are opened for preview.
class MessageActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(MessageActions)

public:
    struct Services {
        ConversationStore* store = nullptr;
        ConfirmDialog* confirm = nullptr;
        Toasts* toasts = nullptr;
        Clock* clock = nullptr;
        QString baseUrl;  // the service's base URL
        FetchContent fetch;
        std::function<void(const QByteArray& bytes, const QString& name, const QString& mimeType)> saveBytes;
        std::function<void(const QString& base64, const QString& name, const QString& mimeType)> saveBase64;
        // Base64 content (may be empty), its name and type, a web link (may be empty) and a title.
        std::function<void(const QString& base64, const QString& name, const QString& mimeType,
                           const QString& url, const QString& title)> share;
        std::function<bool(const QImage& image)> copyImage;
        std::function<void(const QString& text)> copyText;
        // Opens the preview window with its properties (filename, mimeType, data, sourceUrl,
        // fallbackUrls, fileSize, localFile, imageGroup).
        std::function<void(const QVariantMap& properties)> openPreview;
        // Opens the media player: {filename, mimeType, src}.
        std::function<void(const QVariantMap& properties)> openMedia;
        // A local file the views are about to show (the views may show no other local file).
        std::function<void(const QString& path)> exposeLocalFile;
    };

    MessageActions(Services services, QObject* parent = nullptr);
    ~MessageActions() override;

    // ---- the context menu
    // "复制" on message text: the selection, else the message's copy text.
    Q_INVOKABLE void copyMessage(const QString& messageId, const QString& selection);
    // Asks first ("删除消息"); on yes the message goes, whatever the service answers.
    Q_INVOKABLE void deleteMessage(const QString& messageId);
    // The image itself onto the clipboard; when that fails, its data text.
    Q_INVOKABLE void copyImage(const QString& source);
    // `item`: {name, mime, data, url}. A URL (or `data` that is one) is fetched and saved; inline
    // Base64 is saved as it is.
    Q_INVOKABLE void download(const QVariantMap& item);
    Q_INVOKABLE void share(const QVariantMap& item);
    // `item` may also carry fileSize, localFile, fallbackUrls, and for pictures imageSource (what
    // the tile shows) and images (the message's pictures, [{src, name}]) for the gallery.
    // Audio and video open the media player; everything else the preview window.
    Q_INVOKABLE void preview(const QVariantMap& item);
    // The media player for `item` from a local copy: service files need the session's token, which
    // the player cannot send, so they are fetched into a private temporary file first (inline data
    // is written there); a local file plays where it is. A failed fetch is a toast.
    Q_INVOKABLE void playMedia(const QVariantMap& item);
    // The gallery of a message's pictures ({items: [{src, name}], index}) when `clicked` is one of
    // `images`; an empty record otherwise. A picture without a name is "图片 {position}".
    Q_INVOKABLE static QVariantMap collectMessageImages(const QVariantList& images, const QString& clicked);

    // ---- sources for the views
    // One user attachment: {kind, name, mimeType, source, inline, imageSource, fallbackUrls,
    // localFile, size}.
    Q_INVOKABLE QVariantMap attachmentView(const QVariantMap& attachment, const QString& conversationId) const;
    // One delivered file: {kind, name, mimeType, data, url, remote, imageSource, size, sizeText,
    // poster, timestamp, archive}.
    Q_INVOKABLE QVariantMap fileView(const QVariantMap& file) const;
    // What an Image element loads for content: a data URL for inline Base64, the authorised image
    // provider for URLs, "" for nothing.
    Q_INVOKABLE QString imageSource(const QString& value, const QString& mimeType) const;
    // The menu item of a file for download/share/preview.
    Q_INVOKABLE QVariantMap menuItem(const QString& name, const QString& mimeType, const QString& data,
                                     const QString& url) const;

    // Fetches through the application's fetch; fails at once without one.
    void fetchContent(const QUrl& url, QObject* context, std::function<void(Result<FetchedContent>)> done);
    // A service path ("/api/…") or URL made absolute.
    QUrl resolve(const QString& value) const;
    // The provider id of Image sources fetched through `fetch`.
    static constexpr auto kImageProvider = "lumova";

private:
    // The item's bytes: decoded inline data, or the fetched URL.
    void content(const QVariantMap& item, std::function<void(Result<FetchedContent>)> done);
    QString nowImageName(const QString& mimeType) const;
    void toastError(const QString& text) const;

    Services m_s;
};

}  // namespace lumova

#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

namespace lumova::preview {

// The one way any view asks for a file to be shown: the main window hosts the preview window and
// the media player window and opens them on these signals. One instance per process.
class PreviewRequests : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static PreviewRequests* instance();
    static PreviewRequests* create(QQmlEngine*, QJSEngine*);

    // Properties of the preview window: filename, mimeType, fileSize, previewBlob/localFile
    // (local path or file URL), data, sourceUrl, fallbackUrls, imageGroup {items:[{src,name}], index}.
    Q_INVOKABLE void openPreview(const QVariantMap& properties);
    // Properties of the media player window: filename, mimeType, src (a playable address).
    Q_INVOKABLE void openMedia(const QVariantMap& properties);

signals:
    void previewRequested(const QVariantMap& properties);
    void mediaRequested(const QVariantMap& properties);

private:
    explicit PreviewRequests(QObject* parent = nullptr);
};

}  // namespace lumova::preview

#pragma once

#include "PreviewContent.h"
#include "PreviewRules.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>

namespace lumova::preview {

// The logic of one preview window: its properties, the state that resets with each file, the
// body it shows, content resolution and the header's actions. The QML window draws it.
class PreviewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)
    Q_PROPERTY(QString mimeType READ mimeType WRITE setMimeType NOTIFY inputsChanged)
    Q_PROPERTY(QString previewBlob READ previewBlob WRITE setPreviewBlob NOTIFY inputsChanged)
    Q_PROPERTY(double fileSize READ fileSize WRITE setFileSize NOTIFY inputsChanged)
    Q_PROPERTY(QString localFile READ localFile WRITE setLocalFile NOTIFY inputsChanged)
    Q_PROPERTY(QString data READ data WRITE setData NOTIFY inputsChanged)
    Q_PROPERTY(QString sourceUrl READ sourceUrl WRITE setSourceUrl NOTIFY inputsChanged)
    Q_PROPERTY(QStringList fallbackUrls READ fallbackUrls WRITE setFallbackUrls NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap imageGroup READ imageGroup WRITE setImageGroup NOTIFY inputsChanged)
    // "rendered" or "source" (HTML only).
    Q_PROPERTY(QString htmlMode READ htmlMode WRITE setHtmlMode NOTIFY stateChanged)

    Q_PROPERTY(QString body READ body NOTIFY stateChanged)
    Q_PROPERTY(bool isImage READ isImage NOTIFY inputsChanged)
    Q_PROPERTY(bool isHtml READ isHtml NOTIFY inputsChanged)
    Q_PROPERTY(bool isZip READ isZip NOTIFY inputsChanged)
    Q_PROPERTY(bool isLarge READ isLarge NOTIFY inputsChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY inputsChanged)
    Q_PROPERTY(QString iconKind READ iconKind NOTIFY inputsChanged)
    Q_PROPERTY(bool forced READ forced NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY stateChanged)
    // The file the engine shows: previewBlob, else what the window loaded.
    Q_PROPERTY(QString contentPath READ contentPath NOTIFY stateChanged)
    Q_PROPERTY(QString archivePath READ archivePath NOTIFY stateChanged)
    Q_PROPERTY(QString archiveError READ archiveError NOTIFY stateChanged)
    // "", "download" or "open".
    Q_PROPERTY(QString busyAction READ busyAction NOTIFY stateChanged)
    Q_PROPERTY(QString htmlText READ htmlText NOTIFY stateChanged)
    Q_PROPERTY(bool htmlTruncated READ htmlTruncated NOTIFY stateChanged)
    Q_PROPERTY(bool desktopHost READ desktopHost CONSTANT)
    Q_PROPERTY(bool showOpenButton READ showOpenButton NOTIFY inputsChanged)

public:
    explicit PreviewController(QObject* parent = nullptr);
    ~PreviewController() override;

    QString filename() const { return m_sources.filename; }
    void setFilename(const QString& value);
    QString mimeType() const { return m_sources.mimeType; }
    void setMimeType(const QString& value);
    QString previewBlob() const { return m_sources.previewBlob; }
    void setPreviewBlob(const QString& value);
    double fileSize() const { return double(m_sources.fileSize); }
    void setFileSize(double value);
    QString localFile() const { return m_sources.localFile; }
    void setLocalFile(const QString& value);
    QString data() const { return m_sources.data; }
    void setData(const QString& value);
    QString sourceUrl() const { return m_sources.sourceUrl; }
    void setSourceUrl(const QString& value);
    QStringList fallbackUrls() const { return m_sources.fallbackUrls; }
    void setFallbackUrls(const QStringList& value);
    QVariantMap imageGroup() const { return m_imageGroup; }
    void setImageGroup(const QVariantMap& value);
    QString htmlMode() const { return m_htmlMode; }
    void setHtmlMode(const QString& mode);

    PreviewRoute route() const { return PreviewRoute::of(m_sources.filename, m_sources.mimeType); }
    PreviewBody bodyKind() const;
    QString body() const { return previewBodyName(bodyKind()); }
    bool isImage() const { return route().image; }
    bool isHtml() const { return route().html; }
    bool isZip() const { return route().zip; }
    bool isLarge() const { return isLargeForPreview(m_sources.filename, m_sources.fileSize); }
    QString sizeText() const { return formatPreviewSize(m_sources.fileSize); }
    QString iconKind() const { return previewIconKind(m_sources.filename); }
    bool forced() const { return m_forced; }
    bool loading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    QString contentPath() const;
    QString archivePath() const { return m_archivePath; }
    QString archiveError() const { return m_archiveError; }
    QString busyAction() const { return m_busy; }
    QString htmlText() const { return m_htmlText; }
    bool htmlTruncated() const { return m_htmlTruncated; }
    bool desktopHost() const;
    bool showOpenButton() const { return isHtml() || !m_sources.sourceUrl.isEmpty(); }

    // "仍要在线预览".
    Q_INVOKABLE void previewAnyway();
    // The window's own download (a caller's onDownload replaces it): resolve, then save-as.
    Q_INVOKABLE void download();
    // Resolve, copy into the private folder, open with the default application; programs and
    // scripts are never opened: their folder is shown instead.
    Q_INVOKABLE void openWithDefaultApp();
    // The header's open button.
    Q_INVOKABLE void openFromHeader();
    Q_INVOKABLE void share();
    // Gallery: one picture by its source (data:, file:, image://lumova/…, http…).
    Q_INVOKABLE void shareImage(const QString& src, const QString& name);
    Q_INVOKABLE void downloadImage(const QString& src, const QString& name);
    // A message of a component shown in the window (the archive browsers).
    Q_INVOKABLE void showToast(const QString& text) const { toast(QStringLiteral("info"), text); }
    // An archive entry's size for the nested window.
    Q_INVOKABLE static double localFileSize(const QString& path);

    // Where a gallery picture's content comes from.
    static PreviewSources imageSources(const QString& src, const QString& name);

signals:
    void filenameChanged();
    void inputsChanged();
    void stateChanged();

private:
    void changed();
    void reset();
    void ensureContent();
    void ensureHtml();
    void resolveThen(const PreviewSources& sources, std::function<void(Result<ResolvedContent>)> done);
    void openResolved(const ResolvedContent& content);
    void toast(const QString& kind, const QString& text) const;

    PreviewSources m_sources;
    QVariantMap m_imageGroup;
    QString m_htmlMode = QStringLiteral("rendered");
    quint64 m_generation = 0;

    bool m_forced = false;
    bool m_loading = false;
    QString m_loadError;
    std::shared_ptr<PreviewTempFile> m_loaded;
    QString m_loadedPath;
    QString m_archivePath;
    QString m_archiveError;
    bool m_archiveTried = false;
    QString m_busy;
    QString m_htmlText;
    bool m_htmlTruncated = false;
    bool m_htmlRendering = false;
    std::shared_ptr<std::atomic_bool> m_htmlCancel;
    QList<QPointer<ContentResolver>> m_resolvers;
    // Content resolved for actions is kept until the file changes.
    QList<std::shared_ptr<PreviewTempFile>> m_kept;
};

}  // namespace lumova::preview

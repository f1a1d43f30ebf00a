#pragma once

#include "ImageDecoder.h"
#include "ImageHeaderInfo.h"
#include "ImagePicture.h"
#include "ImageViewState.h"

#include "preview/engine/Renderer.h"

#include <QPointer>
#include <QVariantList>

namespace lumova::preview {

// Height of the inline control row (shown when the engine has no toolbar).
inline constexpr int kImageControlRowHeight = 44;
// Files above this size are not read for preview.
inline constexpr qint64 kMaxImageFileBytes = qint64(256) * 1024 * 1024;

// Which decoder the file's name and type ask for (TIFF, HEIC/HEIF, SVG).
DecodeHints decodeHintsFor(const PreviewFile& file);
// The decode limits for a stage of `stage` pixels (device-independent) at `devicePixelRatio`,
// for the engine's fit mode.
DecodeLimits decodeLimitsFor(QSize stage, qreal devicePixelRatio, Fit fit);

// What the worker hands to the GUI thread: the header facts and the decoded picture.
struct PreparedImage {
    ImageHeaderInfo header;
    DecodedImage decoded;
};
// Inspects and decodes (any thread).
PreparedImage prepareImage(const QByteArray& bytes, const PreviewFile& file, const DecodeLimits& limits,
                           const std::function<bool()>& cancelled = {});

// A shown picture: the viewer block with its stage, the optional inline controls, the information
// panel and, once the picture failed, the failure card. Exposed to its QML item as `preview`.
class ImageInstance : public RenderInstance, public Printable {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QString fit READ fit CONSTANT)
    Q_PROPERTY(bool hasToolbar READ hasToolbar CONSTANT)
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)
    Q_PROPERTY(bool infoVisible READ isInfoVisible NOTIFY infoVisibleChanged)
    Q_PROPERTY(QVariantList infoItems READ infoItems CONSTANT)
    Q_PROPERTY(lumova::preview::ImagePicture* picture READ picture CONSTANT)
    Q_PROPERTY(lumova::preview::ImageViewState* view READ view CONSTANT)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
public:
    ImageInstance(const RenderRequest& request, PreparedImage prepared);
    ~ImageInstance() override;

    QString fileName() const { return m_fileName; }
    QString fit() const { return m_fit; }
    bool hasToolbar() const { return m_hasToolbar; }
    bool isAvailable() const { return m_view->isAvailable(); }
    // The panel shows once asked for, and always after a failure.
    bool isInfoVisible() const { return m_infoVisible || !isAvailable(); }
    QVariantList infoItems() const;
    ImagePicture* picture() const { return m_picture; }
    ImageViewState* view() const { return m_view; }
    bool isDark() const { return m_dark; }
    const ImageHeaderInfo& header() const { return m_header; }
    // Why the picture failed ("" while it shows).
    QString failure() const { return m_failure; }

    Q_INVOKABLE void toggleInfo();
    Q_INVOKABLE void requestDownload() { emit downloadRequested(); }
    // The picture cannot be shown: panel and failure card, no more commands, zoom cleared.
    Q_INVOKABLE void markFailed(const QString& reason);

    // RenderInstance
    void resize(QSize size) override;
    bool command(QStringView name) override;
    bool canCommand(QStringView name) const override;
    Printable* printable() override { return isAvailable() ? this : nullptr; }
    // Printable: the picture as one page.
    int printPageCount() const override;
    QSizeF printPageSize(int page) const override;
    void paintPrintPage(int page, QPainter& painter, const QRectF& target) const override;

signals:
    void availableChanged();
    void infoVisibleChanged();

private:
    void reportZoom();

    ImageHeaderInfo m_header;
    QString m_fileName;
    QString m_fit;
    QString m_failure;
    bool m_hasToolbar = false;
    bool m_infoVisible = false;
    bool m_dark = false;
    bool m_zoomReported = false;
    ImageViewState* m_view = nullptr;
    ImagePicture* m_picture = nullptr;
};

// The "image" renderer.
class ImageRenderer : public PreviewRenderer {
public:
    QString name() const override { return QStringLiteral("image"); }
    int priority() const override { return RendererPriority::Image; }
    Capabilities capabilities() const override { return Capability::Zoom | Capability::Rotate | Capability::Print; }
    bool matches(const PreviewFile& file) const override;
    void render(const RenderRequest& request) override;
    QJsonObject describe(const PreviewFile& file) const override;
};

}  // namespace lumova::preview

/*
 * Shows pictures: reads a file's bytes, inspects and decodes them on the thread pool, and builds
 * an ImageInstance on the GUI thread that hands header facts, the picture and the view state to
 * the QML viewer. render chains three steps, an asynchronous read, a worker running prepareImage
 * and a queued construction, and each step returns early once the request is no longer current.
 * decodeHintsFor and decodeLimitsFor turn the file's name, type and stage size into decoder input.
 * ImageInstance forwards toolbar commands to ImageViewState, reports its zoom, prints the current
 * frame as one page, and after markFailed disables every command.
 */
#include "ImageRenderer.h"

#include "preview/engine/FileSource.h"
#include "preview/engine/FormatRules.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPainter>
#include <QQuickWindow>
#include <QThreadPool>
#include <cmath>

namespace lumova::preview {

namespace {

const QUrl kViewerQml(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Image/qml/ImagePreview.qml"));

}  // namespace

DecodeHints decodeHintsFor(const PreviewFile& file) {
    // MIME types are compared after lower-casing; the extension is compared as given.
    static const QStringList heifTypes = {QStringLiteral("image/heic"), QStringLiteral("image/heif"),
                                          QStringLiteral("image/heic-sequence"), QStringLiteral("image/heif-sequence")};
    const QString& ext = file.extension();
    const QString mime = file.mimeType().toLower();
    DecodeHints hints;
    // Several hints can hold at once; describe checks TIFF first, then HEIF, then SVG.
    hints.tiff = ext == u"tif" || ext == u"tiff" || mime == u"image/tiff";
    hints.heif = ext == u"heic" || ext == u"heif" || heifTypes.contains(mime);
    hints.svg = ext == u"svg" || mime == u"image/svg+xml";
    return hints;
}

DecodeLimits decodeLimitsFor(QSize stage, qreal devicePixelRatio, Fit fit) {
    DecodeLimits limits;
    // A non-finite or non-positive ratio counts as 1 and anything above 4 as 4; a stage of 800 x
    // 600 at 1.5 gives a target of 1200 x 900.
    const qreal dpr = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? std::min<qreal>(devicePixelRatio, 4) : 1;
    // Actual size ignores the stage and the pixel ratio.
    if (fit == Fit::Actual) {
        limits.target = QSize(8192, 8192);   // the natural size, within what a texture holds
    } else if (!stage.isEmpty()) {
        limits.target = QSize(int(std::ceil(stage.width() * dpr)), int(std::ceil(stage.height() * dpr)));
        limits.cover = fit == Fit::Cover;
    }
    return limits;
}

PreparedImage prepareImage(const QByteArray& bytes, const PreviewFile& file, const DecodeLimits& limits,
                           const std::function<bool()>& cancelled) {
    PreparedImage prepared;
    // The header is inspected first because decodeImage takes it as input.
    prepared.header = inspectImageHeader(bytes, fallbackFormatLabel(file));
    prepared.decoded = decodeImage(bytes, prepared.header, decodeHintsFor(file), limits, cancelled);
    return prepared;
}

// --- ImageInstance -------------------------------------------------------------------------------

ImageInstance::ImageInstance(const RenderRequest& request, PreparedImage prepared)
    : RenderInstance(Capability::Zoom | Capability::Rotate | Capability::Print),
      m_header(std::move(prepared.header)), m_fileName(request.file().name()), m_fit(fitText(request.settings().fit)),
      m_hasToolbar(request.settings().hasToolbar), m_dark(request.settings().dark) {
    // Created before the picture so markFailed can query availability.
    m_view = new ImageViewState(this);
    m_view->setInitialZoom(request.settings().zoom);
    connect(m_view, &ImageViewState::zoomChanged, this, &ImageInstance::reportZoom);
    if (prepared.decoded.ok()) {
        if (!prepared.decoded.warning.isEmpty())
            qInfo().noquote() << "[Preview]" << m_fileName << "shown by" << prepared.decoded.decoder << "after"
                              << prepared.decoded.warning;
        m_picture = new ImagePicture(std::move(prepared.decoded), this);
    } else {
        // markFailed returns early unless the view is available, and the QML item created below
        // sees the failed state from the start.
        markFailed(prepared.decoded.error);
    }
    const QVariantMap properties{{QStringLiteral("preview"), QVariant::fromValue<QObject*>(this)},
                                 {QStringLiteral("colors"), QVariant::fromValue(request.settings().palette)}};
    // Without an item the instance has no view of its own.
    if (QQuickItem* item = request.createItem(kViewerQml, properties)) setItem(item);
}

ImageInstance::~ImageInstance() = default;

QVariantList ImageInstance::infoItems() const {
    // One {label, value} map per present header field, in the panel's order.
    QVariantList list;
    for (const ImageHeaderInfo::Item& item : m_header.items())
        list.append(QVariantMap{{QStringLiteral("label"), item.label}, {QStringLiteral("value"), item.value}});
    return list;
}

void ImageInstance::toggleInfo() {
    m_infoVisible = !m_infoVisible;
    emit infoVisibleChanged();
}

void ImageInstance::markFailed(const QString& reason) {
    // Only the first failure is recorded and logged; later calls change nothing.
    if (!m_failure.isEmpty() || !m_view->isAvailable()) return;
    m_failure = reason.isEmpty() ? QStringLiteral("the picture cannot be shown") : reason;
    qWarning().noquote() << "[Preview] image preview failed:" << m_fileName << '-' << m_failure;
    m_view->setAvailable(false);
    setCapabilities(Capability::None);   // the toolbar asks again which commands remain
    emit zoomChanged(qQNaN());            // and clears its zoom
    emit availableChanged();
    emit infoVisibleChanged();
}

void ImageInstance::reportZoom() {
    if (isAvailable()) emit zoomChanged(m_view->zoom());
}

void ImageInstance::resize(QSize size) {
    // The layout is left to the QML item.
    Q_UNUSED(size);
    // The first resize comes right after the engine adopted the instance: report the start zoom.
    if (!m_zoomReported) {
        m_zoomReported = true;
        // NaN tells the toolbar there is no zoom to show.
        if (isAvailable()) reportZoom();
        else emit zoomChanged(qQNaN());
    }
}

bool ImageInstance::command(QStringView name) { return m_view->command(name.toString()); }

bool ImageInstance::canCommand(QStringView name) const { return m_view->canCommand(name.toString()); }

// Printing offers one page only while the picture shows.
int ImageInstance::printPageCount() const { return isAvailable() && m_picture ? 1 : 0; }

QSizeF ImageInstance::printPageSize(int) const {
    // The page takes the picture's natural pixel size.
    return m_picture ? QSizeF(m_picture->naturalSize()) : QSizeF();
}

void ImageInstance::paintPrintPage(int, QPainter& painter, const QRectF& target) const {
    // For an animation this prints whichever frame is on screen.
    if (m_picture) painter.drawImage(target, m_picture->currentImage());
}

// --- ImageRenderer -------------------------------------------------------------------------------

bool ImageRenderer::matches(const PreviewFile& file) const { return matchesImage(file); }

void ImageRenderer::render(const RenderRequest& request) {
    QSize stage = request.size();
    // Without an engine toolbar the inline control row takes 44 px from the stage height, never
    // below 0.
    if (!request.settings().hasToolbar) stage.setHeight(std::max(0, stage.height() - kImageControlRowHeight));
    qreal dpr = 1;
    // The pixel ratio comes from the viewport's window, else 1.
    if (request.viewport() && request.viewport()->window()) dpr = request.viewport()->window()->effectiveDevicePixelRatio();
    const DecodeLimits limits = decodeLimitsFor(stage, dpr, request.settings().fit);

    auto* context = new QObject;
    // Files above kMaxImageFileBytes are not read; the context object is released through
    // deleteLater when the callback runs.
    readFileBytes(
        request.file(), context,
        [request, context, limits](BytesResult result) {
            context->deleteLater();
            // A newer request has replaced this one, so its bytes are dropped.
            if (!request.isCurrent()) return;
            if (!result.ok()) qWarning().noquote() << "[Preview] image bytes unavailable:" << result.error;
            // A failed read goes on with empty bytes, so an instance is still built, whose header
            // carries the fallback label and the unreadable-header note.
            QByteArray bytes = result.ok() ? std::move(result.bytes) : QByteArray();
            QThreadPool::globalInstance()->start([request, limits, bytes = std::move(bytes)] {
                if (!request.isCurrent()) return;
                // Held in a shared pointer so the GUI-thread call can move it out once.
                auto prepared = std::make_shared<PreparedImage>(
                    prepareImage(bytes, request.file(), limits, request.cancelled()));
                QMetaObject::invokeMethod(
                    qApp, [request, prepared] {
                        if (!request.isCurrent()) return;
                        // Built on the GUI thread because the instance creates QObjects and a QML
                        // item.
                        request.finish(std::make_unique<ImageInstance>(request, std::move(*prepared)));
                    },
                    Qt::QueuedConnection);
            });
        },
        ReadLimits{kMaxImageFileBytes});
}

QJsonObject ImageRenderer::describe(const PreviewFile& file) const {
    const DecodeHints hints = decodeHintsFor(file);
    // Only a label for tools; content-based decoding is reported when no hint holds.
    const QString decoder = hints.tiff ? QStringLiteral("libtiff")
                            : hints.heif ? QStringLiteral("libheif")
                            : hints.svg  ? QStringLiteral("qtsvg")
                                         : QStringLiteral("by content");
    return {{QStringLiteral("decoder"), decoder}};
}

}  // namespace lumova::preview

LUMOVA_PREVIEW_RENDERER(image, lumova::preview::RendererPriority::Image, lumova::preview::ImageRenderer)

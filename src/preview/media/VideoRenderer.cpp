/*
 * Decides from a file's extension and MIME type how it is played, and builds the VideoInstance its
 * QML item binds to as `preview`. A playable kind hands the file's address to the player. An
 * unplayable kind or an invalid address sends the instance straight to the fallback card. Failure
 * is one-way: playbackFailed makes the transform unavailable, drops the capabilities, clears the
 * zoom and starts an asynchronous container inspection whose rows fill the info panel. Zoom
 * reaches the toolbar through the transform's scaleChanged and, once, on the first resize.
 */
#include "VideoRenderer.h"

#include "preview/engine/FormatRules.h"

#include <QCoreApplication>
#include <QDebug>

namespace lumova::preview {

namespace {

const QUrl kVideoQml(QStringLiteral("qrc:/qt/qml/Lumova/Preview/Media/qml/VideoPreview.qml"));

}  // namespace

// The MIME type is lowercased but the extension is compared as given. The checks run in order, so
// a file with an m3u8 extension is Hls whatever its MIME type.
VideoKind videoKindOf(const PreviewFile& file) {
    const QString mime = file.mimeType().toLower();
    const QString& ext = file.extension();
    if (ext == u"m3u8" || mime == u"application/vnd.apple.mpegurl" || mime == u"application/x-mpegurl" ||
        mime == u"application/mpegurl")
        return VideoKind::Hls;
    if (ext == u"m2ts" || mime == u"video/mp2t") return VideoKind::TransportStream;
    if (mime == u"application/dash+xml") return VideoKind::Dash;
    if (ext == u"flv" || mime == u"video/x-flv") return VideoKind::Flv;
    return VideoKind::Plain;
}

bool isPlayableKind(VideoKind kind) { return kind == VideoKind::Plain || kind == VideoKind::Hls; }

QString videoFallbackTitle(const QString& label) {
    return QStringLiteral("当前浏览器不支持直接播放该视频格式 (%1)").arg(label);
}

QString videoFallbackLine() { return QStringLiteral("建议转换为 MP4 格式播放，或直接下载在本地播放。"); }

QString videoDownloadText() { return QStringLiteral("下载视频"); }

// --- VideoInstance -----------------------------------------------------------------------------

VideoInstance::VideoInstance(const RenderRequest& request, ObjectUrl address, VideoKind kind)
    : RenderInstance(Capability::Zoom | Capability::Rotate), m_file(request.file()), m_address(std::move(address)),
      m_label(mediaLabel(request.file().extension(), request.file().mimeType())),
      m_cover(request.settings().fit == Fit::Cover), m_dark(request.settings().dark) {
    m_transform = new VideoTransform(this);
    connect(m_transform, &VideoTransform::scaleChanged, this, &VideoInstance::reportZoom);
    // This runs before the QML item is created, so the item starts out already showing the card.
    // The kind is checked before the address, because unplayable kinds get a default ObjectUrl
    // from render.
    if (!isPlayableKind(kind)) playbackFailed(QStringLiteral("no player for %1").arg(m_label));
    else if (!m_address.isValid()) playbackFailed(m_address.error());
    const QVariantMap properties{{QStringLiteral("preview"), QVariant::fromValue<QObject*>(this)},
                                 {QStringLiteral("colors"), QVariant::fromValue(request.settings().palette)}};
    // When createItem returns null, the instance has no item.
    if (QQuickItem* item = request.createItem(kVideoQml, properties)) setItem(item);
}

VideoInstance::~VideoInstance() = default;

void VideoInstance::playbackFailed(const QString& reason) {
    // The transform becomes unavailable below, so later calls return here and the failure is
    // handled once.
    if (!isAvailable()) return;
    m_failure = reason.isEmpty() ? QStringLiteral("playback failed") : reason;
    qInfo().noquote() << "[Preview] video shown as a card:" << m_file.name() << '-' << m_failure;
    m_transform->setUnavailable();
    setCapabilities(Capability::None);   // the toolbar asks again which commands remain
    // NaN tells the toolbar there is no zoom to show.
    emit zoomChanged(qQNaN());            // and clears its zoom
    emit availableChanged();
    // The container is inspected only after a failure; while the player runs, the info panel is
    // hidden.
    inspect();
}

void VideoInstance::inspect() {
    // The callback fills the panel's rows and emits inspected, which tests and tools wait on.
    inspectMediaAsync(m_file, this, [this](MediaHeaderInfo info) {
        m_infoItems = mediaInfoRows(info);
        m_inspected = true;
        emit infoItemsChanged();
        emit inspected();
    });
}

void VideoInstance::reportZoom() {
    // After a failure, scale changes are not reported, so the NaN already sent stays.
    if (isAvailable()) emit zoomChanged(m_transform->scale());
}

void VideoInstance::resize(QSize size) {
    Q_UNUSED(size);
    // The first resize comes right after the engine adopted the instance: report the start scale.
    if (m_zoomReported) return;
    // Only the first resize reports a zoom; later sizes do not change the scale.
    m_zoomReported = true;
    if (isAvailable()) reportZoom();
    else emit zoomChanged(qQNaN());
}

// After a failure, the transform rejects every command.
bool VideoInstance::command(QStringView name) { return m_transform->command(name.toString()); }

bool VideoInstance::canCommand(QStringView name) const { return m_transform->canCommand(name.toString()); }

// --- VideoRenderer -----------------------------------------------------------------------------

bool VideoRenderer::matches(const PreviewFile& file) const { return matchesVideo(file); }

void VideoRenderer::render(const RenderRequest& request) {
    const VideoKind kind = videoKindOf(request.file());
    // Only metadata is read before the user plays: the address is handed to the player as it is.
    ObjectUrl address = isPlayableKind(kind) ? fileObjectUrl(request.file()) : ObjectUrl();
    request.finish(std::make_unique<VideoInstance>(request, std::move(address), kind));
}

QJsonObject VideoRenderer::describe(const PreviewFile& file) const {
    // Dash, Flv and TransportStream all report the player "none".
    switch (videoKindOf(file)) {
    case VideoKind::Hls: return {{QStringLiteral("player"), QStringLiteral("hls")}};
    case VideoKind::Plain: return {{QStringLiteral("player"), QStringLiteral("media")}};
    default: return {{QStringLiteral("player"), QStringLiteral("none")}};
    }
}

}  // namespace lumova::preview

// Registers VideoRenderer as "video" with the video priority.
LUMOVA_PREVIEW_RENDERER(video, lumova::preview::RendererPriority::Video, lumova::preview::VideoRenderer)

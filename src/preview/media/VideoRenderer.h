#pragma once

#include "MediaHeaderInfo.h"
#include "VideoTransform.h"

#include "preview/engine/FileSource.h"
#include "preview/engine/Renderer.h"

#include <QUrl>
#include <QVariantList>

namespace lumova::preview {

// How a file is played: straight by the media backend, as an HLS playlist (the backend's HLS
// demuxer), or not at all here (DASH, FLV and MPEG transport streams have no player in this
// build and show the fallback card at once).
enum class VideoKind { Plain, Hls, Dash, Flv, TransportStream };
VideoKind videoKindOf(const PreviewFile& file);
// Whether a kind is played at all (Plain and Hls).
bool isPlayableKind(VideoKind kind);

// The fallback card's texts.
QString videoFallbackTitle(const QString& label);   // "当前浏览器不支持直接播放该视频格式 ({label})"
QString videoFallbackLine();                         // "建议转换为 MP4 格式播放，或直接下载在本地播放。"
QString videoDownloadText();                         // "下载视频"

// A shown video: the player (QtMultimedia) with its transform, and once playback is impossible the
// fallback card with the container information panel. Exposed to its QML item as `preview`.
class VideoInstance : public RenderInstance {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(bool cover READ isCover CONSTANT)
    Q_PROPERTY(bool dark READ isDark CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)
    Q_PROPERTY(bool infoVisible READ isInfoVisible NOTIFY availableChanged)
    Q_PROPERTY(QVariantList infoItems READ infoItems NOTIFY infoItemsChanged)
    Q_PROPERTY(QString fallbackTitle READ fallbackTitle CONSTANT)
    Q_PROPERTY(QString fallbackLine READ fallbackLine CONSTANT)
    Q_PROPERTY(QString downloadText READ downloadText CONSTANT)
    Q_PROPERTY(lumova::preview::VideoTransform* transform READ transform CONSTANT)
    Q_PROPERTY(int loadTimeoutMs READ loadTimeoutMs CONSTANT)
public:
    // A video still loading after this long cannot be played here: a local file is read at disk
    // speed, a remote one waits for the network.
    static constexpr int kLocalLoadTimeoutMs = 5000;
    static constexpr int kRemoteLoadTimeoutMs = 20000;

    VideoInstance(const RenderRequest& request, ObjectUrl address, VideoKind kind);
    ~VideoInstance() override;

    QString fileName() const { return m_file.name(); }
    QUrl source() const { return m_address.url(); }
    bool isCover() const { return m_cover; }
    bool isDark() const { return m_dark; }
    QString label() const { return m_label; }
    bool isAvailable() const { return m_transform->isAvailable(); }
    // The panel is hidden while the player is there.
    bool isInfoVisible() const { return !isAvailable(); }
    QVariantList infoItems() const { return m_infoItems; }
    QString fallbackTitle() const { return videoFallbackTitle(m_label); }
    QString fallbackLine() const { return videoFallbackLine(); }
    QString downloadText() const { return videoDownloadText(); }
    VideoTransform* transform() const { return m_transform; }
    int loadTimeoutMs() const { return m_file.isRemote() && !QUrl(m_file.url()).isLocalFile() ? kRemoteLoadTimeoutMs : kLocalLoadTimeoutMs; }
    // Why the player went ("" while it plays).
    QString failure() const { return m_failure; }
    // Whether the container inspection has answered.
    bool isInspected() const { return m_inspected; }

    // Playback is impossible (an error of the player, an unsupported kind): the player goes, the
    // card and the panel come, the toolbar loses zoom and rotation. Once.
    Q_INVOKABLE void playbackFailed(const QString& reason);
    Q_INVOKABLE void requestDownload() { emit downloadRequested(); }

    // RenderInstance
    void resize(QSize size) override;
    bool command(QStringView name) override;
    bool canCommand(QStringView name) const override;

signals:
    void availableChanged();
    void infoItemsChanged();
    // The container inspection answered (tests and tools wait for it).
    void inspected();

private:
    void reportZoom();
    void inspect();

    PreviewFile m_file;
    ObjectUrl m_address;
    QString m_label;
    QString m_failure;
    QVariantList m_infoItems;
    VideoTransform* m_transform = nullptr;
    bool m_cover = false;
    bool m_dark = false;
    bool m_zoomReported = false;
    bool m_inspected = false;
};

// The "video" renderer.
class VideoRenderer : public PreviewRenderer {
public:
    QString name() const override { return QStringLiteral("video"); }
    int priority() const override { return RendererPriority::Video; }
    Capabilities capabilities() const override { return Capability::Zoom | Capability::Rotate; }
    bool matches(const PreviewFile& file) const override;
    void render(const RenderRequest& request) override;
    QJsonObject describe(const PreviewFile& file) const override;
};

}  // namespace lumova::preview

/*
 * Converts the frames of its video sink into images on the thread that delivers them, then draws
 * the newest one as a scene-graph texture. frameArrived copies the target size and crop mode from
 * the Shared block under its mutex, scales the image down outside the lock, stores it back, and
 * queues at most one takeFrame call at a time. takeFrame moves the image onto the item's own
 * thread, and updatePaintNode uploads it and places it with fittedRect. updateTarget keeps
 * Shared's target in device pixels whenever the geometry, window or pixel ratio changes.
 */
#include "VideoFrameItem.h"

#include <QtMath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QVideoFrame>
#include <QVideoSink>

namespace lumova::preview {

VideoFrameItem::VideoFrameItem(QQuickItem* parent)
    : QQuickItem(parent), m_sink(new QVideoSink(this)), m_shared(std::make_shared<Shared>()) {
    setFlag(ItemHasContents);
    // Frames come on the decoder's thread: converted there, handed over as images.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoFrameItem::frameArrived, Qt::DirectConnection);
}

VideoFrameItem::~VideoFrameItem() {
    // Disconnecting first stops new direct calls, and clearing alive under the mutex makes a
    // conversion already under way drop its image instead of queuing a call.
    disconnect(m_sink, nullptr, this, nullptr);
    QMutexLocker lock(&m_shared->mutex);
    m_shared->alive = false;
}

void VideoFrameItem::frameArrived(const QVideoFrame& frame) {
    // An invalid frame or a failed conversion leaves the last picture on screen.
    if (!frame.isValid()) return;
    QImage image = QVideoFrame(frame).toImage();
    if (image.isNull()) return;
    QSize target;
    bool crop = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        target = m_shared->target;
        crop = m_shared->crop;
    }
    if (!target.isEmpty()) {
        // For example, a 1920x1080 frame with a 960x720 target gives 960x540 when fitted and
        // 1280x720 when cropped; both are smaller, so the image is scaled.
        const QSize shown = image.size().scaled(target, crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        if (shown.width() < image.width())   // never enlarged here: the texture filter does that
            image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QMutexLocker lock(&m_shared->mutex);
    if (!m_shared->alive) return;
    m_shared->image = image;
    // A call is already queued, so the newer image simply replaces the waiting one.
    if (m_shared->posted) return;
    m_shared->posted = true;
    QMetaObject::invokeMethod(this, &VideoFrameItem::takeFrame, Qt::QueuedConnection);
}

void VideoFrameItem::takeFrame() {
    QImage image;
    {
        QMutexLocker lock(&m_shared->mutex);
        // Clearing posted under the same lock lets the next frame queue a new call.
        image = std::move(m_shared->image);
        m_shared->image = QImage();
        m_shared->posted = false;
    }
    if (image.isNull()) return;
    const bool resized = image.size() != m_image.size();
    m_image = std::move(image);
    m_imageChanged = true;
    if (resized) emit frameSizeChanged();
    update();
}

void VideoFrameItem::setCrop(bool crop) {
    if (crop == m_crop) return;
    m_crop = crop;
    updateTarget();
    emit cropChanged();
    update();
}

void VideoFrameItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    updateTarget();
}

void VideoFrameItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) updateTarget();
}

void VideoFrameItem::updateTarget() {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up, so a width of 300.5 at ratio 2 gives 601 pixels.
    const QSize target(qCeil(width() * dpr), qCeil(height() * dpr));
    QMutexLocker lock(&m_shared->mutex);
    m_shared->target = target;
    m_shared->crop = m_crop;
}

// For a 1920x1080 frame in an 800x600 box, fitting uses scale 0.4167 and gives 800x450 centred;
// cropping uses 0.5556, returns the whole box and sets source to 1440x1080 at x 240.
QRectF VideoFrameItem::fittedRect(QSizeF frame, QRectF box, bool crop, QRectF* source) {
    if (source) *source = QRectF(QPointF(0, 0), frame);
    if (frame.isEmpty() || box.isEmpty()) return {};
    const qreal scale = crop ? std::max(box.width() / frame.width(), box.height() / frame.height())
                             : std::min(box.width() / frame.width(), box.height() / frame.height());
    const QSizeF shown = frame * scale;
    if (!crop) return QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    if (source) {
        const QSizeF visible(box.width() / scale, box.height() / scale);
        *source = QRectF(QPointF((frame.width() - visible.width()) / 2, (frame.height() - visible.height()) / 2), visible);
    }
    return box;
}

QSGNode* VideoFrameItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (m_image.isNull() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // Owning the texture means each setTexture call below frees the one it replaces.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    // A new texture is made only when takeFrame has brought a new image.
    if (m_imageChanged || !node->texture()) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }
    // Frames come scaled to the shown size, so the rectangle follows the frame's aspect ratio.
    QRectF source;
    node->setRect(fittedRect(m_image.size(), boundingRect(), m_crop, &source));
    node->setSourceRect(source);
    return node;
}

}  // namespace lumova::preview

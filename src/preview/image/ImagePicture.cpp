/*
 * Plays a decoded picture's frames on a single-shot timer and draws the frame on screen in a Qt
 * Quick item. Kept frames are stepped through by index. In streaming mode each frame is decoded on
 * the thread pool one step ahead: schedule starts prefetch, the pool task posts its result back
 * through the event queue to arrived, and arrived either stores it in m_ready for the next advance
 * or, when the timer already fired, calls advance at once. The shared m_alive flag and a QPointer
 * let pool tasks outlive the picture without touching it. PictureItem plays its picture only while
 * it is visible and in a window, and rebuilds its texture node when the frame changes.
 */
#include "ImagePicture.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>

namespace lumova::preview {

ImagePicture::ImagePicture(DecodedImage decoded, QObject* parent)
    : QObject(parent), m_naturalSize(decoded.naturalSize), m_frames(std::move(decoded.frames)),
      m_stream(std::move(decoded.stream)), m_alive(std::make_shared<bool>(true)), m_loopCount(decoded.loopCount) {
    // The first frame shows at once, in streaming mode too, where the list is then emptied and
    // isAnimated rests on m_stream alone.
    if (!m_frames.isEmpty()) m_current = m_frames.first();
    if (m_stream) m_frames.clear();   // streaming keeps only the frame on screen and the next one
    // Without a decoder-given size the first frame's size is used; with no frames both stay empty.
    if (m_naturalSize.isEmpty()) m_naturalSize = m_current.image.size();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ImagePicture::advance);
}

// Pool tasks hold their own copy of this flag, so they can still read it after the object is gone
// and skip their work.
ImagePicture::~ImagePicture() { *m_alive = false; }

void ImagePicture::setPlaying(bool playing) {
    if (m_playing == playing) return;
    m_playing = playing;
    // A still picture or a finished loop keeps the timer stopped, though playingChanged still
    // fires.
    if (playing && isAnimated() && !m_finished) schedule();
    else m_timer.stop();
    emit playingChanged();
}

void ImagePicture::schedule() {
    // Delays under 20 ms, including 0 or negative ones, are raised to 20 ms.
    m_timer.start(std::max(20, m_current.delayMs));
    // Decoding the next frame starts as the current one begins its delay, so it is usually ready
    // when the timer fires.
    if (m_stream) prefetch();
}

void ImagePicture::show(AnimationFrame frame) {
    m_current = std::move(frame);
    ++m_shown;
    emit frameChanged();
}

void ImagePicture::advance() {
    if (!isAnimated() || m_finished) return;
    if (!m_stream) {
        qsizetype next = m_index + 1;
        if (next >= m_frames.size()) {
            ++m_loopsDone;
            // A negative count loops forever; otherwise a pass ends the animation once passes
            // exceed the count. With a count of 2, wraps one and two restart, and wrap three
            // finishes, so it plays three times.
            if (m_loopCount >= 0 && m_loopsDone > m_loopCount) {
                // The last frame stays on screen and nothing reschedules the timer.
                m_finished = true;
                return;
            }
            next = 0;
        }
        m_index = next;
        show(m_frames.at(next));
        if (m_playing) schedule();
        return;
    }
    if (!m_ready) {
        m_waiting = true;   // shown as soon as it arrives
        // Does nothing when a decode is already in flight; the waiting flag makes arrived show the
        // frame.
        prefetch();
        return;
    }
    AnimationFrame frame = std::move(*m_ready);
    m_ready.reset();
    show(std::move(frame));
    if (m_playing) schedule();
}

void ImagePicture::prefetch() {
    // At most one decode runs, and at most one decoded frame waits.
    if (!m_stream || m_pending || m_ready || m_finished) return;
    m_pending = true;
    QPointer<ImagePicture> self(this);
    QThreadPool::globalInstance()->start([stream = m_stream, alive = m_alive, self] {
        if (!*alive) return;
        bool wrapped = false;
        // An empty result is taken as the stream's end: the stream is rewound and its first frame
        // decoded, flagged as a wrap so arrived counts the loop.
        std::optional<AnimationFrame> frame = stream->next();
        if (!frame) {
            wrapped = true;
            if (*alive && stream->rewind()) frame = stream->next();
        }
        QMetaObject::invokeMethod(
            qApp, [self, frame = std::move(frame), wrapped]() mutable {
                // The QPointer is null once the picture was destroyed, so a late result is
                // dropped.
                if (self) self->arrived(std::move(frame), wrapped);
            },
            Qt::QueuedConnection);
    });
}

void ImagePicture::arrived(std::optional<AnimationFrame> frame, bool wrapped) {
    // Cleared first so a later prefetch can start again.
    m_pending = false;
    if (!frame) {
        m_finished = true;   // the rest of the animation cannot be decoded: keep the last frame
        return;
    }
    if (wrapped) {
        ++m_loopsDone;
        if (m_loopCount >= 0 && m_loopsDone > m_loopCount) {
            m_finished = true;
            return;
        }
    }
    m_ready = std::move(frame);
    // The timer already fired for this frame, so it is shown now through advance, which consumes
    // m_ready.
    if (m_waiting) {
        m_waiting = false;
        advance();
    }
}

// --- PictureItem -----------------------------------------------------------------------------------

PictureItem::PictureItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void PictureItem::setPicture(ImagePicture* picture) {
    if (m_picture == picture) return;
    if (m_picture) {
        disconnect(m_picture, nullptr, this, nullptr);
        // The old picture no longer repaints this item and stops playing, since nothing shows it.
        m_picture->setPlaying(false);
    }
    m_picture = picture;
    // Each new frame requests a repaint, which rebuilds the node in updatePaintNode.
    if (m_picture) connect(m_picture, &ImagePicture::frameChanged, this, &QQuickItem::update);
    updatePlaying();
    update();
    emit pictureChanged();
}

void PictureItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updatePlaying();
}

void PictureItem::updatePlaying() {
    if (m_picture) m_picture->setPlaying(isVisible() && window() != nullptr);
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const QImage image = m_picture ? m_picture->currentImage() : QImage();
    // With nothing to draw the node is dropped and the key reset, so the next valid image builds a
    // fresh node.
    if (image.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        m_textureKey = 0;
        return nullptr;
    }
    // The cache key identifies the image data: the same frame keeps its texture and only the
    // rectangle is updated.
    if (!node || image.cacheKey() != m_textureKey) {
        // A new frame: a new node owning its texture (the old node takes its texture with it).
        delete node;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(image));
        node->setFiltering(QSGTexture::Linear);
        m_textureKey = image.cacheKey();
    }
    // The frame is stretched to the item's bounds; keeping the aspect is left to the item's size.
    node->setRect(boundingRect());
    return node;
}

}  // namespace lumova::preview

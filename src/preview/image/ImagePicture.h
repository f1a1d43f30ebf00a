#pragma once

#include "ImageDecoder.h"

#include <QObject>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace lumova::preview {

// A decoded picture ready to show: its natural size and its frames. An animation plays while
// `playing` is true: from its decoded frames when they were all kept, otherwise decoding the
// next frame on the thread pool while the current one shows (one frame ahead, never two decodes
// at once). Loops as often as the file says.
class ImagePicture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made from a decoded picture")
    Q_PROPERTY(QSizeF naturalSize READ naturalSizeF CONSTANT)
    Q_PROPERTY(bool animated READ isAnimated CONSTANT)
    Q_PROPERTY(bool playing READ isPlaying WRITE setPlaying NOTIFY playingChanged)
public:
    explicit ImagePicture(DecodedImage decoded, QObject* parent = nullptr);
    ~ImagePicture() override;

    QSize naturalSize() const { return m_naturalSize; }
    QSizeF naturalSizeF() const { return QSizeF(m_naturalSize); }
    bool isAnimated() const { return m_frames.size() > 1 || m_stream; }
    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing);
    QImage currentImage() const { return m_current.image; }
    // Frames shown since the start (tests watch it advance).
    int shownFrames() const { return m_shown; }

    // Shows the next frame now (the timer does this while playing).
    void advance();

signals:
    void frameChanged();
    void playingChanged();

private:
    void show(AnimationFrame frame);
    void schedule();
    void prefetch();
    void arrived(std::optional<AnimationFrame> frame, bool wrapped);

    QSize m_naturalSize;
    QList<AnimationFrame> m_frames;            // all frames, when kept
    std::shared_ptr<FrameSource> m_stream;     // otherwise decoded while playing
    std::shared_ptr<bool> m_alive;             // false once destroyed (pool tasks check it)
    AnimationFrame m_current;
    std::optional<AnimationFrame> m_ready;     // streaming: the next frame, decoded
    qsizetype m_index = 0;
    int m_loopCount = -1;
    int m_loopsDone = 0;
    int m_shown = 1;
    bool m_playing = false;
    bool m_pending = false;   // a decode in flight
    bool m_waiting = false;   // the timer fired before the next frame was ready
    bool m_finished = false;
    QTimer m_timer;
};

// Draws an ImagePicture's current frame, scaled to the item's size (the picture's transform is
// the item's own). Plays the animation while visible.
class PictureItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumova::preview::ImagePicture* picture READ picture WRITE setPicture NOTIFY pictureChanged)
public:
    explicit PictureItem(QQuickItem* parent = nullptr);

    ImagePicture* picture() const { return m_picture; }
    void setPicture(ImagePicture* picture);

signals:
    void pictureChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updatePlaying();

    QPointer<ImagePicture> m_picture;
    qint64 m_textureKey = 0;
};

}  // namespace lumova::preview

#pragma once

#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QVideoFrame;
#include <QVideoSink>

namespace lumova::preview {

// Shows the frames of a video sink as pictures: the software scene graph cannot draw
// VideoOutput's shader-based nodes, so there each frame is converted to an image on the thread that
// delivers it (off the GUI thread), scaled there to the size it is shown at (so drawing is a plain
// copy), and drawn as a texture, fitted or cropped to the item. Only the newest frame is kept;
// frames arriving while one waits to be drawn replace it.
class VideoFrameItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)
    Q_PROPERTY(bool crop READ crop WRITE setCrop NOTIFY cropChanged)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
public:
    explicit VideoFrameItem(QQuickItem* parent = nullptr);
    ~VideoFrameItem() override;

    QVideoSink* videoSink() const { return m_sink; }
    bool crop() const { return m_crop; }
    void setCrop(bool crop);
    QSize frameSize() const { return m_image.size(); }

    // The picture's rectangle inside `box` for a frame of `frame` size: fitted (contain) or
    // filling the box (crop: the part of the frame shown is `source`).
    static QRectF fittedRect(QSizeF frame, QRectF box, bool crop, QRectF* source = nullptr);

signals:
    void cropChanged();
    void frameSizeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    struct Shared {
        QMutex mutex;
        QImage image;
        QSize target;   // device pixels the picture is shown at; frames are scaled to it
        bool crop = false;
        bool posted = false;
        bool alive = true;
    };
    void updateTarget();
    void frameArrived(const QVideoFrame& frame);
    void takeFrame();

    QVideoSink* m_sink = nullptr;
    std::shared_ptr<Shared> m_shared;
    QImage m_image;
    bool m_imageChanged = false;
    bool m_crop = false;
};

}  // namespace lumova::preview

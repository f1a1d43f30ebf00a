#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumova::preview {

// The interaction state of one shown picture: zoom (0.1 … 8), rotation (steps of 90°, not
// normalised), pan offset and the drag in progress. QML forwards input here; the picture's
// transform is always translate(pan) · scale(zoom) · rotate(rotation) about its centre, so no
// interaction ever decodes again. One instance per picture; a gallery creates its own.
class ImageViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(QString zoomText READ zoomText NOTIFY zoomChanged)
    Q_PROPERTY(int rotation READ rotation NOTIFY rotationChanged)
    Q_PROPERTY(double panX READ panX NOTIFY panChanged)
    Q_PROPERTY(double panY READ panY NOTIFY panChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)
    // False once the picture failed: no command, wheel or drag does anything.
    Q_PROPERTY(bool available READ isAvailable WRITE setAvailable NOTIFY availableChanged)
public:
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 8;
    static constexpr double kZoomStep = 0.25;
    static constexpr double kWheelStep = 0.1;

    explicit ImageViewState(QObject* parent = nullptr);

    double zoom() const { return m_zoom; }
    QString zoomText() const;
    int rotation() const { return m_rotation; }
    double panX() const { return m_pan.x(); }
    double panY() const { return m_pan.y(); }
    bool isDragging() const { return m_dragPointer >= 0; }
    bool isAvailable() const { return m_available; }
    void setAvailable(bool available);

    // The zoom a picture starts with (the engine's zoom), limited to 0.1 … 8; also what reset
    // does not return to (reset always means 100%).
    Q_INVOKABLE void setInitialZoom(double zoom);
    static double clampZoom(double zoom);

    // "zoom-in" (+0.25), "zoom-out" (−0.25), "zoom-reset" (zoom 1, rotation 0, pan 0),
    // "rotate-right" (+90°), "rotate-left" (−90°). False when unavailable or unknown.
    Q_INVOKABLE bool command(const QString& name);
    Q_INVOKABLE bool canCommand(const QString& name) const;
    Q_INVOKABLE void zoomBy(double delta);
    Q_INVOKABLE void rotateBy(int degrees);
    Q_INVOKABLE void reset();

    // A wheel turn: zooms by ±0.1 (up in, down out) only while Ctrl or Cmd (Meta) is held.
    // Answers whether it zoomed.
    Q_INVOKABLE bool wheel(int angleDeltaY, int modifiers);

    // Dragging to pan. A press of the primary button starts a drag (ending any other pointer's
    // first); moves of that pointer set pan = start pan + movement; it ends on release or cancel
    // of that pointer, when that pointer leaves with no button pressed, and on endDrag() (capture
    // lost, window deactivated).
    Q_INVOKABLE void pressPointer(int pointer, double x, double y, int button);
    Q_INVOKABLE void movePointer(int pointer, double x, double y);
    Q_INVOKABLE void releasePointer(int pointer);
    Q_INVOKABLE void pointerLeft(int pointer, int buttons);
    Q_INVOKABLE void endDrag();

    // The shown size of a picture of `natural` size in a stage of `box` for a fit mode:
    // "actual" the natural size; "cover" fills the box (cropped); "contain" and "scale-down"
    // fit inside, never enlarged.
    Q_INVOKABLE static QSizeF fittedSize(QSizeF natural, QSizeF box, const QString& fit);

signals:
    void zoomChanged();
    void rotationChanged();
    void panChanged();
    void draggingChanged();
    void availableChanged();

private:
    void setZoom(double zoom);
    void setPan(QPointF pan);

    double m_zoom = 1;
    int m_rotation = 0;
    QPointF m_pan;
    bool m_available = true;
    int m_dragPointer = -1;
    QPointF m_dragStart;
    QPointF m_dragStartPan;
};

}  // namespace lumova::preview

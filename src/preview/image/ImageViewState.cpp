/*
 * Holds the image viewer's zoom, rotation, pan and drag state and applies toolbar commands, wheel
 * and pointer input to it, emitting each change signal only when the value changes. Availability
 * gates every change: while unavailable no command is accepted, zoom, rotate, reset, wheel and
 * press do nothing, and turning it off ends any drag. A drag belongs to one pointer id and sets
 * the pan to the pan at press plus the pointer's offset since then. fittedSize gives the displayed
 * size of a picture for a fit mode.
 */
#include "ImageViewState.h"

#include "preview/engine/PreviewToolbar.h"
#include "preview/engine/Renderer.h"

#include <cmath>

namespace lumova::preview {

ImageViewState::ImageViewState(QObject* parent) : QObject(parent) {}

QString ImageViewState::zoomText() const { return zoomPercentText(m_zoom); }

double ImageViewState::clampZoom(double zoom) {
    // NaN means 1; infinities are clamped to the limits. Rounding to two decimals turns 1.234 into
    // 1.23.
    if (std::isnan(zoom)) return 1;
    // Steps of 0.25 and 0.1 from values with two decimals stay exact at two decimals.
    return std::round(std::clamp(zoom, kMinZoom, kMaxZoom) * 100) / 100;
}

void ImageViewState::setInitialZoom(double zoom) {
    // Like the engine's zoom option: anything but a positive finite number means 1.
    setZoom(clampZoom(std::isfinite(zoom) && zoom > 0 ? zoom : 1));
}

void ImageViewState::setAvailable(bool available) {
    if (m_available == available) return;
    m_available = available;
    if (!available) endDrag();
    emit availableChanged();
}

void ImageViewState::setZoom(double zoom) {
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    emit zoomChanged();
}

void ImageViewState::setPan(QPointF pan) {
    if (pan == m_pan) return;
    m_pan = pan;
    emit panChanged();
}

bool ImageViewState::canCommand(const QString& name) const {
    return m_available && (name == commands::ZoomIn || name == commands::ZoomOut || name == commands::ZoomReset ||
                           name == commands::RotateRight || name == commands::RotateLeft);
}

bool ImageViewState::command(const QString& name) {
    if (!canCommand(name)) return false;
    // canCommand admits only five names, so the final branch is always a left rotation.
    if (name == commands::ZoomIn) zoomBy(kZoomStep);
    else if (name == commands::ZoomOut) zoomBy(-kZoomStep);
    else if (name == commands::ZoomReset) reset();
    else if (name == commands::RotateRight) rotateBy(90);
    else rotateBy(-90);
    return true;
}

void ImageViewState::zoomBy(double delta) {
    if (m_available) setZoom(clampZoom(m_zoom + delta));
}

void ImageViewState::rotateBy(int degrees) {
    if (!m_available || degrees == 0) return;
    // Rotation accumulates without wrapping: four right turns give 360, not 0.
    m_rotation += degrees;
    emit rotationChanged();
}

void ImageViewState::reset() {
    if (!m_available) return;
    setZoom(1);
    // Each value is reset separately, so only the ones that changed signal.
    if (m_rotation != 0) {
        m_rotation = 0;
        emit rotationChanged();
    }
    setPan({});
}

bool ImageViewState::wheel(int angleDeltaY, int modifiers) {
    if (!m_available || angleDeltaY == 0) return false;
    // Without Ctrl or Meta the wheel is reported as not handled.
    if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    zoomBy(angleDeltaY > 0 ? kWheelStep : -kWheelStep);
    return true;
}

void ImageViewState::pressPointer(int pointer, double x, double y, int button) {
    if (!m_available || button != Qt::LeftButton) return;
    // A new press first ends any earlier drag, so draggingChanged fires for the end and then for
    // the start.
    endDrag();
    m_dragPointer = pointer;
    m_dragStart = QPointF(x, y);
    m_dragStartPan = m_pan;
    emit draggingChanged();
}

void ImageViewState::movePointer(int pointer, double x, double y) {
    // A pointer of -1 means no drag is in progress.
    if (pointer != m_dragPointer || m_dragPointer < 0) return;
    // Pressing at (100, 100) with pan (10, 0) and moving to (130, 90) gives pan (40, -10).
    setPan(m_dragStartPan + (QPointF(x, y) - m_dragStart));
}

void ImageViewState::releasePointer(int pointer) {
    if (pointer == m_dragPointer) endDrag();
}

void ImageViewState::pointerLeft(int pointer, int buttons) {
    // Leaving with a button still held keeps the drag going.
    if (pointer == m_dragPointer && buttons == 0) endDrag();
}

void ImageViewState::endDrag() {
    if (m_dragPointer < 0) return;
    m_dragPointer = -1;
    emit draggingChanged();
}

QSizeF ImageViewState::fittedSize(QSizeF natural, QSizeF box, const QString& fit) {
    if (natural.isEmpty()) return {0, 0};
    // Any fit other than actual or cover is treated as contain.
    if (fit == u"actual" || box.isEmpty()) return natural;
    if (fit == u"cover") return natural.scaled(box, Qt::KeepAspectRatioByExpanding);
    // Contain never enlarges: 200 x 100 in an 800 x 600 box stays 200 x 100, while 1600 x 800
    // becomes 800 x 400.
    if (natural.width() <= box.width() && natural.height() <= box.height()) return natural;
    return natural.scaled(box, Qt::KeepAspectRatio);
}

}  // namespace lumova::preview

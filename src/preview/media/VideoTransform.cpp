/*
 * Keeps the zoom and rotation of a shown video. command accepts only the names canCommand allows
 * while the player is available, and changes state through setters that emit only on a real
 * change. Orientation is kept apart from rotation, so a reset never touches it.
 */
#include "VideoTransform.h"

#include "preview/engine/Renderer.h"

#include <algorithm>
#include <cmath>

namespace lumova::preview {

namespace {

// Rounding keeps repeated 0.25 steps exact, so comparisons with the limits and the current scale
// hold.
double twoDecimals(double value) { return std::round(value * 100) / 100; }

}  // namespace

bool VideoTransform::canCommand(const QString& name) const {
    if (!m_available) return false;
    return name == commands::ZoomIn || name == commands::ZoomOut || name == commands::ZoomReset ||
           name == commands::RotateRight || name == commands::RotateLeft;
}

bool VideoTransform::command(const QString& name) {
    if (!canCommand(name)) return false;
    if (name == commands::ZoomIn) {
        // At 3.75, zoom-in gives 4; a further zoom-in stays at 4, and setScale emits nothing.
        setScale(std::min(kMaxScale, twoDecimals(m_scale + kStep)));
    } else if (name == commands::ZoomOut) {
        setScale(std::max(kMinScale, twoDecimals(m_scale - kStep)));
    } else if (name == commands::ZoomReset) {
        // Reset leaves the file's orientation as it is.
        setScale(1);
        setRotation(0);
    } else if (name == commands::RotateRight) {
        setRotation(m_rotation + 90);
    } else {
        setRotation(m_rotation - 90);
    }
    return true;
}

void VideoTransform::setOrientation(int degrees) {
    // C++ % keeps the sign: 450 gives 90, -90 stays -90, and 45 gives 0.
    const int orientation = degrees % 90 == 0 ? degrees % 360 : 0;
    if (orientation == m_orientation) return;
    m_orientation = orientation;
    emit rotationChanged();
}

void VideoTransform::setUnavailable() {
    if (!m_available) return;
    m_available = false;
    emit availableChanged();
}

void VideoTransform::setScale(double scale) {
    if (scale == m_scale) return;
    m_scale = scale;
    emit scaleChanged();
}

void VideoTransform::setRotation(int rotation) {
    if (rotation == m_rotation) return;
    m_rotation = rotation;
    emit rotationChanged();
}

}  // namespace lumova::preview

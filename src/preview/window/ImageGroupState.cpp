/*
 * Holds a list of pictures as maps with "src" and "name", the current index, and a view zoom and
 * rotation, and derives display texts from them. setItems and setIndex keep the index inside the
 * list, and a change of picture resets the view. wheel and key turn input into the same zoom,
 * rotate and navigation steps.
 */
#include "ImageGroupState.h"

#include <QVariantMap>
#include <cmath>

namespace lumova::preview {

void ImageGroupState::setItems(const QVariantList& items) {
    if (items == m_items) return;
    m_items = items;
    emit itemsChanged();
    // Emitting indexChanged even when the index stays lets counter and source bindings pick up the
    // new list.
    const int clamped = qBound(0, m_index, qMax(0, count() - 1));
    if (clamped != m_index) setIndex(clamped);
    else emit indexChanged();
}

void ImageGroupState::setIndex(int index) {
    // Before the pictures arrive (bindings in any order) the wish is kept and clamped later.
    if (count() == 0) {
        m_index = qMax(0, index);
        emit indexChanged();
        return;
    }
    const int clamped = qBound(0, index, qMax(0, count() - 1));
    if (clamped != m_index) {
        m_index = clamped;
        emit indexChanged();
    }
    // The view resets even when the index is unchanged.
    reset();
}

QString ImageGroupState::zoomText() const { return QString::number(qRound(m_zoom * 100)) + u'%'; }

QString ImageGroupState::counterText() const {
    // One-based, e.g. index 2 of 5 items shows "3 / 5".
    return count() == 0 ? QString() : QStringLiteral("%1 / %2").arg(m_index + 1).arg(count());
}

QString ImageGroupState::currentSrc() const {
    return m_items.value(m_index).toMap().value(QStringLiteral("src")).toString();
}

QString ImageGroupState::currentName() const {
    const QString name = m_items.value(m_index).toMap().value(QStringLiteral("name")).toString();
    return name.isEmpty() && count() > 0 ? QStringLiteral("图片 %1").arg(m_index + 1) : name;
}

void ImageGroupState::zoomBy(double delta) {
    // Rounding to hundredths stops sums of steps from drifting, e.g. 0.30000000000000004 becomes
    // 0.3.
    const double zoom = qBound(kMinZoom, std::round((m_zoom + delta) * 100) / 100, kMaxZoom);
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    emit viewChanged();
}

void ImageGroupState::rotate() {
    m_rotation = (m_rotation + 90) % 360;
    emit viewChanged();
}

void ImageGroupState::reset() {
    if (m_zoom == 1 && m_rotation == 0) return;
    m_zoom = 1;
    m_rotation = 0;
    emit viewChanged();
}

void ImageGroupState::wheel(int angleDeltaY) {
    // Only the sign counts: each wheel event is one step whatever its size.
    if (angleDeltaY > 0) zoomBy(kStep);
    else if (angleDeltaY < 0) zoomBy(-kStep);
}

bool ImageGroupState::key(int key, const QString& text) {
    if (key == Qt::Key_Left) previous();
    else if (key == Qt::Key_Right) next();
    else if (text == u"+" || text == u"=") zoomBy(kStep);
    else if (text == u"-") zoomBy(-kStep);
    else if (text == u"r" || text == u"R") rotate();
    else if (text == u"0") reset();
    else return false;
    return true;
}

}  // namespace lumova::preview

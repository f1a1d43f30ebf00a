#include "ChartItem.h"

#include <QCursor>
#include <QPainter>
#include <QQuickWindow>

namespace lumova {

ChartItem::ChartItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    m_renderer.setSurface(m_surface);
}

void ChartItem::setOption(const QJsonObject& option)
{
    if (option == m_option)
        return;
    m_option = option;
    m_renderer.setOption(charts::ChartOption::fromJson(option));
    m_hover = {};
    invalidate();
    emit optionChanged();
}

void ChartItem::setDark(bool dark)
{
    if (dark == m_renderer.dark())
        return;
    m_renderer.setDark(dark);
    invalidate();
    emit darkChanged();
}

void ChartItem::setSurfaceColor(const QColor& colour)
{
    if (colour == m_surface)
        return;
    m_surface = colour;
    m_renderer.setSurface(colour);
    invalidate();
    emit surfaceColorChanged();
}

void ChartItem::setFontFamily(const QString& family)
{
    if (family == m_fontFamily)
        return;
    m_fontFamily = family;
    m_renderer.setFontFamily(family);
    invalidate();
    emit fontFamilyChanged();
}

QStringList ChartItem::tooltipLines()
{
    return m_renderer.tooltipLines(m_hover);
}

void ChartItem::toggleLegendItem(const QString& name)
{
    m_renderer.toggleLegendItem(name);
    m_hover = {};
    invalidate();
    emit hoverChanged();
}

void ChartItem::invalidate()
{
    m_cacheValid = false;
    update();
}

void ChartItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_renderer.setSize(newGeometry.size());
        invalidate();
    }
}

void ChartItem::paint(QPainter* painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * dpr).toSize();
    if (!m_cacheValid || m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr) {
        m_renderer.setSize(QSizeF(width(), height()));
        m_cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        m_renderer.paint(p);
        m_cacheValid = true;
    }
    painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
    m_renderer.paintHover(*painter, m_hover, m_pointer);
}

void ChartItem::setHover(const charts::ChartRenderer::Hover& hover, const QPointF& pos)
{
    const bool changed = !(hover == m_hover);
    m_hover = hover;
    if (hover.kind != charts::ChartRenderer::Hover::None || changed) {
        m_pointer = pos;
        update();
    }
    if (changed)
        emit hoverChanged();
}

void ChartItem::hoverMoveEvent(QHoverEvent* event)
{
    const QPointF pos = event->position();
    setHover(m_renderer.hoverAt(pos), pos);
    setCursor(m_renderer.legendItemAt(pos).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ChartItem::hoverLeaveEvent(QHoverEvent*)
{
    setHover({}, m_pointer);
}

void ChartItem::mousePressEvent(QMouseEvent* event)
{
    const QString name = m_renderer.legendItemAt(event->position());
    if (name.isEmpty()) {
        event->ignore();
        return;
    }
    toggleLegendItem(name);
    event->accept();
}

}  // namespace lumova

/*
 * Paints the heat map from a UsageController's HeatMap. setSource follows the controller's
 * heatMapChanged and reloads, and hover events map the pointer to a cell index and then to tooltip
 * text.
 */
#include "HeatMapItem.h"

#include "UsageController.h"

#include <QPainter>

namespace lumova {

HeatMapItem::HeatMapItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptHoverEvents(true);
    // The height is 18 + 7 × 14 = 116 pixels: the label strip plus seven rows of cell and gap.
    setImplicitHeight(kLabelHeight + 7 * (kCell + kGap));
}

void HeatMapItem::setSource(UsageController* source) {
    if (m_source == source) return;
    // Every connection from the old source to this item is dropped before the new one is made.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) connect(m_source, &UsageController::heatMapChanged, this, &HeatMapItem::reload);
    emit sourceChanged();
    reload();
}

void HeatMapItem::reload() {
    m_map = m_source ? m_source->heatMap() : usage::HeatMap{};
    // Room after the last column for a month label that starts there.
    setImplicitWidth(m_map.columns * (kCell + kGap) + 24);
    // The hover is cleared because the old index may not exist in the new map.
    setHover(-1);
    emit layoutChanged();
    update();
}

void HeatMapItem::setEmptyColor(const QColor& c) {
    if (c == m_empty) return;
    m_empty = c;
    emit styleChanged();
    update();
}

void HeatMapItem::setLabelColor(const QColor& c) {
    if (c == m_label) return;
    m_label = c;
    emit styleChanged();
    update();
}

void HeatMapItem::setFontFamily(const QString& f) {
    if (f == m_font) return;
    m_font = f;
    emit styleChanged();
    update();
}

QColor HeatMapItem::levelColor(int level) {
    QColor c(36, 131, 240);
    // Every level uses the same blue, and only the alpha, taken from usage::heatAlpha, tells the
    // levels apart.
    c.setAlphaF(usage::heatAlpha(level));
    return c;
}

int HeatMapItem::cellAt(const QPointF& pos) const {
    // A gap pixel counts toward the cell before it. For example (30, 40) gives column 30 / 14 = 2
    // and row 22 / 14 = 1, so the index is 2 × 7 + 1 = 15.
    const int column = int(pos.x()) / (kCell + kGap);
    const int row = int(pos.y() - kLabelHeight) / (kCell + kGap);
    // The sign checks come after the division because int truncates toward zero, which would put a
    // point just left of or above the grid into column or row 0.
    if (pos.x() < 0 || pos.y() < kLabelHeight || column >= m_map.columns || row >= 7) return -1;
    const int index = column * 7 + row;
    // Cells are stored column by column, seven per column. An index past the data or on a future
    // day returns -1.
    return index < m_map.cells.size() && !m_map.cells[index].future ? index : -1;
}

void HeatMapItem::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    QFont font(m_font);
    font.setPixelSize(11);
    p->setFont(font);
    p->setPen(m_label);
    for (const auto& [column, label] : m_map.monthLabels)
        p->drawText(QPointF(column * (kCell + kGap), kLabelHeight - 6), label);
    p->setPen(Qt::NoPen);
    for (int i = 0; i < m_map.cells.size(); ++i) {
        const usage::HeatCell& cell = m_map.cells[i];
        if (cell.future) continue;
        // For example, cell 15 is drawn at x = 28 and y = 18 + 14 = 32 as an 11 × 11 square.
        const QRectF r((i / 7) * (kCell + kGap), kLabelHeight + (i % 7) * (kCell + kGap), kCell, kCell);
        // A negative level is painted in the empty color.
        p->setBrush(cell.level < 0 ? m_empty : levelColor(cell.level));
        p->drawRoundedRect(r, 2, 2);
    }
    if (m_hover >= 0) {
        const QRectF r((m_hover / 7) * (kCell + kGap), kLabelHeight + (m_hover % 7) * (kCell + kGap), kCell, kCell);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(m_label, 1));
        // The outline grows by half a pixel on each side so that the 1-pixel pen surrounds the
        // cell.
        p->drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), 2, 2);
    }
}

void HeatMapItem::setHover(int cell) {
    if (cell == m_hover) return;
    m_hover = cell;
    if (cell < 0) {
        m_hoverText.clear();
    } else {
        m_hoverText = usage::heatTooltip(m_map.cells[cell]);
        // The published point is the top centre of the cell, so cell 15 gives (33.5, 32).
        m_hoverPoint = QPointF((cell / 7) * (kCell + kGap) + kCell / 2.0, kLabelHeight + (cell % 7) * (kCell + kGap));
    }
    emit hoverChanged();
    update();
}

void HeatMapItem::hoverMoveEvent(QHoverEvent* event) { setHover(cellAt(event->position())); }

void HeatMapItem::hoverLeaveEvent(QHoverEvent*) { setHover(-1); }

}  // namespace lumova

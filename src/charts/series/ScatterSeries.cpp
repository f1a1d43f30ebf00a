/*
 * Paints each visible scatter series from the points already placed in m_geo, skipping points that
 * are NaN or lie outside the plot area padded by the symbol radius plus 8. A per-series grid of
 * taken cells keeps only the first point that lands in each cell. Points with their own valid
 * colour are painted in that colour; all others use the series colour.
 */
#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

// Scatter points. Where many fall on one spot, the spot is drawn once: a cell of half a symbol
// holds one symbol, so a series of any size costs at most one symbol per cell. Large series stamp
// a pre-drawn symbol instead of drawing each circle.
namespace lumova::charts {

void ChartRenderer::paintScatter(QPainter& p)
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Scatter || !seriesVisible(i))
            continue;
        const SeriesGeometry& g = m_geo.at(i);
        QColor fill = seriesColour(i);
        fill.setAlphaF(0.8f);
        p.setPen(Qt::NoPen);
        const double radius = s.symbolSize / 2;
        // The floor of 1 keeps a zero symbol size from dividing by zero. Example: symbolSize 10
        // gives radius 5 and cell 5, so a 400×300 plot padded to 426×326 makes 86 columns and 66
        // rows.
        const double cell = std::max(1.0, radius);
        const QRectF area = m_plot.adjusted(-radius - 8, -radius - 8, radius + 8, radius + 8);
        const int cols = int(area.width() / cell) + 1, rows = int(area.height() / cell) + 1;
        QVector<bool> taken(qsizetype(cols) * rows, false);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        QImage sprite;
        if (g.points.size() > 500 && radius > 0) {
            // The sprite is sized in device pixels, with one pixel of margin around the diameter,
            // so it stays sharp on high-DPI screens.
            const int side = int(std::ceil((2 * radius + 2) * dpr));
            sprite = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            sprite.setDevicePixelRatio(dpr);
            sprite.fill(Qt::transparent);
            QPainter sp(&sprite);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(fill);
            sp.drawEllipse(QPointF(radius + 1, radius + 1), radius, radius);
        }
        for (qsizetype j = 0; j < g.points.size(); ++j) {
            const QPointF q = g.points.at(j);
            if (std::isnan(q.x()) || std::isnan(q.y()) || !area.contains(q))
                continue;
            // The row-major index is checked against the grid size before use.
            const qsizetype at = qsizetype(int((q.y() - area.top()) / cell)) * cols + int((q.x() - area.left()) / cell);
            if (at < 0 || at >= taken.size() || taken[at])
                continue;
            taken[at] = true;
            // g.points and s.data must share indices.
            const QColor own = s.data.at(j).color;
            // A point's own colour wins over the sprite.
            if (!sprite.isNull() && !own.isValid()) {
                p.drawImage(q - QPointF(radius + 1, radius + 1), sprite);
                continue;
            }
            if (own.isValid()) {
                QColor c = own;
                c.setAlphaF(0.8f);
                p.setBrush(c);
            } else {
                p.setBrush(fill);
            }
            p.drawEllipse(q, radius, radius);
        }
    }
}

}  // namespace lumova::charts

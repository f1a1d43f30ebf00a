#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>

#include <algorithm>

namespace lumova::charts {

void ChartRenderer::paintBars(QPainter& p)
{
    const ChartOption& o = m_option;
    for (const ItemGeometry& g : std::as_const(m_items)) {
        if (g.series < 0 || g.rect.isNull())
            continue;
        const Series& s = o.series.at(g.series);
        if (s.type != Series::Bar)
            continue;
        const DataPoint& d = s.data.at(g.index);
        QColor colour = d.color.isValid() ? d.color : seriesColour(g.series);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const double* r = s.borderRadius;
        if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) {
            p.drawRect(g.rect);
        } else {
            // Corners as the schema orders them: top-left, top-right, bottom-right, bottom-left.
            const QRectF b = g.rect;
            const double lim = std::min(b.width(), b.height()) / 2;
            const double tl = std::min(r[0], lim), tr = std::min(r[1], lim), br = std::min(r[2], lim), bl = std::min(r[3], lim);
            QPainterPath path;
            path.moveTo(b.left() + tl, b.top());
            path.lineTo(b.right() - tr, b.top());
            path.quadTo(b.topRight(), QPointF(b.right(), b.top() + tr));
            path.lineTo(b.right(), b.bottom() - br);
            path.quadTo(b.bottomRight(), QPointF(b.right() - br, b.bottom()));
            path.lineTo(b.left() + bl, b.bottom());
            path.quadTo(b.bottomLeft(), QPointF(b.left(), b.bottom() - bl));
            path.lineTo(b.left(), b.top() + tl);
            path.quadTo(b.topLeft(), QPointF(b.left() + tl, b.top()));
            p.drawPath(path);
        }
    }
}

}  // namespace lumova::charts

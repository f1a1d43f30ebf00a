#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>

#include <algorithm>

namespace lumova::charts {

void ChartRenderer::paintScatter(QPainter& p)
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Scatter || !seriesVisible(i))
            continue;
        QColor fill = seriesColour(i);
        fill.setAlphaF(0.8f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        for (const ItemGeometry& g : std::as_const(m_items))
            if (g.series == i)
                p.drawEllipse(g.point, g.radius, g.radius);
    }
}

}  // namespace lumova::charts

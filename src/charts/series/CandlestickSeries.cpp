#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>

#include <algorithm>

namespace lumova::charts {

void ChartRenderer::paintCandlesticks(QPainter& p)
{
    const ChartOption& o = m_option;
    for (const ItemGeometry& g : std::as_const(m_items)) {
        if (g.series < 0 || g.rect.isNull())
            continue;
        const Series& s = o.series.at(g.series);
        if (s.type != Series::Candlestick)
            continue;
        const DataPoint& d = s.data.at(g.index);
        const bool up = d.v[1] >= d.v[0];
        const QColor colour = up ? (s.upColor.isValid() ? s.upColor : QColor("#e85d5d"))
                                 : (s.downColor.isValid() ? s.downColor : QColor("#34b37e"));
        const Scale& vs = m_y;
        const double x = std::round(g.rect.center().x()) + 0.5;
        p.setPen(QPen(colour, 1));
        p.drawLine(QPointF(x, vs.map(d.v[3])), QPointF(x, vs.map(d.v[2])));
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawRect(g.rect);
    }
}

}  // namespace lumova::charts

#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>

#include <algorithm>
#include <QFontMetricsF>

namespace lumova::charts {

// Value labels over bars and points when the series asks for them.
void ChartRenderer::paintItemLabels(QPainter& p)
{
    const ChartOption& o = m_option;
    const Palette pal = palette(m_dark);
    p.setFont(font(11));
    p.setPen(pal.subtext);
    const QFontMetricsF fm(p.font());
    for (const ItemGeometry& g : std::as_const(m_items)) {
        if (g.series < 0)
            continue;
        const Series& s = o.series.at(g.series);
        if (!s.showItemLabel || s.type == Series::Pie || s.type == Series::Candlestick)
            continue;
        const DataPoint& d = s.data.at(g.index);
        const QString value = formatNumber(d.dims >= 2 && s.type == Series::Scatter ? d.v[1] : d.v[0]);
        const QString text = s.labelFormatter.isEmpty() ? value : applyTemplate(s.labelFormatter, s.name, d.name.isEmpty() ? categoryName(g.index) : d.name, value, {});
        const double w = fm.horizontalAdvance(text) + 4;
        QPointF at = g.rect.isNull() ? g.point - QPointF(0, g.radius + 4)
                   : m_horizontal ? QPointF(g.rect.right() + w / 2 + 4, g.rect.center().y())
                                  : QPointF(g.rect.center().x(), g.rect.top() - 4);
        p.drawText(QRectF(at.x() - w / 2, at.y() - fm.height() + (m_horizontal && !g.rect.isNull() ? fm.height() / 2 : 0), w, fm.height()), Qt::AlignCenter, text);
    }
}

}  // namespace lumova::charts

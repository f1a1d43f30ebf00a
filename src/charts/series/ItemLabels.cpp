/*
 * Builds the texts that describe an item and draws value labels next to bars and line points.
 * itemValueText and itemName format a data point from the series type, the axes and the geometry
 * in m_geo. paintItemLabels reads the laid-out g.points and places each label from them, so it
 * depends on layout having filled those points.
 */
#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace lumova::charts {

// The value of an item as tooltips and labels show it.
QString ChartRenderer::itemValueText(int series, qsizetype index) const
{
    const Series& s = m_option.series.at(series);
    const DataPoint& d = s.data.at(index);
    // An item with no values shows a dash.
    if (d.dims == 0)
        return QStringLiteral("-");
    if (s.type == Series::Candlestick)
        return QStringLiteral("%1 / %2 / %3 / %4").arg(formatNumber(d.v[0]), formatNumber(d.v[1]),
                                                       formatNumber(d.v[2]), formatNumber(d.v[3]));
    const SeriesGeometry& g = m_geo.at(series);
    // Horizontal series keep their value in x rather than y.
    const double value = g.horizontal ? d.x : d.y;
    if (std::isnan(value))
        return QStringLiteral("-");
    // A scatter series on a continuous axis shows both coordinates, as in "3, 7".
    if (!baseScale(series).category() && s.type == Series::Scatter)
        return QStringLiteral("%1, %2").arg(m_x.text(d.x), valueScale(series).text(d.y));
    return valueScale(series).text(value);
}

// The name of an item: its own name, else its category, else its place on a continuous axis.
QString ChartRenderer::itemName(int series, qsizetype index) const
{
    const DataPoint& d = m_option.series.at(series).data.at(index);
    if (!d.name.isEmpty())
        return d.name;
    const SeriesGeometry& g = m_geo.at(series);
    // An item past the positions, or one with no position, has no name.
    if (index >= g.pos.size() || std::isnan(g.pos[index]))
        return {};
    const Scale& bs = baseScale(series);
    if (bs.category())
        return categoryName(bs, int(g.pos[index]));
    if (m_option.series.at(series).type == Series::Scatter)
        return {};
    return bs.text(g.pos[index]);
}

// Value labels over bars and points when the series asks for them (and there is room).
void ChartRenderer::paintItemLabels(QPainter& p)
{
    const ChartOption& o = m_option;
    const Palette pal = palette(m_dark);
    p.setFont(font(11));
    p.setPen(pal.subtext);
    const QFontMetricsF fm(p.font());
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (!s.showItemLabel || s.type == Series::Pie || s.type == Series::Candlestick || !seriesVisible(i))
            continue;
        const SeriesGeometry& g = m_geo.at(i);
        const double length = g.horizontal ? m_plot.height() : m_plot.width();
        // A series is skipped when it has more than one point per 12 pixels: a 400-pixel plot
        // allows at most 33 labelled points.
        if (g.points.size() > length / 12)
            continue;
        for (qsizetype j = 0; j < g.points.size(); ++j) {
            const QPointF q = g.points.at(j);
            if (std::isnan(q.x()) || std::isnan(q.y()))
                continue;
            const QString value = itemValueText(i, j);
            const QString text = s.labelFormatter.isEmpty() ? value : applyTemplate(s.labelFormatter, s.name, itemName(i, j), value, {});
            const double w = fm.horizontalAdvance(text) + 4;
            const bool bar = s.type == Series::Bar;
            // Horizontal bars put the label 4 pixels past the bar's end, and vertical bars put it
            // above the top. Other series lift it above the symbol by half the symbol size.
            const QRectF r = bar && g.horizontal ? QRectF(q.x() + 4, q.y() - fm.height() / 2, w, fm.height())
                           : bar ? QRectF(q.x() - w / 2, q.y() - fm.height() - 2, w, fm.height())
                                 : QRectF(q.x() - w / 2, q.y() - s.symbolSize / 2 - fm.height() - 2, w, fm.height());
            p.drawText(r, Qt::AlignCenter, text);
        }
    }
}

}  // namespace lumova::charts

/*
 * Lays out and paints candlestick series. layoutCandlesticks turns each item's open and close into
 * a body rectangle and a top point in the series' entry of m_geo, using the base scale for
 * position and the value scale for height. paintCandlesticks then reads those rectangles, so
 * layout has to run first. For each item it draws the wick from high to low and fills the body
 * over it.
 */
#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>

#include <algorithm>

// Candlesticks: [open, close, low, high] per category, rising red and falling green by default.
namespace lumova::charts {

void ChartRenderer::layoutCandlesticks()
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Candlestick || !seriesVisible(i))
            continue;
        SeriesGeometry& g = m_geo[i];
        const Scale& bs = baseScale(i);
        const Scale& vs = valueScale(i);
        // The body is 60% of the category band, kept between 1 and 24 pixels. A 50-pixel band
        // gives 30, which is capped to 24; a 1-pixel band gives 0.6, which is raised to 1.
        const double width = std::clamp(bs.band() * 0.6, 1.0, 24.0);
        // Default QRectF values are null, so skipped items stay null and the painter passes over
        // them.
        g.rects = QVector<QRectF>(g.pos.size());
        g.points = QVector<QPointF>(g.pos.size(), QPointF(kNaN, kNaN));
        for (qsizetype j = 0; j < g.pos.size(); ++j) {
            const DataPoint& d = s.data.at(j);
            // Items need all four values, and category positions at or past the category count are
            // off the axis.
            if (std::isnan(g.pos[j]) || d.dims < 4 || (bs.category() && g.pos[j] >= bs.count))
                continue;
            const double c = bs.map(g.pos[j]);
            const double top = vs.map(std::max(d.v[0], d.v[1])), bottom = vs.map(std::min(d.v[0], d.v[1]));
            if (std::isnan(top) || std::isnan(bottom))
                continue;
            // A height of at least 1 pixel keeps a body visible when open equals close.
            g.rects[j] = QRectF(c - width / 2, std::min(top, bottom), width, std::max(1.0, std::abs(bottom - top)));
            g.points[j] = QPointF(c, std::min(top, bottom));
        }
    }
}

void ChartRenderer::paintCandlesticks(QPainter& p)
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Candlestick || !seriesVisible(i))
            continue;
        const SeriesGeometry& g = m_geo.at(i);
        const Scale& vs = valueScale(i);
        for (qsizetype j = 0; j < g.rects.size(); ++j) {
            if (g.rects.at(j).isNull())
                continue;
            const DataPoint& d = s.data.at(j);
            // Equal open and close counts as rising.
            const bool up = d.v[1] >= d.v[0];
            const QColor colour = up ? (s.upColor.isValid() ? s.upColor : QColor("#e85d5d"))
                                     : (s.downColor.isValid() ? s.downColor : QColor("#34b37e"));
            // Rounding and adding 0.5 centres the 1-pixel wick on a pixel column, so it is drawn
            // sharp.
            const double x = std::round(g.rects.at(j).center().x()) + 0.5;
            p.setPen(QPen(colour, 1));
            p.drawLine(QPointF(x, vs.map(d.v[3])), QPointF(x, vs.map(d.v[2])));
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            p.drawRect(g.rects.at(j));
        }
    }
}

}  // namespace lumova::charts

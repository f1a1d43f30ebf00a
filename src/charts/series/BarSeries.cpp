/*
 * Lays out and paints bar series. layoutBars first collects the bar groups, each unstacked series
 * alone and series sharing a stack together. It then gives each bar series a slot within the room
 * of each place, a rectangle from base to top clamped to the value axis, and a point at the middle
 * of the bar's end. Skipped items keep a null rectangle and a NaN point. paintBars draws those
 * rectangles with rounded corners when the series asks, or merges them into one-pixel columns when
 * there are more bars than pixels.
 */
#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>

#include <algorithm>

// Bars: grouped side by side per category (a `stack` shares one place), vertical or horizontal by
// the axes, on category axes or at their x on value and time axes.
namespace lumova::charts {

void ChartRenderer::layoutBars()
{
    const ChartOption& o = m_option;
    const int n = int(o.series.size());
    QStringList groups;
    for (int i = 0; i < n; ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Bar || !seriesVisible(i))
            continue;
        // Unstacked series get a key unique to their index, so each forms its own group; groups
        // are ordered by first appearance.
        const QString key = s.stack.isEmpty() ? QStringLiteral("#%1").arg(i) : s.stack;
        if (!groups.contains(key))
            groups.append(key);
    }
    for (int i = 0; i < n; ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Bar || !seriesVisible(i))
            continue;
        SeriesGeometry& g = m_geo[i];
        const Scale& bs = baseScale(i);
        const Scale& vs = valueScale(i);
        // The room for one place: a category band, or the smallest gap between places.
        double band = bs.band();
        if (!bs.category()) {
            // On value and time axes the room is the smallest pixel distance between consecutive
            // positions in g.order, starting from the span divided by the item count. Distances of
            // half a pixel or less are ignored as repeats.
            double gap = std::abs(bs.end - bs.start) / std::max<qsizetype>(1, g.order.size());
            for (qsizetype k = 1; k < g.order.size(); ++k) {
                const double d = std::abs(bs.map(g.pos[g.order[k]]) - bs.map(g.pos[g.order[k - 1]]));
                if (d > 0.5)
                    gap = std::min(gap, d);
            }
            band = gap;
        }
        const QString key = s.stack.isEmpty() ? QStringLiteral("#%1").arg(i) : s.stack;
        const int gi = int(groups.indexOf(key));
        // 80% of the room is shared by the groups, with gaps of 30% of a bar: band 100 with 3
        // groups gives 80 / 3.6 ≈ 22.2 per bar.
        const double autoWidth = band * 0.8 / (groups.size() + (groups.size() - 1) * 0.3);
        double width = s.barWidth.isSet() ? s.barWidth.resolve(band, autoWidth) : autoWidth;
        if (s.barMaxWidth.isSet())
            width = std::min(width, s.barMaxWidth.resolve(band, width));
        // The width is kept between 1 pixel and the band, or held at the band when the band is
        // under 1 pixel.
        width = std::clamp(width, std::min(1.0, band), std::max(1.0, band));
        const double groupSpan = groups.size() * width + (groups.size() - 1) * width * 0.3;
        // Group gi takes its slot within the centred group span. With 3 bars of 22.2 the span is
        // 80, so their left edges sit at -40, -11.1 and 17.8 from the centre.
        const double offset = -groupSpan / 2 + gi * width * 1.3;
        g.rects = QVector<QRectF>(g.pos.size());
        g.points = QVector<QPointF>(g.pos.size(), QPointF(kNaN, kNaN));
        // A bar stands on 0, or on the axis' end nearest to it (log axes, ranges without 0).
        const double lo = std::min(vs.min, vs.max), hi = std::max(vs.min, vs.max);
        for (qsizetype j = 0; j < g.pos.size(); ++j) {
            if (std::isnan(g.pos[j]) || std::isnan(g.top[j]))
                continue;
            // Category positions outside 0..count - 1 get no bar.
            if (bs.category() && (g.pos[j] < 0 || g.pos[j] >= bs.count))
                continue;
            const double c = bs.map(g.pos[j]);
            // Base and top are clamped into the axis range. A log axis whose range lacks 0 starts
            // bars at its low end, and bars past a fixed bound stop at it.
            const double a = vs.map(std::clamp(g.base[j], lo, hi));
            const double b = vs.map(std::clamp(g.top[j], lo, hi));
            if (std::isnan(a) || std::isnan(b) || std::isnan(c))
                continue;
            g.rects[j] = g.horizontal ? QRectF(QPointF(std::min(a, b), c + offset), QSizeF(std::abs(b - a), width))
                                      : QRectF(QPointF(c + offset, std::min(a, b)), QSizeF(width, std::abs(b - a)));
            g.points[j] = g.horizontal ? QPointF(b, c + offset + width / 2) : QPointF(c + offset + width / 2, b);
        }
    }
}

void ChartRenderer::paintBars(QPainter& p)
{
    const ChartOption& o = m_option;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Bar || !seriesVisible(i))
            continue;
        const SeriesGeometry& g = m_geo.at(i);
        const QColor colour = seriesColour(i);
        const double length = g.horizontal ? m_plot.height() : m_plot.width();
        // This path runs when bars outnumber pixels along the base axis.
        if (g.rects.size() > length) {
            // More bars than pixels: one bar per pixel column, from the lowest foot to the
            // highest end of the bars that fall in it.
            QVector<QRectF> columns(int(length) + 2);
            const double origin = g.horizontal ? m_plot.top() : m_plot.left();
            for (const QRectF& r : g.rects) {
                if (r.isNull())
                    continue;
                // Each bar goes to the column of its centre, clamped into the array. Per-item
                // colours are not used here; every column takes the series colour.
                const double c = (g.horizontal ? r.center().y() : r.center().x()) - origin;
                const int k = std::clamp(int(c), 0, int(columns.size()) - 1);
                const QRectF line = g.horizontal ? QRectF(r.left(), origin + k, r.width(), 1)
                                                 : QRectF(origin + k, r.top(), 1, r.height());
                columns[k] = columns[k].isNull() ? line : columns[k].united(line);
            }
            p.setBrush(colour);
            for (const QRectF& r : std::as_const(columns))
                if (!r.isNull())
                    p.drawRect(r);
            continue;
        }
        for (qsizetype j = 0; j < g.rects.size(); ++j) {
            const QRectF& rect = g.rects.at(j);
            if (rect.isNull())
                continue;
            const DataPoint& d = s.data.at(j);
            p.setBrush(d.color.isValid() ? d.color : colour);
            const double* r = s.borderRadius;
            // Zero radii on all four corners draw a plain rectangle.
            if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) {
                p.drawRect(rect);
                continue;
            }
            // Corners as the schema orders them: top-left, top-right, bottom-right, bottom-left.
            const QRectF b = rect;
            // Each radius is limited to half the shorter side, so neighbouring corners cannot
            // overlap.
            const double lim = std::min(b.width(), b.height()) / 2;
            const double tl = std::min(r[0], lim), tr = std::min(r[1], lim), br = std::min(r[2], lim), bl = std::min(r[3], lim);
            QPainterPath path;
            path.moveTo(b.left() + tl, b.top());
            path.lineTo(b.right() - tr, b.top());
            // Each corner is a quadratic curve with the rectangle's corner as its control point.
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

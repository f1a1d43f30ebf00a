#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>

#include <algorithm>
#include <QPainterPath>

namespace lumova::charts {

QPainterPath ChartRenderer::linePath(const QVector<QPointF>& pts, bool smooth, bool step) const
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts.first());
    if (step) {
        for (int i = 1; i < pts.size(); ++i) {
            const double midX = (pts[i - 1].x() + pts[i].x()) / 2;
            path.lineTo(midX, pts[i - 1].y());
            path.lineTo(midX, pts[i].y());
            path.lineTo(pts[i]);
        }
        return path;
    }
    if (!smooth || pts.size() < 3) {
        for (int i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        return path;
    }
    // Monotone cubic along the x direction: smooth, without overshooting the data.
    const int n = int(pts.size());
    QVector<double> slope(n - 1), tangent(n);
    for (int i = 0; i < n - 1; ++i) {
        const double dx = pts[i + 1].x() - pts[i].x();
        slope[i] = dx == 0 ? 0 : (pts[i + 1].y() - pts[i].y()) / dx;
    }
    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    for (int i = 1; i < n - 1; ++i)
        tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0 : 2 / (1 / slope[i - 1] + 1 / slope[i]);
    for (int i = 0; i < n - 1; ++i) {
        const double dx = (pts[i + 1].x() - pts[i].x()) / 3;
        path.cubicTo(QPointF(pts[i].x() + dx, pts[i].y() + tangent[i] * dx),
                     QPointF(pts[i + 1].x() - dx, pts[i + 1].y() - tangent[i + 1] * dx), pts[i + 1]);
    }
    return path;
}

// Lines with their areas (stacked areas fill down to the series below) and symbols.
void ChartRenderer::paintLines(QPainter& p)
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Line || !seriesVisible(i))
            continue;
        const QColor colour = seriesColour(i);
        QVector<ItemGeometry> points;
        for (const ItemGeometry& g : std::as_const(m_items))
            if (g.series == i)
                points.append(g);
        const Scale& cs = m_horizontal ? m_y : m_x;
        const Scale& vs = m_horizontal ? m_x : (o.hasY2 && s.yAxisIndex == 1 && !m_y2.ticks.isEmpty() ? m_y2 : m_y);
        // Runs of consecutive points; a missing value breaks the line.
        QVector<QVector<int>> runs;
        int previous = -2;
        for (int k = 0; k < points.size(); ++k) {
            if (points[k].index != previous + 1 || runs.isEmpty())
                runs.append(QVector<int>());
            runs.last().append(k);
            previous = points[k].index;
        }
        for (const QVector<int>& run : runs) {
            QVector<QPointF> top, base;
            for (int k : run) {
                top.append(points[k].point);
                const double b = s.stack.isEmpty() ? std::clamp(0.0, vs.min, vs.max) : m_base[i][points[k].index];
                const double bv = vs.map(std::clamp(b, vs.min, vs.max)), c = cs.map(points[k].index);
                base.append(m_horizontal ? QPointF(bv, c) : QPointF(c, bv));
            }
            if (m_horizontal) {
                // Smooth along the category direction: swap x and y for the spline.
                auto swap = [](QVector<QPointF> v) { for (QPointF& q : v) q = QPointF(q.y(), q.x()); return v; };
                QPainterPath t = linePath(swap(top), s.smooth, s.step);
                QTransform flip(0, 1, 1, 0, 0, 0);
                QPainterPath line = flip.map(t);
                if (s.area) {
                    QPainterPath area = line;
                    QPainterPath b = flip.map(linePath(swap(base), s.smooth && !s.stack.isEmpty(), s.step)).toReversed();
                    area.connectPath(b);
                    area.closeSubpath();
                    QColor fill = s.areaColor.isValid() ? s.areaColor : colour;
                    fill.setAlphaF(float(s.areaOpacity));
                    p.fillPath(area, fill);
                }
                p.strokePath(line, QPen(colour, s.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            } else {
                const QPainterPath line = linePath(top, s.smooth, s.step);
                if (s.area) {
                    QPainterPath area = line;
                    area.connectPath(linePath(base, s.smooth && !s.stack.isEmpty(), s.step).toReversed());
                    area.closeSubpath();
                    QColor fill = s.areaColor.isValid() ? s.areaColor : colour;
                    if (s.areaColor.isValid() && s.areaColor.alpha() < 255) {
                        p.fillPath(area, fill);
                    } else {
                        QLinearGradient gradient(0, m_plot.top(), 0, m_plot.bottom());
                        QColor a = fill, b = fill;
                        a.setAlphaF(float(std::min(1.0, s.areaOpacity * 1.4)));
                        b.setAlphaF(float(s.areaOpacity * 0.25));
                        gradient.setColorAt(0, a);
                        gradient.setColorAt(1, b);
                        p.fillPath(area, gradient);
                    }
                }
                p.strokePath(line, QPen(colour, s.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
        }
        // Symbols, when there is room for them.
        if (s.showSymbol && s.symbolSize > 0 && cs.band() >= s.symbolSize * 2.5) {
            p.setPen(QPen(colour, 1.5));
            p.setBrush(m_surface);
            for (const ItemGeometry& g : points)
                p.drawEllipse(g.point, g.radius + 0.5, g.radius + 0.5);
        }
    }
}

}  // namespace lumova::charts

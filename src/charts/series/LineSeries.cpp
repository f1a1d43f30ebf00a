#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Lines (with areas, stacks, smoothing and steps) and the points of scatter series.
namespace lumova::charts {

QVector<QPointF> decimateColumns(const QVector<QPointF>& points, bool alongY)
{
    QVector<QPointF> out;
    out.reserve(std::min<qsizetype>(points.size(), 4096));
    qsizetype k = 0;
    const qsizetype n = points.size();
    while (k < n) {
        const double column = std::floor(alongY ? points[k].y() : points[k].x());
        qsizetype lo = k, hi = k, end = k + 1;
        while (end < n && std::floor(alongY ? points[end].y() : points[end].x()) == column) {
            const double v = alongY ? points[end].x() : points[end].y();
            if (v < (alongY ? points[lo].x() : points[lo].y()))
                lo = end;
            if (v > (alongY ? points[hi].x() : points[hi].y()))
                hi = end;
            ++end;
        }
        out.append(points[std::min(lo, hi)]);
        if (lo != hi)
            out.append(points[std::max(lo, hi)]);
        k = end;
    }
    return out;
}

void ChartRenderer::layoutPoints()
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if ((s.type != Series::Line && s.type != Series::Scatter) || !seriesVisible(i))
            continue;
        SeriesGeometry& g = m_geo[i];
        const Scale& bs = baseScale(i);
        const Scale& vs = valueScale(i);
        g.points = QVector<QPointF>(g.pos.size(), QPointF(kNaN, kNaN));
        for (qsizetype j = 0; j < g.pos.size(); ++j) {
            if (std::isnan(g.pos[j]) || (bs.category() && g.pos[j] >= bs.count))
                continue;
            const double c = bs.map(g.pos[j]), v = vs.map(g.top[j]);
            if (std::isnan(c) || std::isnan(v))
                continue;
            g.points[j] = g.horizontal ? QPointF(v, c) : QPointF(c, v);
        }
    }
}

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

// The fill of a line's area: its own colour when it sets one with transparency, else the line's
// colour fading away from the line.
QBrush ChartRenderer::areaBrush(const Series& s, const QColor& colour, bool horizontal) const
{
    const QColor fill = s.areaColor.isValid() ? s.areaColor : colour;
    if (s.areaColor.isValid() && s.areaColor.alpha() < 255)
        return fill;
    QLinearGradient gradient = horizontal ? QLinearGradient(m_plot.right(), 0, m_plot.left(), 0)
                                          : QLinearGradient(0, m_plot.top(), 0, m_plot.bottom());
    QColor a = fill, b = fill;
    a.setAlphaF(float(std::min(1.0, s.areaOpacity * 1.4)));
    b.setAlphaF(float(s.areaOpacity * 0.25));
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    return gradient;
}

// A run with more points than pixels: drawn as what it looks like at this size, one bar per
// pixel column from the column's lowest to its highest point (joined to the previous column),
// over an area whose top is the column's outermost point. A polyline of thousands of segments
// crossing back and forth costs the rasteriser seconds; these columns cost microseconds.
void ChartRenderer::paintDenseRun(QPainter& p, const Series& s, const SeriesGeometry& g, const QVector<qsizetype>& index,
                                  const QVector<QPointF>& run, double foot, const QColor& colour)
{
    const bool h = g.horizontal;
    const QVector<QPointF> columns = decimateColumns(run, h);
    auto along = [h](const QPointF& q) { return h ? q.y() : q.x(); };
    auto across = [h](const QPointF& q) { return h ? q.x() : q.y(); };
    auto rect = [h](double a, double from, double to, double width) {
        return h ? QRectF(std::min(from, to), a, std::abs(to - from), width) : QRectF(a, std::min(from, to), width, std::abs(to - from));
    };
    if (s.area) {
        // Outline of the outermost points, then back along the foot (or the stack below).
        QPolygonF area;
        const Scale& vs = valueScale(int(&g - m_geo.constData()));
        const double lo = std::min(vs.min, vs.max), hi = std::max(vs.min, vs.max);
        for (qsizetype k = 0; k < columns.size(); ++k) {
            const bool pair = k + 1 < columns.size() && std::floor(along(columns[k])) == std::floor(along(columns[k + 1]));
            QPointF q = columns[k];
            if (pair) {
                const QPointF r = columns[k + 1];
                q = std::abs(across(r) - foot) > std::abs(across(q) - foot) ? r : q;
                ++k;
            }
            area.append(q);
        }
        if (!s.stack.isEmpty()) {
            QVector<QPointF> base;
            for (qsizetype k : index) {
                const double bv = vs.map(std::clamp(g.base[k], lo, hi));
                base.append(h ? QPointF(bv, g.points[k].y()) : QPointF(g.points[k].x(), bv));
            }
            const QVector<QPointF> baseColumns = decimateColumns(base, h);
            for (qsizetype k = baseColumns.size() - 1; k >= 0; --k)
                area.append(baseColumns[k]);
        } else {
            area.append(h ? QPointF(foot, area.last().y()) : QPointF(area.last().x(), foot));
            area.append(h ? QPointF(foot, area.first().y()) : QPointF(area.first().x(), foot));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(areaBrush(s, colour, h));
        p.drawPolygon(area);
    }
    const double w = std::max(1.0, s.lineWidth);
    double previous = across(columns.first());
    qsizetype k = 0;
    while (k < columns.size()) {
        const double column = std::floor(along(columns[k]));
        double from = std::min(previous, across(columns[k])), to = std::max(previous, across(columns[k]));
        double last = across(columns[k]);
        if (k + 1 < columns.size() && std::floor(along(columns[k + 1])) == column) {
            from = std::min(from, across(columns[k + 1]));
            to = std::max(to, across(columns[k + 1]));
            last = across(columns[k + 1]);
            ++k;
        }
        p.fillRect(rect(column, from - w / 2, to + w / 2, 1), colour);
        previous = last;
        ++k;
    }
}

// Lines with their areas (stacked areas fill down to the series below, others down to the axis)
// and symbols. Runs of consecutive items are drawn as one line; a missing value breaks it. Runs
// denser than the pixels are drawn per pixel column.
void ChartRenderer::paintLines(QPainter& p)
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Line || !seriesVisible(i))
            continue;
        const SeriesGeometry& g = m_geo.at(i);
        const Scale& bs = baseScale(i);
        const Scale& vs = valueScale(i);
        const QColor colour = seriesColour(i);
        const bool h = g.horizontal;
        const double length = std::max(1.0, h ? m_plot.height() : m_plot.width());
        auto valid = [](const QPointF& q) { return !std::isnan(q.x()) && !std::isnan(q.y()); };
        auto swapped = [](QVector<QPointF> v) { for (QPointF& q : v) q = QPointF(q.y(), q.x()); return v; };
        // Paths are built along x: horizontal lines are built swapped and flipped back.
        auto path = [&](const QVector<QPointF>& pts, bool smooth) {
            if (!h)
                return linePath(pts, smooth, s.step);
            return QTransform(0, 1, 1, 0, 0, 0).map(linePath(swapped(pts), smooth, s.step));
        };
        // The foot of an unstacked area: 0 on the value axis, or the axis end nearest to it.
        const double lo = std::min(vs.min, vs.max), hi = std::max(vs.min, vs.max);
        const double foot = vs.map(vs.kind == Scale::Log ? lo : std::clamp(0.0, lo, hi));
        // Dense series (more points than half the pixels along the axis) are drawn per pixel
        // column, however many runs the missing values cut them into.
        qsizetype drawn = 0;
        for (const QPointF& q : g.points)
            drawn += valid(q);
        const bool dense = drawn > length / 2;
        qsizetype j = 0;
        while (j < g.points.size()) {
            QVector<QPointF> top;
            QVector<qsizetype> index;
            for (; j < g.points.size() && valid(g.points[j]); ++j) {
                top.append(g.points[j]);
                index.append(j);
            }
            ++j;
            if (top.isEmpty())
                continue;
            if (dense) {
                paintDenseRun(p, s, g, index, top, foot, colour);
                continue;
            }
            const QPainterPath line = path(top, s.smooth);
            if (s.area) {
                QVector<QPointF> base;
                if (!s.stack.isEmpty()) {
                    for (qsizetype k : std::as_const(index)) {
                        const double bv = vs.map(std::clamp(g.base[k], lo, hi));
                        const QPointF q = g.points[k];
                        base.append(h ? QPointF(bv, q.y()) : QPointF(q.x(), bv));
                    }
                } else {
                    const QPointF first = top.first(), last = top.last();
                    base = h ? QVector<QPointF>{QPointF(foot, first.y()), QPointF(foot, last.y())}
                             : QVector<QPointF>{QPointF(first.x(), foot), QPointF(last.x(), foot)};
                }
                QPainterPath area = line;
                area.connectPath(path(base, s.smooth && !s.stack.isEmpty()).toReversed());
                area.closeSubpath();
                p.fillPath(area, areaBrush(s, colour, h));
            }
            p.strokePath(line, QPen(colour, s.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        // Symbols, when there is room for them.
        const double spacing = bs.category() ? bs.band() : length / double(std::max<qsizetype>(1, drawn));
        if (s.showSymbol && s.symbolSize > 0 && spacing >= s.symbolSize * 2.5) {
            p.setPen(QPen(colour, 1.5));
            p.setBrush(m_surface);
            const double r = s.symbolSize / 2 + 0.5;
            for (const QPointF& q : g.points)
                if (valid(q))
                    p.drawEllipse(q, r, r);
        }
    }
}

}  // namespace lumova::charts

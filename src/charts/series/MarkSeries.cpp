/*
 * Turns each series' mark lines and mark points into MarkGeometry entries appended to m_marks, and
 * paints them afterwards. The layout resolves each mark to a value, either fixed or a statistic
 * computed over the items that have a position. It maps that value through the x axis or the
 * series' y axis. Marks that fall outside the plot are dropped. The painter draws lines dashed
 * with a text at their end and points as pins, each in the colour of its series.
 */
#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// markLine and markPoint: reference lines across the plot and pins over items, at a statistic of
// the series (average, max, min) or at a fixed place.
namespace lumova::charts {

void ChartRenderer::layoutMarks()
{
    const ChartOption& o = m_option;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type == Series::Pie || !seriesVisible(i) || (s.markLines.isEmpty() && s.markPoints.isEmpty()))
            continue;
        const SeriesGeometry& g = m_geo.at(i);
        // The second y axis is used only when the chart has one and the series is assigned to
        // index 1.
        const Scale& ys = o.hasY2 && s.yAxisIndex == 1 ? m_y2 : m_y;
        auto scaleOf = [&](int dim) -> const Scale& { return dim == 0 ? m_x : ys; };
        const int valueDim = g.horizontal ? 0 : 1;
        auto valueOf = [&](const DataPoint& d, int dim) {
            if (s.type == Series::Candlestick)
                return d.dims >= 4 ? d.v[1] : kNaN;
            return dim == 0 ? d.x : d.y;
        };
        // Statistics over the drawn items on a dimension: the value and, for max and min, the item.
        auto statistic = [&](Mark::Kind kind, int dim, qsizetype* item) {
            double sum = 0, best = kNaN;
            qsizetype count = 0;
            *item = -1;
            for (qsizetype j = 0; j < s.data.size(); ++j) {
                // Only items with a base position count, so the statistic matches what is drawn.
                if (j >= g.pos.size() || std::isnan(g.pos[j]))
                    continue;
                const double v = valueOf(s.data.at(j), dim);
                if (std::isnan(v))
                    continue;
                sum += v;
                ++count;
                // The first valid value seeds best, and the strict comparison keeps the earliest
                // item on ties. The kept item is only used for Max and Min.
                if (std::isnan(best) || (kind == Mark::Max ? v > best : v < best)) {
                    best = v;
                    *item = j;
                }
            }
            // With no valid values the result is NaN, so no mark is made from nothing.
            if (count == 0)
                return kNaN;
            return kind == Mark::Average ? sum / double(count) : best;
        };
        auto text = [&](const Scale& sc, double v) {
            return sc.category() ? categoryName(sc, int(v)) : sc.text(v);
        };
        for (const Mark& m : s.markLines) {
            // A negative dim means the series' value dimension.
            const int dim = m.dim >= 0 ? m.dim : valueDim;
            qsizetype item = -1;
            const double v = m.kind == Mark::Fixed ? m.value : statistic(m.kind, dim, &item);
            const Scale& sc = scaleOf(dim);
            const double at = sc.map(v);
            if (std::isnan(at))
                continue;
            MarkGeometry mark;
            mark.series = i;
            mark.line = true;
            // A value on x is a vertical line; a value on y a horizontal one.
            mark.from = dim == 0 ? QPointF(at, m_plot.bottom()) : QPointF(m_plot.left(), at);
            mark.to = dim == 0 ? QPointF(at, m_plot.top()) : QPointF(m_plot.right(), at);
            // Averages on numeric axes are rounded to two decimals, so 12.3456 shows as 12.35.
            // Category and time axes use their own text.
            mark.text = m.kind == Mark::Average && !sc.category() && sc.kind != Scale::Time
                            ? formatNumber(std::round(v * 100) / 100) : text(sc, v);
            // A line is kept when either end lies inside the plot grown by one pixel.
            if (m_plot.adjusted(-1, -1, 1, 1).contains(mark.from) || m_plot.adjusted(-1, -1, 1, 1).contains(mark.to))
                m_marks.append(mark);
        }
        for (const Mark& m : s.markPoints) {
            MarkGeometry mark;
            mark.series = i;
            mark.line = false;
            if (m.hasCoord) {
                mark.to = QPointF(m_x.map(m.coord[0]), ys.map(m.coord[1]));
                // The explicit value is shown if it is set, else the coordinate on the value
                // dimension.
                const double shown = !std::isnan(m.value) ? m.value : m.coord[valueDim];
                mark.text = std::isnan(m.value) && scaleOf(valueDim).category() ? categoryName(scaleOf(valueDim), int(shown))
                                                                               : formatNumber(shown);
            } else if (m.kind != Mark::Fixed) {
                qsizetype item = -1;
                const double v = statistic(m.kind, valueDim, &item);
                if (std::isnan(v))
                    continue;
                // An average has no item, and neither does a statistic whose item has no point.
                // The pin is then centred on the plot across the axis and placed at the value
                // along it.
                if (m.kind == Mark::Average || item < 0 || item >= g.points.size()) {
                    const double at = scaleOf(valueDim).map(v);
                    mark.to = valueDim == 1 ? QPointF(m_plot.center().x(), at) : QPointF(at, m_plot.center().y());
                } else {
                    mark.to = g.points.at(item);
                }
                mark.text = m.kind == Mark::Average ? formatNumber(std::round(v * 100) / 100) : scaleOf(valueDim).text(v);
            } else {
                continue;
            }
            // Pins whose tip is not a number, or lies outside the plot, are dropped.
            if (!std::isnan(mark.to.x()) && !std::isnan(mark.to.y()) && m_plot.adjusted(-1, -1, 1, 1).contains(mark.to))
                m_marks.append(mark);
        }
    }
}

void ChartRenderer::paintMarks(QPainter& p)
{
    if (m_marks.isEmpty())
        return;
    p.setFont(font(11));
    const QFontMetricsF fm(p.font());
    for (const MarkGeometry& m : std::as_const(m_marks)) {
        const QColor colour = seriesColour(m.series);
        if (m.line) {
            p.setPen(QPen(colour, 1.2, Qt::DashLine));
            p.drawLine(m.from, m.to);
            // The value at the line's end, inside the plot.
            const double w = fm.horizontalAdvance(m.text) + 4;
            // Equal x means a vertical line. Its text sits below the top end, while a horizontal
            // line's text sits above its right end, inside the plot.
            const bool vertical = m.from.x() == m.to.x();
            const QRectF r = vertical ? QRectF(m.to.x() - w / 2, m.to.y(), w, fm.height())
                                      : QRectF(m.to.x() - w - 2, m.to.y() - fm.height() - 1, w, fm.height());
            p.setPen(colour);
            p.drawText(r, Qt::AlignCenter, m.text);
            continue;
        }
        // A pin whose tip touches the item, with the value inside its head.
        const double w = std::max(26.0, fm.horizontalAdvance(m.text) + 10), h = 20;
        // The head is 20 pixels tall and at least 26 wide, and ends 7 pixels above the item so
        // that the tip bridges the gap.
        const QRectF head(m.to.x() - w / 2, m.to.y() - h - 7, w, h);
        QPainterPath pin;
        pin.addRoundedRect(head, h / 2, h / 2);
        QPainterPath tip;
        tip.moveTo(m.to.x() - 5, head.bottom() - 1);
        tip.lineTo(m.to.x(), m.to.y());
        tip.lineTo(m.to.x() + 5, head.bottom() - 1);
        tip.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Uniting the head and the tip makes one outline filled in a single call.
        p.drawPath(pin.united(tip));
        p.setPen(Qt::white);
        p.drawText(head, Qt::AlignCenter, m.text);
    }
}

}  // namespace lumova::charts

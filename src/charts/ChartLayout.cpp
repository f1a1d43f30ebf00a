/*
 * Lays out the frame of a chart step by step, with each step reading what earlier steps stored.
 * layoutCartesian rebuilds m_geo, marks which series sit on the plot, and then runs the stack,
 * scale, plot and per-series layouts in order. layoutStacks fills each item's pos, base and top.
 * layoutScales derives axis extents from those. layoutPlot sizes the plot from title, legend and
 * label metrics, sets each scale's pixel ends, and builds the per-series lookups that nearestItem
 * searches. layoutTitle and paintTitle place and draw the title and subtext.
 */
#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QtMath>

#include <algorithm>

// The frame of a chart: title, the cartesian plot area, stacks and the scales of the axes. The
// series files place their items inside it.
namespace lumova::charts {

void ChartRenderer::layoutTitle()
{
    const Title& t = m_option.title;
    // The rect is reset first, so a hidden title leaves an invalid rect, which layoutPlot tests.
    m_titleRect = {};
    if (!t.show)
        return;
    const QFontMetricsF main(font(16, true)), sub(font(12));
    const double w = std::max(main.horizontalAdvance(t.text), sub.horizontalAdvance(t.subtext));
    // The height is one line for the title plus one line and a 4 px gap for the subtext. With only
    // a subtext it is sub.height() + 4.
    const double h = (t.text.isEmpty() ? 0 : main.height()) + (t.subtext.isEmpty() ? 0 : sub.height() + 4);
    const double x = horizontalPlace(t.box, w, m_size.width(), kPad);
    const double y = verticalPlace(t.box, h, m_size.height(), 6);
    m_titleRect = QRectF(x, y, w, h);
}

void ChartRenderer::paintTitle(QPainter& p)
{
    const Title& t = m_option.title;
    if (!t.show)
        return;
    const Palette c = palette(m_dark);
    const bool centred = t.box.left.kind == Length::Keyword && t.box.left.keyword == QLatin1String("center");
    // The title is right-aligned when left is the keyword "right", or when only right is set.
    const bool rightAligned = (t.box.left.kind == Length::Keyword && t.box.left.keyword == QLatin1String("right"))
                           || (!t.box.left.isSet() && t.box.right.isSet());
    const int align = centred ? Qt::AlignHCenter : rightAligned ? Qt::AlignRight : Qt::AlignLeft;
    double y = m_titleRect.top();
    if (!t.text.isEmpty()) {
        p.setFont(font(16, true));
        p.setPen(c.text);
        const double h = QFontMetricsF(p.font()).height();
        p.drawText(QRectF(m_titleRect.left(), y, m_titleRect.width(), h), align | Qt::AlignVCenter, t.text);
        // This step matches the 4 px gap counted in layoutTitle.
        y += h + 4;
    }
    if (!t.subtext.isEmpty()) {
        p.setFont(font(12));
        p.setPen(c.subtext);
        p.drawText(QRectF(m_titleRect.left(), y, m_titleRect.width(), QFontMetricsF(p.font()).height()),
                   align | Qt::AlignVCenter, t.subtext);
    }
}

void ChartRenderer::layoutCartesian()
{
    const ChartOption& o = m_option;
    // Geometry is rebuilt from scratch on each layout. Pie series keep an empty entry, so indices
    // still line up with o.series.
    m_geo = QVector<SeriesGeometry>(o.series.size());
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type == Series::Pie)
            continue;
        m_hasCartesian = true;
        SeriesGeometry& g = m_geo[i];
        g.horizontal = s.horizontal;
        // Value axis codes are 0 for x, 1 for y and 2 for the second y. A horizontal series
        // carries its values on x.
        g.valueAxis = s.horizontal ? 0 : (o.hasY2 && s.yAxisIndex == 1 ? 2 : 1);
    }
    if (!m_hasCartesian)
        return;
    // The order matters: scales need the stacked extents, the plot needs the scale labels, and the
    // series layouts need the plot's pixel ranges.
    layoutStacks();
    layoutScales();
    layoutPlot();
    layoutBars();
    layoutCandlesticks();
    layoutPoints();
    layoutMarks();
}

// Each visible item gets its place on the base axis and an extent on the value axis; series of
// one `stack` pile up (positives and negatives apart) at equal places on the base axis.
void ChartRenderer::layoutStacks()
{
    const ChartOption& o = m_option;
    QHash<QString, QHash<double, double>> positive, negative;
    QHash<QString, QVector<double>> positiveLists, negativeLists;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type == Series::Pie)
            continue;
        SeriesGeometry& g = m_geo[i];
        const qsizetype n = s.data.size();
        // Items start as NaN, so hidden series and skipped items keep NaN positions, and later
        // loops skip them.
        g.pos = QVector<double>(n, kNaN);
        g.base = QVector<double>(n, kNaN);
        g.top = QVector<double>(n, kNaN);
        if (!seriesVisible(i))
            continue;
        // Only bars and lines stack. A scatter series with a stack still gets base 0.
        const bool stacked = !s.stack.isEmpty() && (s.type == Series::Bar || s.type == Series::Line);
        QHash<double, double>& up = positive[s.stack];
        QHash<double, double>& down = negative[s.stack];
        QVector<double>& upList = positiveLists[s.stack];
        QVector<double>& downList = negativeLists[s.stack];
        const bool categoryBase = o.axisOf(s, g.horizontal ? 1 : 0).category();
        for (qsizetype j = 0; j < n; ++j) {
            const DataPoint& d = s.data.at(j);
            const double pos = g.horizontal ? d.y : d.x;
            if (s.type == Series::Candlestick) {
                if (d.dims < 4 || std::isnan(pos))
                    continue;
                g.pos[j] = pos;
                // A candlestick spans from the smallest to the largest of its four values. For
                // example, 10, 12, 8, 14 gives base 8 and top 14.
                g.base[j] = std::min({d.v[0], d.v[1], d.v[2], d.v[3]});
                g.top[j] = std::max({d.v[0], d.v[1], d.v[2], d.v[3]});
                continue;
            }
            const double value = g.horizontal ? d.x : d.y;
            if (std::isnan(pos) || std::isnan(value))
                continue;
            g.pos[j] = pos;
            double base = 0;
            if (stacked) {
                // Category places are small whole numbers: a list per stack, else a hash.
                if (categoryBase && pos >= 0 && pos < kMaxCategories) {
                    QVector<double>& list = (value >= 0 ? upList : downList);
                    if (list.size() <= qsizetype(pos))
                        list.resize(qsizetype(pos) + 1, 0.0);
                    double& acc = list[qsizetype(pos)];
                    base = acc;
                    acc += value;
                } else {
                    // Each stack key keeps separate running sums for positive and negative values.
                    // In stack "a", value 3 at pos 1 gives base 0 and top 3; a later series' value
                    // 2 there gives base 3 and top 5; value -1 there gives base 0 and top -1.
                    double& acc = (value >= 0 ? up : down)[pos];
                    base = acc;
                    acc += value;
                }
            }
            // A scatter item's base equals its value, so it extends the axis only by its own point
            // and not from zero.
            g.base[j] = s.type == Series::Scatter ? value : base;
            g.top[j] = base + value;
        }
    }
}

void ChartRenderer::layoutScales()
{
    const ChartOption& o = m_option;
    // Extents per axis: 0 x, 1 y, 2 the second y axis.
    double lo[3], hi[3];
    bool bars[3] = {false, false, false};
    for (int a = 0; a < 3; ++a) {
        // Each range starts empty. An axis with no finite values keeps lo above hi when it is
        // passed to the Scale builders.
        lo[a] = std::numeric_limits<double>::max();
        hi[a] = std::numeric_limits<double>::lowest();
    }
    auto extend = [&](int axis, double v) {
        if (std::isfinite(v)) {
            lo[axis] = std::min(lo[axis], v);
            hi[axis] = std::max(hi[axis], v);
        }
    };
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if (s.type == Series::Pie || !seriesVisible(i))
            continue;
        const SeriesGeometry& g = m_geo.at(i);
        const int baseAxis = g.horizontal ? (o.hasY2 && s.yAxisIndex == 1 ? 2 : 1) : 0;
        // The bars flag for an axis is later passed into Scale::linear together with !axis.scale.
        bars[g.valueAxis] = bars[g.valueAxis] || s.type == Series::Bar;
        const bool logValue = (g.valueAxis == 0 ? o.xAxis : o.axisOf(s, 1)).type == Axis::Log;
        for (qsizetype j = 0; j < g.pos.size(); ++j) {
            if (std::isnan(g.pos[j]))
                continue;
            extend(baseAxis, g.pos[j]);
            extend(g.valueAxis, g.top[j]);
            if (!logValue || g.base[j] > 0)  // a bar's foot at 0 is not on a log axis
                extend(g.valueAxis, g.base[j]);
        }
        // Marks at fixed values widen the value axis so that they stay in view.
        for (const QVector<Mark>* marks : {&s.markLines, &s.markPoints})
            for (const Mark& m : *marks)
                if (m.kind == Mark::Fixed && !m.hasCoord && m.dim >= 0)
                    extend(m.dim == 0 ? 0 : g.horizontal ? baseAxis : g.valueAxis == 0 ? 1 : g.valueAxis, m.value);
    }
    auto build = [&](const Axis& axis, int a) {
        switch (axis.type) {
        case Axis::Category: return Scale::categories(axis, int(axis.data.size()));
        case Axis::Log: return Scale::logarithmic(axis, lo[a], hi[a]);
        case Axis::Time: return Scale::time(axis, lo[a], hi[a]);
        case Axis::Value: break;
        }
        return Scale::linear(axis, lo[a], hi[a], !axis.scale || bars[a]);
    };
    m_x = build(o.xAxis, 0);
    m_y = build(o.yAxis, 1);
    m_y2 = o.hasY2 ? build(o.yAxis2, 2) : Scale();
    // Clearing the ticks stops anything being drawn for a second axis that is absent.
    if (!o.hasY2)
        m_y2.ticks.clear();
}

// Plot rectangle: the grid box, shrunk by the axis labels when they are to be contained.
void ChartRenderer::layoutPlot()
{
    const ChartOption& o = m_option;
    const double W = m_size.width(), H = m_size.height();
    const Box& g = o.grid.box;
    // Keyword lengths are ignored here. The defaults are 10% of the width for left and right and
    // 60 px for top and bottom, so W = 800 gives 80 px on each side.
    const double left = g.left.isSet() && g.left.kind != Length::Keyword ? g.left.resolve(W) : W * 0.1;
    const double right = g.right.isSet() && g.right.kind != Length::Keyword ? g.right.resolve(W) : W * 0.1;
    const double top = g.top.isSet() && g.top.kind != Length::Keyword ? g.top.resolve(H) : 60;
    const double bottom = g.bottom.isSet() && g.bottom.kind != Length::Keyword ? g.bottom.resolve(H) : 60;
    QRectF plot(left, top, W - left - right, H - top - bottom);

    const QFontMetricsF fm(font(12));
    auto labelsWidth = [&](const Scale& sc, const Axis& axis) {
        double w = 0;
        if (!axis.show || !axis.showLabels)
            return 0.0;
        if (sc.category()) {
            // Widths are sampled on long axes. For example, 2000 categories give step 5, so 400
            // labels are measured.
            const int step = std::max(1, sc.count / 400);  // long axes: sample the widths
            for (int i = 0; i < sc.count; i += step)
                w = std::max(w, fm.horizontalAdvance(axis.data.at(i)));
        } else {
            for (const QString& label : sc.labels)
                w = std::max(w, fm.horizontalAdvance(label));
        }
        return w;
    };
    const Axis& xAxis = o.xAxis;
    const Axis& yAxis = o.yAxis;
    const double yLabelW = labelsWidth(m_y, yAxis);
    const double y2LabelW = o.hasY2 ? labelsWidth(m_y2, o.yAxis2) : 0;
    const double xLabelW = labelsWidth(m_x, xAxis);
    const double rotate = qDegreesToRadians(std::abs(xAxis.labelRotate));
    const double xLabelH = !xAxis.show || !xAxis.showLabels ? 0
                         : rotate > 0 ? xLabelW * std::sin(rotate) + fm.height() * std::cos(rotate)
                                      : fm.height();
    if (o.grid.containLabel) {
        plot.adjust(yLabelW + 8, 0, -(y2LabelW > 0 ? y2LabelW + 8 : 0), -(xLabelH + 8));
        if (rotate > 0)  // a rotated first label reaches left of its category
            plot.setLeft(std::max(plot.left(), left + std::min(xLabelW * std::cos(rotate), W * 0.25)));
    } else if (y2LabelW > 0) {
        // A second y axis needs its labels inside the chart even when the grid does not say so.
        plot.setRight(std::min(plot.right(), W - y2LabelW - 12));
    }
    // Keep clear of the title, a horizontal legend and the y axis names, whatever the grid says.
    double clear = 0;
    if (!(o.legend.vertical) && !m_legendItems.isEmpty()) {
        QRectF legendRect;
        for (const LegendItem& item : std::as_const(m_legendItems))
            legendRect = legendRect.united(item.rect);
        // A legend in the top third pushes the plot's top down. One in the bottom third pulls the
        // plot's bottom up above the legend and the x labels.
        if (legendRect.center().y() < H / 3)
            clear = legendRect.bottom();
        else if (legendRect.center().y() > H * 2 / 3)
            plot.setBottom(std::min(plot.bottom(), legendRect.top() - 8 - xLabelH - 8));
    }
    if (m_titleRect.isValid() && m_titleRect.center().y() < H / 3)
        clear = std::max(clear, m_titleRect.bottom());
    const bool yNamed = (!o.yAxis.name.isEmpty() && o.yAxis.show) || (o.hasY2 && !o.yAxis2.name.isEmpty());
    // For example, a title ending at 30 with a named y axis and a 14 px font puts the plot's top
    // at 56 or lower.
    plot.setTop(std::max(plot.top(), clear + (yNamed ? fm.height() + 12 : clear > 0 ? 10 : 0)));
    // The plot never shrinks below 20 px in either direction.
    if (plot.width() < 20)
        plot.setWidth(20);
    if (plot.height() < 20)
        plot.setHeight(20);
    m_plot = plot;

    m_x.start = plot.left();
    m_x.end = plot.right();
    // Upwards on the y axis: a category y axis lists its first category at the bottom.
    m_y.start = plot.bottom();
    m_y.end = plot.top();
    m_y2.start = plot.bottom();
    m_y2.end = plot.top();
    if (xAxis.inverse)
        std::swap(m_x.start, m_x.end);
    if (yAxis.inverse)
        std::swap(m_y.start, m_y.end);
    if (o.hasY2 && o.yAxis2.inverse)
        std::swap(m_y2.start, m_y2.end);

    // Category labels skip evenly so that they never overlap.
    auto interval = [&](const Scale& sc, const Axis& axis, bool vertical) {
        if (!sc.category() || sc.count == 0)
            return 0;
        if (axis.labelInterval >= 0)
            return axis.labelInterval;
        double need = vertical ? fm.height() : 0;
        if (!vertical) {
            const int step = std::max(1, sc.count / 400);
            for (int i = 0; i < sc.count; i += step) {
                const double w = fm.horizontalAdvance(axis.data.at(i));
                need = std::max(need, rotate > 0 ? std::min(w, fm.height() / std::max(0.2, std::sin(rotate))) : w);
            }
        }
        const double per = std::abs(sc.end - sc.start) / std::max(1, sc.count);
        // The result is how many labels are skipped between drawn ones. At 10 px per category, a
        // 44 px need gives ceil(50 / 10) − 1 = 4, so every fifth label is drawn.
        return std::max(0, int(std::ceil((need + 6) / std::max(per, 0.01))) - 1);
    };
    m_xLabelInterval = interval(m_x, xAxis, false);
    m_yLabelInterval = interval(m_y, yAxis, true);

    // Which item sits at each category (or the items in order along a continuous base axis), for
    // axis tooltips.
    for (int i = 0; i < m_geo.size(); ++i) {
        SeriesGeometry& g = m_geo[i];
        const Scale& bs = baseScale(i);
        if (g.pos.isEmpty())
            continue;
        if (!bs.category()) {
            for (int j = 0; j < g.pos.size(); ++j)
                if (!std::isnan(g.pos[j]))
                    g.order.append(j);
            // stable_sort keeps data order among equal positions. nearestItem binary-searches this
            // order.
            std::stable_sort(g.order.begin(), g.order.end(), [&](int a, int b) { return g.pos[a] < g.pos[b]; });
            continue;
        }
        g.byCategory = QVector<int>(bs.count, -1);
        for (int j = 0; j < g.pos.size(); ++j) {
            const double c = g.pos[j];
            // When several items share a category, the first one wins.
            if (!std::isnan(c) && c >= 0 && c < bs.count && g.byCategory[int(c)] < 0)
                g.byCategory[int(c)] = j;
        }
    }
}

int ChartRenderer::nearestItem(int series, double pos) const
{
    const SeriesGeometry& g = m_geo.at(series);
    if (!g.byCategory.isEmpty()) {
        const int c = int(pos);
        // Only whole-number positions match a category. Position 1.5 gives -1.
        return c >= 0 && c < g.byCategory.size() && double(c) == pos ? g.byCategory.at(c) : -1;
    }
    if (g.order.isEmpty())
        return -1;
    const auto it = std::lower_bound(g.order.begin(), g.order.end(), pos, [&](int j, double v) { return g.pos[j] < v; });
    int best = it == g.order.end() ? g.order.last() : *it;
    // On a tie the lower neighbour wins. With items at 1 and 3, position 2 picks the item at 1.
    if (it != g.order.begin() && std::abs(g.pos[*(it - 1)] - pos) <= std::abs(g.pos[best] - pos))
        best = *(it - 1);
    return best;
}

}  // namespace lumova::charts

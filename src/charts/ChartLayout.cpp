#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace lumova::charts {

void ChartRenderer::layoutTitle(double& topUsed)
{
    const Title& t = m_option.title;
    m_titleRect = {};
    if (!t.show)
        return;
    const QFontMetricsF main(font(16, true)), sub(font(12));
    const double w = std::max(main.horizontalAdvance(t.text), sub.horizontalAdvance(t.subtext));
    const double h = (t.text.isEmpty() ? 0 : main.height()) + (t.subtext.isEmpty() ? 0 : sub.height() + 4);
    const double x = horizontalPlace(t.box, w, m_size.width(), kPad);
    const double y = verticalPlace(t.box, h, m_size.height(), 6);
    m_titleRect = QRectF(x, y, w, h);
    topUsed = y + h;
}

void ChartRenderer::paintTitle(QPainter& p)
{
    const Title& t = m_option.title;
    if (!t.show)
        return;
    const Palette c = palette(m_dark);
    const bool centred = t.box.left.kind == Length::Keyword && t.box.left.keyword == QLatin1String("center");
    const bool rightAligned = (t.box.left.kind == Length::Keyword && t.box.left.keyword == QLatin1String("right"))
                           || (!t.box.left.isSet() && t.box.right.isSet());
    const int align = centred ? Qt::AlignHCenter : rightAligned ? Qt::AlignRight : Qt::AlignLeft;
    double y = m_titleRect.top();
    if (!t.text.isEmpty()) {
        p.setFont(font(16, true));
        p.setPen(c.text);
        const double h = QFontMetricsF(p.font()).height();
        p.drawText(QRectF(m_titleRect.left(), y, m_titleRect.width(), h), align | Qt::AlignVCenter, t.text);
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
    const int n = int(o.series.size());
    m_horizontal = o.yAxis.type == Axis::Category && o.xAxis.type == Axis::Value;
    m_twoValueAxes = o.xAxis.type == Axis::Value && o.yAxis.type == Axis::Value;
    const Axis& catAxis = m_horizontal ? o.yAxis : o.xAxis;

    // Stacked extents: each visible point gets a base and a top on its value axis.
    m_base = QVector<QVector<double>>(n);
    m_top = QVector<QVector<double>>(n);
    QHash<QString, QVector<double>> positive, negative;
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    double xLo = lo[0], xHi = hi[0];
    bool anyBar = false;
    for (int i = 0; i < n; ++i) {
        const Series& s = o.series.at(i);
        if (s.type == Series::Pie)
            continue;
        m_base[i] = QVector<double>(s.data.size(), kNaN);
        m_top[i] = QVector<double>(s.data.size(), kNaN);
        if (!seriesVisible(i))
            continue;
        anyBar = anyBar || s.type == Series::Bar;
        const int axis = m_horizontal || m_twoValueAxes ? 0 : (o.hasY2 ? s.yAxisIndex : 0);
        for (int j = 0; j < s.data.size(); ++j) {
            const DataPoint& d = s.data.at(j);
            if (d.dims == 0)
                continue;
            if (m_twoValueAxes) {
                if (d.dims < 2)
                    continue;
                m_base[i][j] = d.v[0];
                m_top[i][j] = d.v[1];
                xLo = std::min(xLo, d.v[0]);
                xHi = std::max(xHi, d.v[0]);
                lo[0] = std::min(lo[0], d.v[1]);
                hi[0] = std::max(hi[0], d.v[1]);
                continue;
            }
            if (s.type == Series::Candlestick) {
                const double low = std::min({d.v[0], d.v[1], d.v[2], d.v[3]});
                const double high = std::max({d.v[0], d.v[1], d.v[2], d.v[3]});
                m_base[i][j] = low;
                m_top[i][j] = high;
                lo[axis] = std::min(lo[axis], low);
                hi[axis] = std::max(hi[axis], high);
                continue;
            }
            const double v = d.dims >= 2 && s.type == Series::Scatter ? d.v[1] : d.v[0];
            double base = 0;
            if (!s.stack.isEmpty()) {
                QVector<double>& acc = v >= 0 ? positive[s.stack] : negative[s.stack];
                if (acc.size() <= j)
                    acc.resize(j + 1, 0.0);
                base = acc[j];
                acc[j] += v;
            }
            m_base[i][j] = base;
            m_top[i][j] = base + v;
            lo[axis] = std::min({lo[axis], base + v, s.type == Series::Scatter ? base + v : base});
            hi[axis] = std::max({hi[axis], base + v, s.type == Series::Scatter ? base + v : base});
        }
    }

    auto valueScale = [&](const Axis& axis, double mn, double mx) {
        Scale sc;
        if (mn > mx) {
            mn = 0;
            mx = 1;
        }
        if (!axis.scale || anyBar) {
            mn = std::min(mn, 0.0);
            mx = std::max(mx, 0.0);
        }
        if (axis.min)
            mn = *axis.min;
        if (axis.max)
            mx = *axis.max;
        if (mx <= mn)
            mx = mn + (mn == 0 ? 1 : std::abs(mn) * 0.1);
        const double step = niceStep(mx - mn, 5);
        sc.min = axis.min ? mn : std::floor(mn / step) * step;
        sc.max = axis.max ? mx : std::ceil(mx / step) * step;
        if (sc.max <= sc.min)
            sc.max = sc.min + step;
        const double first = std::ceil(sc.min / step - 1e-9) * step;
        for (double t = first; t <= sc.max + step * 1e-9 && sc.ticks.size() < 50; t += step)
            sc.ticks.append(std::abs(t) < step * 1e-9 ? 0 : t);
        return sc;
    };
    Scale valueMain = valueScale(m_horizontal ? o.xAxis : o.yAxis, lo[0], hi[0]);
    m_y2 = Scale();
    if (o.hasY2 && !m_horizontal && !m_twoValueAxes)
        m_y2 = valueScale(o.yAxis2, lo[1], hi[1]);
    Scale cat;
    if (m_twoValueAxes) {
        cat = valueScale(o.xAxis, xLo, xHi);
    } else {
        cat.category = true;
        cat.count = int(catAxis.data.size());
        cat.gap = catAxis.boundaryGap;
    }
    m_x = m_horizontal ? valueMain : cat;
    m_y = m_horizontal ? cat : valueMain;

    // Plot rectangle: the grid box, shrunk by the axis labels when they are to be contained.
    const double W = m_size.width(), H = m_size.height();
    const Box& g = o.grid.box;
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
        if (sc.category) {
            const int step = std::max(1, sc.count / 400);  // long axes: sample the widths
            for (int i = 0; i < sc.count; i += step)
                w = std::max(w, fm.horizontalAdvance(catAxis.data.at(i)));
        } else {
            for (double t : sc.ticks)
                w = std::max(w, fm.horizontalAdvance(valueLabel(axis, t)));
        }
        return w;
    };
    const Axis& xAxis = o.xAxis;
    const Axis& yAxis = o.yAxis;
    const double yLabelW = labelsWidth(m_y, yAxis);
    const double y2LabelW = m_y2.ticks.isEmpty() ? 0 : labelsWidth(m_y2, o.yAxis2);
    const double xLabelW = labelsWidth(m_x, xAxis);
    const double rotate = qDegreesToRadians(std::abs(xAxis.labelRotate));
    const double xLabelH = !xAxis.show || !xAxis.showLabels ? 0
                         : rotate > 0 ? xLabelW * std::sin(rotate) + fm.height() * std::cos(rotate)
                                      : fm.height();
    if (o.grid.containLabel) {
        plot.adjust(yLabelW + 8, 0, -(y2LabelW > 0 ? y2LabelW + 8 : 0), -(xLabelH + 8));
        if (rotate > 0)  // a rotated first label reaches left of its category
            plot.setLeft(std::max(plot.left(), left + std::min(xLabelW * std::cos(rotate), W * 0.25)));
    }
    // Keep clear of the title, a horizontal legend and the y axis names, whatever the grid says.
    double clear = 0;
    if (!(o.legend.vertical) && !m_legendItems.isEmpty()) {
        QRectF legendRect;
        for (const LegendItem& item : std::as_const(m_legendItems))
            legendRect = legendRect.united(item.rect);
        if (legendRect.center().y() < H / 3)
            clear = legendRect.bottom();
        else if (legendRect.center().y() > H * 2 / 3)
            plot.setBottom(std::min(plot.bottom(), legendRect.top() - 8 - xLabelH - 8));
    }
    if (m_titleRect.isValid() && m_titleRect.center().y() < H / 3)
        clear = std::max(clear, m_titleRect.bottom());
    const bool yNamed = (!o.yAxis.name.isEmpty() && o.yAxis.show) || (o.hasY2 && !o.yAxis2.name.isEmpty());
    plot.setTop(std::max(plot.top(), clear + (yNamed ? fm.height() + 12 : clear > 0 ? 10 : 0)));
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

    // Category labels skip evenly so that they never overlap.
    auto interval = [&](const Scale& sc, const Axis& axis, bool vertical) {
        if (!sc.category || sc.count == 0)
            return 0;
        if (axis.labelInterval >= 0)
            return axis.labelInterval;
        double need = vertical ? fm.height() : 0;
        if (!vertical) {
            const int step = std::max(1, sc.count / 400);
            for (int i = 0; i < sc.count; i += step) {
                const double w = fm.horizontalAdvance(catAxis.data.at(i));
                need = std::max(need, rotate > 0 ? std::min(w, fm.height() / std::max(0.2, std::sin(rotate))) : w);
            }
        }
        const double per = std::abs(sc.end - sc.start) / std::max(1, sc.count);
        return std::max(0, int(std::ceil((need + 6) / std::max(per, 0.01))) - 1);
    };
    m_xLabelInterval = interval(m_x, xAxis, false);
    m_yLabelInterval = interval(m_y, yAxis, true);

    // Item geometry: bars (grouped by stack), candlesticks, line and scatter symbols.
    const Scale& cs = m_horizontal ? m_y : m_x;
    auto valueAxisFor = [&](const Series& s) -> const Scale& {
        if (m_horizontal)
            return m_x;
        return o.hasY2 && s.yAxisIndex == 1 && !m_y2.ticks.isEmpty() ? m_y2 : m_y;
    };
    QStringList groups;
    for (int i = 0; i < n; ++i) {
        const Series& s = o.series.at(i);
        if (s.type != Series::Bar || !seriesVisible(i))
            continue;
        const QString key = s.stack.isEmpty() ? QStringLiteral("#%1").arg(i) : s.stack;
        if (!groups.contains(key))
            groups.append(key);
    }
    const double band = cs.category ? cs.band() : 0;
    double autoWidth = groups.isEmpty() ? 0 : band * 0.8 / (groups.size() + (groups.size() - 1) * 0.3);
    for (int i = 0; i < n; ++i) {
        const Series& s = o.series.at(i);
        if (s.type == Series::Pie || !seriesVisible(i))
            continue;
        const Scale& vs = valueAxisFor(s);
        if (s.type == Series::Bar && cs.category) {
            const QString key = s.stack.isEmpty() ? QStringLiteral("#%1").arg(i) : s.stack;
            const int gi = int(groups.indexOf(key));
            double width = s.barWidth.isSet() ? s.barWidth.resolve(band, autoWidth) : autoWidth;
            if (s.barMaxWidth.isSet())
                width = std::min(width, s.barMaxWidth.resolve(band, width));
            width = std::clamp(width, 1.0, std::max(1.0, band));
            const double groupSpan = groups.size() * width + (groups.size() - 1) * width * 0.3;
            const double offset = -groupSpan / 2 + gi * width * 1.3;
            for (int j = 0; j < s.data.size() && j < cs.count; ++j) {
                if (std::isnan(m_top[i][j]))
                    continue;
                const double c = cs.map(j);
                const double a = vs.map(std::clamp(m_base[i][j], vs.min, vs.max));
                const double b = vs.map(std::clamp(m_top[i][j], vs.min, vs.max));
                ItemGeometry geo;
                geo.series = i;
                geo.index = j;
                geo.rect = m_horizontal ? QRectF(QPointF(std::min(a, b), c + offset), QSizeF(std::abs(b - a), width))
                                        : QRectF(QPointF(c + offset, std::min(a, b)), QSizeF(width, std::abs(b - a)));
                m_items.append(geo);
            }
        } else if (s.type == Series::Candlestick && cs.category) {
            const double width = std::clamp(band * 0.6, 1.0, 24.0);
            for (int j = 0; j < s.data.size() && j < cs.count; ++j) {
                const DataPoint& d = s.data.at(j);
                if (d.dims < 4)
                    continue;
                const double c = cs.map(j);
                const double top = vs.map(std::max(d.v[0], d.v[1])), bottom = vs.map(std::min(d.v[0], d.v[1]));
                ItemGeometry geo;
                geo.series = i;
                geo.index = j;
                geo.rect = QRectF(c - width / 2, std::min(top, bottom), width, std::max(1.0, std::abs(bottom - top)));
                geo.point = QPointF(c, 0);
                m_items.append(geo);
            }
        } else if (s.type == Series::Line || s.type == Series::Scatter) {
            for (int j = 0; j < s.data.size(); ++j) {
                if (std::isnan(m_top[i][j]))
                    continue;
                ItemGeometry geo;
                geo.series = i;
                geo.index = j;
                if (m_twoValueAxes) {
                    geo.point = QPointF(m_x.map(m_base[i][j]), m_y.map(m_top[i][j]));
                } else {
                    if (j >= cs.count)
                        break;
                    const double c = cs.map(j), v = vs.map(m_top[i][j]);
                    geo.point = m_horizontal ? QPointF(v, c) : QPointF(c, v);
                }
                geo.radius = s.symbolSize / 2;
                m_items.append(geo);
            }
        }
    }
}

}  // namespace lumova::charts

#include "ChartRenderer.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumova::charts {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPad = 8;

// A step of 1, 2 or 5 times a power of ten that splits `span` into about `parts`.
double niceStep(double span, int parts)
{
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
    return nice * power;
}

double horizontalPlace(const Box& box, double width, double total, double fallbackX)
{
    if (box.left.kind == Length::Keyword) {
        if (box.left.keyword == QLatin1String("center"))
            return (total - width) / 2;
        if (box.left.keyword == QLatin1String("right"))
            return total - width - kPad;
        return kPad;
    }
    if (box.left.isSet())
        return box.left.resolve(total);
    if (box.right.isSet() && box.right.kind != Length::Keyword)
        return total - width - box.right.resolve(total);
    return fallbackX;
}

double verticalPlace(const Box& box, double height, double total, double fallbackY)
{
    if (box.top.kind == Length::Keyword) {
        if (box.top.keyword == QLatin1String("middle") || box.top.keyword == QLatin1String("center"))
            return (total - height) / 2;
        if (box.top.keyword == QLatin1String("bottom"))
            return total - height - kPad;
        return kPad;
    }
    if (box.top.isSet())
        return box.top.resolve(total);
    if (box.bottom.isSet() && box.bottom.kind != Length::Keyword)
        return total - height - box.bottom.resolve(total);
    return fallbackY;
}

QString percentText(double share)
{
    return QString::number(std::round(share * 10000) / 100);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scales

double ChartRenderer::Scale::map(double v) const
{
    if (category) {
        if (count <= 0)
            return (start + end) / 2;
        if (gap)
            return start + (end - start) * (v + 0.5) / count;
        return count == 1 ? (start + end) / 2 : start + (end - start) * v / (count - 1);
    }
    return max == min ? (start + end) / 2 : start + (end - start) * (v - min) / (max - min);
}

double ChartRenderer::Scale::band() const
{
    if (!category || count <= 0)
        return std::abs(end - start);
    return std::abs(end - start) / (gap ? count : std::max(1, count - 1));
}

int ChartRenderer::Scale::indexAt(double pixel) const
{
    if (!category || count <= 0 || end == start)
        return -1;
    const double t = (pixel - start) / (end - start);
    const int i = gap ? int(std::floor(t * count)) : int(std::lround(t * (count - 1)));
    return std::clamp(i, 0, count - 1);
}

// ---------------------------------------------------------------------------------------------
// Set-up

ChartRenderer::Palette ChartRenderer::palette(bool dark)
{
    if (dark)
        return {QColor("#e9ebf1"), QColor("#a6adbb"), QColor("#4a5163"), QColor("#a6adbb"), QColor("#2b303c"),
                QColor("#181b22"), QColor("#242935"), QColor("#3a4150"), QColor("#e9ebf1"),
                QColor(255, 255, 255, 22), QColor("#8a93a6"), QColor("#4a5163")};
    return {QColor("#1a1e27"), QColor("#6b7280"), QColor("#c3c8d2"), QColor("#5f6675"), QColor("#eceef2"),
            QColor("#ffffff"), QColor("#ffffff"), QColor("#dfe2e8"), QColor("#1a1e27"),
            QColor(80, 92, 120, 26), QColor("#9aa1ae"), QColor("#c8ccd4")};
}

const QVector<QColor>& ChartRenderer::defaultColors()
{
    // Mid-tone hues that keep their contrast on white and on near-black surfaces.
    static const QVector<QColor> colours{QColor("#4f7cf7"), QColor("#34b37e"), QColor("#f2a93b"),
                                         QColor("#e85d5d"), QColor("#36b3d1"), QColor("#8c6cf2"),
                                         QColor("#e96fb0"), QColor("#98b93a"), QColor("#f27d42")};
    return colours;
}

void ChartRenderer::setOption(const ChartOption& option)
{
    m_option = option;
    QSet<QString> names;
    for (const Series& s : m_option.series) {
        names.insert(s.name);
        for (const DataPoint& d : s.data)
            names.insert(d.name);
    }
    // A legend entry hidden before a redraw stays hidden while it still exists.
    for (auto it = m_hidden.begin(); it != m_hidden.end();)
        it = names.contains(*it) ? std::next(it) : m_hidden.erase(it);
    m_dirty = true;
}

void ChartRenderer::setSize(const QSizeF& size)
{
    if (size != m_size) {
        m_size = size;
        m_dirty = true;
    }
}

void ChartRenderer::setDark(bool dark)
{
    if (dark != m_dark) {
        m_dark = dark;
        m_dirty = true;
    }
}

void ChartRenderer::setSurface(const QColor& colour)
{
    m_surface = colour;
}

void ChartRenderer::setFontFamily(const QString& family)
{
    if (family != m_fontFamily) {
        m_fontFamily = family;
        m_dirty = true;
    }
}

QFont ChartRenderer::font(double px, bool bold) const
{
    QFont f;
    if (!m_fontFamily.isEmpty())
        f.setFamily(m_fontFamily);
    f.setPixelSize(int(px));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QColor ChartRenderer::seriesColour(int series) const
{
    const Series& s = m_option.series.at(series);
    if (s.color.isValid())
        return s.color;
    const QVector<QColor>& colours = m_option.palette.isEmpty() ? defaultColors() : m_option.palette;
    return colours.at(series % colours.size());
}

QColor ChartRenderer::sliceColour(int series, int index) const
{
    const DataPoint& d = m_option.series.at(series).data.at(index);
    if (d.color.isValid())
        return d.color;
    const QVector<QColor>& colours = m_option.palette.isEmpty() ? defaultColors() : m_option.palette;
    return colours.at(index % colours.size());
}

bool ChartRenderer::seriesVisible(int series) const
{
    const QString& name = m_option.series.at(series).name;
    return name.isEmpty() || !m_hidden.contains(name);
}

QString ChartRenderer::categoryName(int index) const
{
    const Axis& axis = m_horizontal ? m_option.yAxis : m_option.xAxis;
    return index >= 0 && index < axis.data.size() ? axis.data.at(index) : QString();
}

QString ChartRenderer::valueLabel(const Axis& axis, double v) const
{
    const QString text = formatNumber(v);
    return axis.labelFormatter.isEmpty() ? text : applyTemplate(axis.labelFormatter, {}, {}, text, {});
}

void ChartRenderer::toggleLegendItem(const QString& name)
{
    if (!m_hidden.remove(name))
        m_hidden.insert(name);
    m_dirty = true;
}

// ---------------------------------------------------------------------------------------------
// Layout

void ChartRenderer::ensureLayout()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    m_items.clear();
    m_pieLabels.clear();
    m_legendItems.clear();
    double topUsed = 0;
    layoutTitle(topUsed);
    layoutLegend();
    if (m_option.cartesian)
        layoutCartesian();
    layoutPies();
}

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

void ChartRenderer::layoutLegend()
{
    const Legend& legend = m_option.legend;
    if (!legend.show)
        return;
    // Entries: the legend's own names, else every named series, else the slices of the pies.
    QStringList names = legend.data;
    if (names.isEmpty()) {
        for (const Series& s : m_option.series) {
            if (s.type == Series::Pie) {
                for (const DataPoint& d : s.data)
                    if (!d.name.isEmpty() && !names.contains(d.name) && names.size() < 200)
                        names.append(d.name);
            } else if (!s.name.isEmpty() && !names.contains(s.name)) {
                names.append(s.name);
            }
        }
    }
    const QFontMetricsF fm(font(12));
    const double iconW = 22, gap = 10, rowH = 20;
    for (const QString& name : names) {
        LegendItem item;
        item.name = name;
        item.colour = QColor();
        for (int i = 0; i < m_option.series.size() && !item.colour.isValid(); ++i) {
            const Series& s = m_option.series.at(i);
            if (s.type == Series::Pie) {
                for (int j = 0; j < s.data.size(); ++j)
                    if (s.data.at(j).name == name) {
                        item.colour = sliceColour(i, j);
                        item.iconKind = 0;
                        break;
                    }
            } else if (s.name == name) {
                item.colour = seriesColour(i);
                item.iconKind = s.type == Series::Line ? 1 : s.type == Series::Scatter ? 2 : 0;
            }
        }
        if (!item.colour.isValid())
            continue;
        if (legend.icon == QLatin1String("circle"))
            item.iconKind = 2;
        else if (legend.icon == QLatin1String("rect") || legend.icon == QLatin1String("roundRect"))
            item.iconKind = 0;
        item.rect = QRectF(0, 0, iconW + 5 + fm.horizontalAdvance(name), rowH);
        m_legendItems.append(item);
    }
    if (m_legendItems.isEmpty())
        return;

    // Flow the entries into rows (horizontal) or a column, then place the block.
    const double maxWidth = std::max(60.0, m_size.width() - 2 * kPad);
    QVector<double> rowWidths{0};
    double x = 0, y = 0, blockW = 0;
    for (LegendItem& item : m_legendItems) {
        const double w = item.rect.width();
        if (legend.vertical) {
            item.rect.moveTo(0, y);
            y += rowH + 2;
            blockW = std::max(blockW, w);
            continue;
        }
        if (x > 0 && x + w > maxWidth) {
            x = 0;
            y += rowH + 4;
            rowWidths.append(0);
        }
        item.rect.moveTo(x, y);
        x += w + gap;
        rowWidths.last() = x - gap;
        blockW = std::max(blockW, x - gap);
    }
    const double blockH = legend.vertical ? y - 2 : y + rowH;
    const double bx = horizontalPlace(legend.box, blockW, m_size.width(), (m_size.width() - blockW) / 2);
    const double by = verticalPlace(legend.box, blockH, m_size.height(), kPad);
    // Centre each row of a horizontal legend inside the block.
    for (LegendItem& item : m_legendItems) {
        double shift = 0;
        if (!legend.vertical) {
            const int row = int(std::lround(item.rect.y() / (rowH + 4)));
            shift = (blockW - rowWidths.value(row, blockW)) / 2;
        }
        item.rect.translate(bx + shift, by);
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

void ChartRenderer::layoutPies()
{
    const double W = m_size.width(), H = m_size.height();
    const double half = std::min(W, H) / 2;
    const QFontMetricsF fm(font(12));
    for (int i = 0; i < m_option.series.size(); ++i) {
        const Series& s = m_option.series.at(i);
        if (s.type != Series::Pie || !seriesVisible(i))
            continue;
        const QPointF centre(s.centerX.isSet() ? s.centerX.resolve(W, W / 2) : W / 2,
                             s.centerY.isSet() ? s.centerY.resolve(H, H / 2) : H / 2);
        double outer = s.outerRadius.isSet() ? s.outerRadius.resolve(half, half * 0.75) : half * 0.75;
        double inner = s.innerRadius.isSet() ? s.innerRadius.resolve(half, 0) : 0;
        // Outside labels need room beside the pie.
        if (s.showLabel && !s.labelInside)
            outer = std::min(outer, std::max(20.0, half - 22));
        outer = std::max(outer, 4.0);
        inner = std::clamp(inner, 0.0, outer - 1);
        double total = 0, maxValue = 0;
        int shown = 0;
        for (const DataPoint& d : s.data)
            if (d.dims > 0 && d.v[0] > 0 && !m_hidden.contains(d.name)) {
                total += d.v[0];
                maxValue = std::max(maxValue, d.v[0]);
                ++shown;
            }
        if (total <= 0)
            continue;
        double angle = 0;
        QVector<PieLabel> left, right;
        for (int j = 0; j < s.data.size(); ++j) {
            const DataPoint& d = s.data.at(j);
            if (d.dims == 0 || d.v[0] <= 0 || m_hidden.contains(d.name))
                continue;
            const bool area = s.roseType == QLatin1String("area");
            const double span = area ? 2 * M_PI / shown : 2 * M_PI * d.v[0] / total;
            ItemGeometry geo;
            geo.series = i;
            geo.index = j;
            geo.centre = centre;
            geo.r0 = inner;
            geo.r1 = s.roseType.isEmpty() ? outer : inner + (outer - inner) * std::sqrt(d.v[0] / maxValue);
            geo.a0 = angle;
            geo.a1 = angle + span;
            angle += span;
            m_items.append(geo);
            if (!s.showLabel || s.labelInside || span < 0.02)
                continue;
            const double mid = (geo.a0 + geo.a1) / 2;
            const QPointF dir(std::sin(mid), -std::cos(mid));
            PieLabel label;
            label.colour = sliceColour(i, j);
            label.right = dir.x() >= 0;
            label.anchor = centre + dir * geo.r1;
            label.elbow = centre + dir * (geo.r1 + 12);
            const QString value = formatNumber(d.v[0]);
            label.text = s.labelFormatter.isEmpty()
                             ? d.name
                             : applyTemplate(s.labelFormatter, s.name, d.name, value, percentText(d.v[0] / total));
            (label.right ? right : left).append(label);
        }
        // Keep labels on each side at least a line apart, inside the chart.
        const double line = fm.height() + 2;
        for (QVector<PieLabel>* side : {&left, &right}) {
            std::sort(side->begin(), side->end(), [](const PieLabel& a, const PieLabel& b) { return a.elbow.y() < b.elbow.y(); });
            double last = -1e9;
            for (PieLabel& l : *side) {
                l.elbow.setY(std::max(l.elbow.y(), last + line));
                last = l.elbow.y();
            }
            double limit = H - line / 2;
            for (auto it = side->rbegin(); it != side->rend(); ++it) {
                it->elbow.setY(std::min(it->elbow.y(), limit));
                limit = it->elbow.y() - line;
            }
            for (PieLabel& l : *side) {
                l.end = l.elbow + QPointF(l.right ? 10 : -10, 0);
                if (l.elbow.y() >= line / 2 - 1)
                    m_pieLabels.append(l);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

void ChartRenderer::paint(QPainter& p)
{
    ensureLayout();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(QRectF(QPointF(0, 0), m_size));
    if (m_option.cartesian) {
        paintAxes(p);
        paintSeries(p);
    }
    paintPies(p);
    paintTitle(p);
    paintLegend(p);
    p.restore();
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

void ChartRenderer::paintLegend(QPainter& p)
{
    const Palette c = palette(m_dark);
    p.setFont(font(12));
    for (const LegendItem& item : m_legendItems) {
        const bool off = m_hidden.contains(item.name);
        const QColor colour = off ? c.legendOff : item.colour;
        const QRectF icon(item.rect.left(), item.rect.center().y() - 6, 22, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (item.iconKind == 1) {
            p.setPen(QPen(colour, 2));
            p.drawLine(QPointF(icon.left(), icon.center().y()), QPointF(icon.right(), icon.center().y()));
            p.setBrush(m_surface);
            p.drawEllipse(icon.center(), 4, 4);
        } else if (item.iconKind == 2) {
            p.drawEllipse(icon.center(), 6, 6);
        } else {
            p.drawRoundedRect(icon.adjusted(2, 0, -2, 0), 3, 3);
        }
        p.setPen(off ? c.legendOff : c.subtext);
        p.drawText(QRectF(icon.right() + 5, item.rect.top(), item.rect.width() - 27, item.rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, item.name);
    }
}

void ChartRenderer::paintAxes(QPainter& p)
{
    const Palette c = palette(m_dark);
    const ChartOption& o = m_option;
    const QFontMetricsF fm(font(12));
    p.setFont(font(12));
    const Axis& catAxis = m_horizontal ? o.yAxis : o.xAxis;

    auto splitLines = [&](const Scale& sc, const Axis& axis, bool vertical) {
        if (!axis.show || !axis.splitLine)
            return;
        p.setPen(QPen(c.splitLine, 1));
        if (sc.category) {
            for (int i = 0; i <= sc.count; ++i) {
                const double at = sc.gap ? sc.start + (sc.end - sc.start) * i / std::max(1, sc.count) : sc.map(i);
                if (vertical) p.drawLine(QPointF(at, m_plot.top()), QPointF(at, m_plot.bottom()));
                else p.drawLine(QPointF(m_plot.left(), at), QPointF(m_plot.right(), at));
            }
            return;
        }
        for (double t : sc.ticks) {
            const double at = std::round(sc.map(t)) + 0.5;
            if (vertical) p.drawLine(QPointF(at, m_plot.top()), QPointF(at, m_plot.bottom()));
            else p.drawLine(QPointF(m_plot.left(), at), QPointF(m_plot.right(), at));
        }
    };
    splitLines(m_x, o.xAxis, true);
    splitLines(m_y, o.yAxis, false);

    // Axis lines (category axes and the x axis of scatter charts) with ticks between categories.
    p.setPen(QPen(c.axisLine, 1));
    if (o.xAxis.show && (m_x.category || m_twoValueAxes)) {
        const double y = std::round(m_horizontal ? m_plot.bottom() : m_plot.bottom()) + 0.5;
        p.drawLine(QPointF(m_plot.left(), y), QPointF(m_plot.right(), y));
    }
    if (o.yAxis.show && m_y.category) {
        const double x = std::round(m_plot.left()) - 0.5;
        p.drawLine(QPointF(x, m_plot.top()), QPointF(x, m_plot.bottom()));
    }

    // Labels.
    p.setPen(c.axisLabel);
    const double lh = fm.height();
    if (o.xAxis.show && o.xAxis.showLabels) {
        const double y = m_plot.bottom() + 6;
        const double rot = o.xAxis.labelRotate;
        auto draw = [&](double x, const QString& text) {
            if (rot == 0) {
                const double w = fm.horizontalAdvance(text);
                p.drawText(QRectF(x - w / 2 - 2, y, w + 4, lh), Qt::AlignCenter, text);
                return;
            }
            p.save();
            p.translate(x, y + 2);
            p.rotate(-rot);
            const double w = fm.horizontalAdvance(text);
            // Rotated labels end at their tick.
            p.drawText(QRectF(rot > 0 ? -w : 0, -lh / 2, w + 2, lh), (rot > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
            p.restore();
        };
        if (m_x.category) {
            for (int i = 0; i < m_x.count; i += m_xLabelInterval + 1)
                draw(m_x.map(i), catAxis.data.at(i));
        } else {
            for (double t : m_x.ticks)
                draw(m_x.map(t), valueLabel(o.xAxis, t));
        }
    }
    auto yLabels = [&](const Scale& sc, const Axis& axis, bool rightSide) {
        if (!axis.show || !axis.showLabels)
            return;
        auto draw = [&](double y, const QString& text) {
            const QRectF r = rightSide ? QRectF(m_plot.right() + 8, y - lh / 2, 400, lh)
                                       : QRectF(m_plot.left() - 408, y - lh / 2, 400, lh);
            p.drawText(r, (rightSide ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text);
        };
        if (sc.category) {
            for (int i = 0; i < sc.count; i += m_yLabelInterval + 1)
                draw(sc.map(i), catAxis.data.at(i));
        } else {
            for (double t : sc.ticks)
                draw(sc.map(t), valueLabel(axis, t));
        }
    };
    yLabels(m_y, o.yAxis, false);
    if (!m_y2.ticks.isEmpty())
        yLabels(m_y2, o.yAxis2, true);

    // Axis names: the y names above their axes, the x name after the axis end.
    p.setPen(c.subtext);
    if (o.yAxis.show && !o.yAxis.name.isEmpty()) {
        const double w = fm.horizontalAdvance(o.yAxis.name);
        p.drawText(QRectF(std::max(2.0, m_plot.left() - w / 2), m_plot.top() - lh - 8, w + 4, lh), Qt::AlignLeft | Qt::AlignVCenter, o.yAxis.name);
    }
    if (o.hasY2 && o.yAxis2.show && !o.yAxis2.name.isEmpty()) {
        const double w = fm.horizontalAdvance(o.yAxis2.name);
        p.drawText(QRectF(std::min(m_size.width() - w - 4, m_plot.right() - w / 2), m_plot.top() - lh - 8, w + 4, lh), Qt::AlignLeft | Qt::AlignVCenter, o.yAxis2.name);
    }
    if (o.xAxis.show && !o.xAxis.name.isEmpty()) {
        const double w = fm.horizontalAdvance(o.xAxis.name);
        const double x = std::min(m_plot.right() + 6, m_size.width() - w - 2);
        p.drawText(QRectF(x, m_plot.bottom() - lh / 2 + (x < m_plot.right() ? lh : 0), w + 2, lh), Qt::AlignLeft | Qt::AlignVCenter, o.xAxis.name);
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

void ChartRenderer::paintSeries(QPainter& p)
{
    const ChartOption& o = m_option;
    const Palette pal = palette(m_dark);
    p.save();
    p.setClipRect(m_plot.adjusted(-8, -8, 8, 8), Qt::IntersectClip);

    // Bars and candlesticks.
    for (const ItemGeometry& g : std::as_const(m_items)) {
        if (g.series < 0 || g.rect.isNull())
            continue;
        const Series& s = o.series.at(g.series);
        const DataPoint& d = s.data.at(g.index);
        if (s.type == Series::Bar) {
            QColor colour = d.color.isValid() ? d.color : seriesColour(g.series);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            const double* r = s.borderRadius;
            if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) {
                p.drawRect(g.rect);
            } else {
                // Corners as the schema orders them: top-left, top-right, bottom-right, bottom-left.
                const QRectF b = g.rect;
                const double lim = std::min(b.width(), b.height()) / 2;
                const double tl = std::min(r[0], lim), tr = std::min(r[1], lim), br = std::min(r[2], lim), bl = std::min(r[3], lim);
                QPainterPath path;
                path.moveTo(b.left() + tl, b.top());
                path.lineTo(b.right() - tr, b.top());
                path.quadTo(b.topRight(), QPointF(b.right(), b.top() + tr));
                path.lineTo(b.right(), b.bottom() - br);
                path.quadTo(b.bottomRight(), QPointF(b.right() - br, b.bottom()));
                path.lineTo(b.left() + bl, b.bottom());
                path.quadTo(b.bottomLeft(), QPointF(b.left(), b.bottom() - bl));
                path.lineTo(b.left(), b.top() + tl);
                path.quadTo(b.topLeft(), QPointF(b.left() + tl, b.top()));
                p.drawPath(path);
            }
        } else if (s.type == Series::Candlestick) {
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

    // Lines with their areas (stacked areas fill down to the series below), then scatter.
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        if ((s.type != Series::Line && s.type != Series::Scatter) || !seriesVisible(i))
            continue;
        const QColor colour = seriesColour(i);
        QVector<ItemGeometry> points;
        for (const ItemGeometry& g : std::as_const(m_items))
            if (g.series == i)
                points.append(g);
        if (s.type == Series::Scatter) {
            QColor fill = colour;
            fill.setAlphaF(0.8f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            for (const ItemGeometry& g : points)
                p.drawEllipse(g.point, g.radius, g.radius);
            continue;
        }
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
    // Value labels over bars and points when the series asks for them.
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
    p.restore();
}

QPainterPath ChartRenderer::sectorPath(const ItemGeometry& g, double grow) const
{
    // Angles run clockwise from 12 o'clock; QPainterPath's run counter-clockwise from 3 o'clock.
    const double start = 90 - qRadiansToDegrees(g.a0);
    const double sweep = -qRadiansToDegrees(g.a1 - g.a0);
    const double r1 = g.r1 + grow, r0 = g.r0;
    QPainterPath path;
    const QRectF outer(g.centre.x() - r1, g.centre.y() - r1, 2 * r1, 2 * r1);
    if (r0 <= 0) {
        path.moveTo(g.centre);
        path.arcTo(outer, start, sweep);
        path.closeSubpath();
        return path;
    }
    const QRectF inner(g.centre.x() - r0, g.centre.y() - r0, 2 * r0, 2 * r0);
    path.arcMoveTo(outer, start);
    path.arcTo(outer, start, sweep);
    path.arcTo(inner, start + sweep, -sweep);
    path.closeSubpath();
    return path;
}

void ChartRenderer::paintPies(QPainter& p)
{
    const Palette pal = palette(m_dark);
    bool any = false;
    for (const ItemGeometry& g : std::as_const(m_items)) {
        if (g.series < 0 || m_option.series.at(g.series).type != Series::Pie)
            continue;
        any = true;
        p.setPen(QPen(m_surface, g.a1 - g.a0 < 2 * M_PI - 1e-6 ? 1.5 : 0));
        p.setBrush(sliceColour(g.series, g.index));
        p.drawPath(sectorPath(g));
        const Series& s = m_option.series.at(g.series);
        if (s.showLabel && s.labelInside && s.labelFormatter != QLatin1String("{center}")) {
            const DataPoint& d = s.data.at(g.index);
            const double mid = (g.a0 + g.a1) / 2, r = (g.r0 + g.r1) / 2;
            const QPointF at = g.centre + QPointF(std::sin(mid), -std::cos(mid)) * (g.r0 > 0 ? r : g.r1 * 0.6);
            p.setPen(Qt::white);
            p.setFont(font(11));
            p.drawText(QRectF(at.x() - 60, at.y() - 10, 120, 20), Qt::AlignCenter, d.name);
        }
    }
    if (!any)
        return;
    p.setFont(font(12));
    const QFontMetricsF fm(p.font());
    for (const PieLabel& l : std::as_const(m_pieLabels)) {
        QPainterPath leader;
        leader.moveTo(l.anchor);
        leader.lineTo(l.elbow);
        leader.lineTo(l.end);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(l.colour, 1));
        p.drawPath(leader);
        p.setPen(pal.subtext);
        const double w = fm.horizontalAdvance(l.text) + 2;
        const QRectF r = l.right ? QRectF(l.end.x() + 4, l.end.y() - fm.height() / 2, w, fm.height())
                                 : QRectF(l.end.x() - 4 - w, l.end.y() - fm.height() / 2, w, fm.height());
        p.drawText(r, (l.right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, l.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Interaction

QString ChartRenderer::legendItemAt(const QPointF& pos)
{
    ensureLayout();
    for (const LegendItem& item : std::as_const(m_legendItems))
        if (item.rect.adjusted(-3, -2, 3, 2).contains(pos))
            return item.name;
    return {};
}

ChartRenderer::Hover ChartRenderer::hoverAt(const QPointF& pos)
{
    ensureLayout();
    Hover h;
    if (!m_option.tooltip.show)
        return h;
    const bool axisTrigger = m_option.tooltip.axisTrigger && m_option.cartesian && !m_twoValueAxes;
    if (axisTrigger) {
        if (!m_plot.contains(pos))
            return h;
        const Scale& cs = m_horizontal ? m_y : m_x;
        const int i = cs.indexAt(m_horizontal ? pos.y() : pos.x());
        if (i >= 0) {
            h.kind = Hover::Axis;
            h.category = i;
        }
        return h;
    }
    // Items: the topmost one under the pointer (symbols before bars, pies by angle and radius).
    double best = std::numeric_limits<double>::max();
    for (int k = int(m_items.size()) - 1; k >= 0; --k) {
        const ItemGeometry& g = m_items.at(k);
        const Series& s = m_option.series.at(g.series);
        bool hit = false;
        double distance = 0;
        if (s.type == Series::Pie) {
            const QPointF d = pos - g.centre;
            const double r = std::hypot(d.x(), d.y());
            double a = std::atan2(d.x(), -d.y());
            if (a < 0)
                a += 2 * M_PI;
            hit = r >= g.r0 && r <= g.r1 && a >= g.a0 && a < g.a1;
        } else if (!g.rect.isNull()) {
            hit = g.rect.adjusted(-1, -1, 1, 1).contains(pos);
            distance = 1000;
        } else {
            const QPointF d = pos - g.point;
            distance = std::hypot(d.x(), d.y());
            hit = distance <= std::max(6.0, g.radius + 3);
        }
        if (hit && distance < best) {
            best = distance;
            h.kind = Hover::Item;
            h.series = g.series;
            h.index = g.index;
            if (s.type == Series::Pie)
                break;
        }
    }
    return h;
}

QStringList ChartRenderer::tooltipLines(const Hover& hover)
{
    ensureLayout();
    QStringList lines;
    auto valueText = [](const Series& s, const DataPoint& d) {
        if (d.dims == 0)
            return QStringLiteral("-");
        if (s.type == Series::Candlestick)
            return QStringLiteral("%1 / %2 / %3 / %4").arg(formatNumber(d.v[0]), formatNumber(d.v[1]),
                                                           formatNumber(d.v[2]), formatNumber(d.v[3]));
        if (d.dims >= 2 && s.type == Series::Scatter)
            return QStringLiteral("%1, %2").arg(formatNumber(d.v[0]), formatNumber(d.v[1]));
        return formatNumber(d.v[0]);
    };
    if (hover.kind == Hover::Axis) {
        lines.append(categoryName(hover.category));
        for (int i = 0; i < m_option.series.size(); ++i) {
            const Series& s = m_option.series.at(i);
            if (s.type == Series::Pie || !seriesVisible(i) || hover.category >= s.data.size())
                continue;
            const DataPoint& d = s.data.at(hover.category);
            if (s.type == Series::Candlestick && d.dims >= 4) {
                lines.append(s.name);
                lines.append(QStringLiteral("开盘  ") + formatNumber(d.v[0]));
                lines.append(QStringLiteral("收盘  ") + formatNumber(d.v[1]));
                lines.append(QStringLiteral("最低  ") + formatNumber(d.v[2]));
                lines.append(QStringLiteral("最高  ") + formatNumber(d.v[3]));
                continue;
            }
            lines.append((s.name.isEmpty() ? QString() : s.name + QStringLiteral("  ")) + valueText(s, d));
        }
    } else if (hover.kind == Hover::Item) {
        const Series& s = m_option.series.at(hover.series);
        const DataPoint& d = s.data.at(hover.index);
        if (s.type == Series::Pie) {
            double total = 0;
            for (const DataPoint& q : s.data)
                if (q.dims > 0 && q.v[0] > 0 && !m_hidden.contains(q.name))
                    total += q.v[0];
            lines.append(s.name);
            lines.append(QStringLiteral("%1  %2 (%3%)").arg(d.name, formatNumber(d.v[0]),
                                                              percentText(total > 0 ? d.v[0] / total : 0)));
        } else {
            lines.append(s.name);
            const QString name = d.name.isEmpty() ? categoryName(hover.index) : d.name;
            lines.append((name.isEmpty() ? QString() : name + QStringLiteral("  ")) + valueText(s, d));
        }
    }
    return lines;
}

void ChartRenderer::paintHover(QPainter& p, const Hover& hover, const QPointF& pointer)
{
    ensureLayout();
    if (hover.kind == Hover::None)
        return;
    const Palette pal = palette(m_dark);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QVector<QColor> markers;
    if (hover.kind == Hover::Axis) {
        const Scale& cs = m_horizontal ? m_y : m_x;
        const double c = cs.map(hover.category);
        bool bars = false;
        for (int i = 0; i < m_option.series.size(); ++i)
            bars = bars || (m_option.series.at(i).type == Series::Bar && seriesVisible(i));
        const QString kind = m_option.tooltip.axisPointer;
        if (kind == QLatin1String("shadow") || (kind.isEmpty() && bars)) {
            const double band = cs.band();
            p.fillRect(m_horizontal ? QRectF(m_plot.left(), c - band / 2, m_plot.width(), band)
                                    : QRectF(c - band / 2, m_plot.top(), band, m_plot.height()),
                       pal.pointerShadow);
        } else if (kind != QLatin1String("none")) {
            p.setPen(QPen(pal.pointerLine, 1, Qt::DashLine));
            if (m_horizontal)
                p.drawLine(QPointF(m_plot.left(), c), QPointF(m_plot.right(), c));
            else
                p.drawLine(QPointF(c, m_plot.top()), QPointF(c, m_plot.bottom()));
        }
        // Emphasised symbols on the hovered category.
        for (const ItemGeometry& g : std::as_const(m_items))
            if (g.index == hover.category && g.rect.isNull() && m_option.series.at(g.series).type == Series::Line) {
                p.setPen(QPen(seriesColour(g.series), 2));
                p.setBrush(m_surface);
                p.drawEllipse(g.point, 4.5, 4.5);
            }
        markers.append(QColor());
        for (int i = 0; i < m_option.series.size(); ++i) {
            const Series& s = m_option.series.at(i);
            if (s.type == Series::Pie || !seriesVisible(i) || hover.category >= s.data.size())
                continue;
            if (s.type == Series::Candlestick && s.data.at(hover.category).dims >= 4) {
                markers.append(seriesColour(i));
                markers.append(QColor());
                markers.append(QColor());
                markers.append(QColor());
                markers.append(QColor());
                continue;
            }
            const DataPoint& d = s.data.at(hover.category);
            markers.append(d.color.isValid() && s.type == Series::Bar ? d.color : seriesColour(i));
        }
    } else {
        const Series& s = m_option.series.at(hover.series);
        const QColor colour = s.type == Series::Pie ? sliceColour(hover.series, hover.index)
                            : s.data.at(hover.index).color.isValid() ? s.data.at(hover.index).color
                                                                     : seriesColour(hover.series);
        for (const ItemGeometry& g : std::as_const(m_items)) {
            if (g.series != hover.series || g.index != hover.index)
                continue;
            if (s.type == Series::Pie) {
                p.setPen(QPen(m_surface, 1.5));
                p.setBrush(colour);
                p.drawPath(sectorPath(g, 6));
            } else if (!g.rect.isNull()) {
                p.fillRect(g.rect, m_dark ? QColor(255, 255, 255, 40) : QColor(255, 255, 255, 70));
            } else {
                p.setPen(QPen(colour, 2));
                p.setBrush(m_surface);
                p.drawEllipse(g.point, g.radius + 2, g.radius + 2);
            }
        }
        markers = {QColor(), colour};
    }
    paintTooltip(p, tooltipLines(hover), markers, pointer);
    p.restore();
}

void ChartRenderer::paintTooltip(QPainter& p, const QStringList& lines, const QVector<QColor>& markers, const QPointF& at)
{
    if (lines.isEmpty())
        return;
    const Palette pal = palette(m_dark);
    const QFont body = font(12), head = font(12, true);
    const QFontMetricsF fb(body), fh(head);
    const double lineH = fb.height() + 4, pad = 10, marker = 14;
    double w = 0;
    const int shown = int(std::min<qsizetype>(lines.size(), 16));
    for (int i = 0; i < shown; ++i)
        w = std::max(w, (i == 0 ? fh.horizontalAdvance(lines[i]) : fb.horizontalAdvance(lines[i]) + marker));
    w = std::min(w + 2 * pad, std::max(80.0, m_size.width() - 8));
    const double h = shown * lineH + 2 * pad - 4 - (lines.first().isEmpty() ? lineH : 0);
    QPointF topLeft = at + QPointF(14, 14);
    if (topLeft.x() + w > m_size.width() - 2)
        topLeft.setX(at.x() - 14 - w);
    if (topLeft.y() + h > m_size.height() - 2)
        topLeft.setY(at.y() - 14 - h);
    topLeft.setX(std::max(2.0, topLeft.x()));
    topLeft.setY(std::max(2.0, topLeft.y()));
    const QRectF box(topLeft, QSizeF(w, h));
    p.setPen(QPen(pal.tooltipBorder, 1));
    p.setBrush(pal.tooltipBg);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    double y = box.top() + pad - 2;
    for (int i = 0; i < shown; ++i) {
        if (i == 0 && lines[0].isEmpty())
            continue;
        const QRectF row(box.left() + pad, y, w - 2 * pad, lineH);
        if (i == 0) {
            p.setFont(head);
            p.setPen(pal.tooltipText);
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, fh.elidedText(lines[i], Qt::ElideRight, row.width()));
        } else {
            const QColor m = markers.value(i);
            if (m.isValid()) {
                p.setPen(Qt::NoPen);
                p.setBrush(m);
                p.drawEllipse(QPointF(row.left() + 4, row.center().y()), 4, 4);
            }
            p.setFont(body);
            p.setPen(pal.tooltipText);
            const QRectF text = row.adjusted(marker, 0, 0, 0);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fb.elidedText(lines[i], Qt::ElideRight, text.width()));
        }
        y += lineH;
    }
}

}  // namespace lumova::charts

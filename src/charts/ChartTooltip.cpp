/*
 * Works out what the pointer is over, builds the tooltip text for it, and paints the emphasis and
 * the tooltip box. hoverAt yields a Hover of kind Axis (a category index or a data position on the
 * base axis), Item (a series and an item index) or None. tooltipLines and paintHover take that
 * Hover and apply the same series filter, so the marker colours paintHover builds line up one to
 * one with the text lines. Each entry point calls ensureLayout first, since every lookup reads the
 * laid-out scales, geometry and sectors.
 */
#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>

// Hover: what the pointer is over, the tooltip's lines and the emphasis drawn over the chart.
namespace lumova::charts {

namespace {

bool valid(const QPointF& q)
{
    // NaN coordinates mark items with no place on the chart.
    return !std::isnan(q.x()) && !std::isnan(q.y());
}

}  // namespace

// The axis that axis tooltips follow: the base axis of the first visible cartesian series.
static bool followsY(const ChartOption& o, const QSet<QString>& hidden)
{
    // Returns the horizontal flag of the first non-pie series that is unnamed or not hidden; when
    // there is none, tooltips follow x.
    for (const Series& s : o.series)
        if (s.type != Series::Pie && (s.name.isEmpty() || !hidden.contains(s.name)))
            return s.horizontal;
    return false;
}

ChartRenderer::Hover ChartRenderer::hoverAt(const QPointF& pos)
{
    ensureLayout();
    Hover h;
    if (!m_option.tooltip.show)
        return h;
    if (m_option.tooltip.axisTrigger && m_hasCartesian) {
        // In axis mode a pointer outside the plot hovers nothing.
        if (!m_plot.contains(pos))
            return h;
        const bool alongY = followsY(m_option, m_hidden);
        const Scale& bs = alongY ? m_y : m_x;
        const double pixel = alongY ? pos.y() : pos.x();
        if (bs.category()) {
            const int i = bs.indexAt(pixel);
            if (i >= 0) {
                h.kind = Hover::Axis;
                h.category = i;
                h.at = i;
            }
            return h;
        }
        // Continuous axes: the place of the nearest item of any series.
        const double value = bs.valueAt(pixel);
        double best = std::numeric_limits<double>::max();
        for (int i = 0; i < m_geo.size(); ++i) {
            if (m_geo.at(i).pos.isEmpty() || m_geo.at(i).horizontal != alongY || !seriesVisible(i))
                continue;
            const int j = nearestItem(i, value);
            if (j < 0)
                continue;
            // Each series offers its item nearest the value, and the one closest in pixels wins.
            // Its data position, not the pointer's, becomes the hovered place, so later lookups at
            // h.at find that item exactly.
            const double d = std::abs(bs.map(m_geo.at(i).pos.at(j)) - pixel);
            if (d < best) {
                best = d;
                h.kind = Hover::Axis;
                h.at = m_geo.at(i).pos.at(j);
            }
        }
        return h;
    }
    // Pies by angle and radius.
    for (const Sector& g : std::as_const(m_sectors)) {
        const QPointF d = pos - g.centre;
        const double r = std::hypot(d.x(), d.y());
        // The angle runs clockwise from 12 o'clock in screen coordinates, where y points down, and
        // is moved into 0..2π to compare with the sectors' a0 and a1. Straight up is 0 and
        // straight right is π/2.
        double a = std::atan2(d.x(), -d.y());
        if (a < 0)
            a += 2 * M_PI;
        // The first sector containing both the radius and the angle wins.
        if (r >= g.r0 && r <= g.r1 && a >= g.a0 && a < g.a1) {
            h.kind = Hover::Item;
            h.series = g.series;
            h.index = g.index;
            return h;
        }
    }
    // Items: the nearest symbol under the pointer, else the bar under it (later series on top).
    double best = std::numeric_limits<double>::max();
    // Series are scanned from last to first, and a hit must be strictly closer to replace one, so
    // the later series wins when both hit at the same distance.
    for (int i = int(m_geo.size()) - 1; i >= 0; --i) {
        const SeriesGeometry& g = m_geo.at(i);
        if (!seriesVisible(i))
            continue;
        const Series& s = m_option.series.at(i);
        const bool boxes = s.type == Series::Bar || s.type == Series::Candlestick;
        for (qsizetype j = boxes ? g.rects.size() - 1 : g.points.size() - 1; j >= 0; --j) {
            double distance = 0;
            if (boxes) {
                // Bars get a 1-pixel margin and a fixed distance of 1000, larger than any symbol's
                // hit radius, so a symbol within reach always wins over a bar under it.
                if (g.rects.at(j).isNull() || !g.rects.at(j).adjusted(-1, -1, 1, 1).contains(pos))
                    continue;
                distance = 1000;
            } else {
                const QPointF q = g.points.at(j);
                if (!valid(q))
                    continue;
                distance = std::hypot(pos.x() - q.x(), pos.y() - q.y());
                // Symbols hit within half their size plus 3 pixels, and at least 6: symbolSize 8
                // gives 7.
                if (distance > std::max(6.0, s.symbolSize / 2 + 3))
                    continue;
            }
            if (distance < best) {
                best = distance;
                h.kind = Hover::Item;
                h.series = i;
                h.index = int(j);
            }
        }
    }
    return h;
}

QStringList ChartRenderer::tooltipLines(const Hover& hover)
{
    ensureLayout();
    QStringList lines;
    if (hover.kind == Hover::Axis) {
        const bool alongY = followsY(m_option, m_hidden);
        const Scale& bs = alongY ? m_y : m_x;
        // The header is the category's name or the axis text of the hovered position.
        lines.append(bs.category() ? categoryName(bs, hover.category) : bs.text(hover.at));
        for (int i = 0; i < m_option.series.size(); ++i) {
            const Series& s = m_option.series.at(i);
            if (s.type == Series::Pie || !seriesVisible(i) || m_geo.at(i).horizontal != alongY)
                continue;
            const int j = nearestItem(i, bs.category() ? double(hover.category) : hover.at);
            // On continuous axes a series joins only if its nearest item lies within 3 pixels of
            // the hovered place, so series without an item there are left out.
            if (j < 0 || (!bs.category() && std::abs(bs.map(m_geo.at(i).pos.at(j)) - bs.map(hover.at)) > 3))
                continue;
            const DataPoint& d = s.data.at(j);
            // Candlesticks with four values take five lines: the name, then one labelled line for
            // each of v[0] to v[3].
            if (s.type == Series::Candlestick && d.dims >= 4) {
                lines.append(s.name);
                lines.append(QStringLiteral("开盘  ") + formatNumber(d.v[0]));
                lines.append(QStringLiteral("收盘  ") + formatNumber(d.v[1]));
                lines.append(QStringLiteral("最低  ") + formatNumber(d.v[2]));
                lines.append(QStringLiteral("最高  ") + formatNumber(d.v[3]));
                continue;
            }
            lines.append((s.name.isEmpty() ? QString() : s.name + QStringLiteral("  ")) + itemValueText(i, j));
        }
    } else if (hover.kind == Hover::Item) {
        const Series& s = m_option.series.at(hover.series);
        const DataPoint& d = s.data.at(hover.index);
        if (s.type == Series::Pie) {
            // Percentages use the total of the positive, visible slices: values 30, 50 and 20 give
            // the first a share of 0.3.
            double total = 0;
            for (const DataPoint& q : s.data)
                if (q.dims > 0 && q.v[0] > 0 && !m_hidden.contains(q.name))
                    total += q.v[0];
            lines.append(s.name);
            lines.append(QStringLiteral("%1  %2 (%3%)").arg(d.name, formatNumber(d.v[0]),
                                                              percentText(total > 0 ? d.v[0] / total : 0)));
        } else {
            lines.append(s.name);
            const QString name = itemName(hover.series, hover.index);
            lines.append((name.isEmpty() ? QString() : name + QStringLiteral("  ")) + itemValueText(hover.series, hover.index));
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
        const bool alongY = followsY(m_option, m_hidden);
        const Scale& bs = alongY ? m_y : m_x;
        const double place = bs.category() ? double(hover.category) : hover.at;
        const double c = bs.map(place);
        bool bars = false;
        // Any visible bar series makes a category axis default to a band shadow.
        for (int i = 0; i < m_option.series.size(); ++i)
            bars = bars || (m_option.series.at(i).type == Series::Bar && seriesVisible(i));
        const QString kind = m_option.tooltip.axisPointer;
        // An explicit "shadow", or no setting with bars on a category axis, fills the band. "none"
        // draws nothing, and any other value draws a dashed line.
        if (kind == QLatin1String("shadow") || (kind.isEmpty() && bars && bs.category())) {
            const double band = bs.band();
            p.fillRect(alongY ? QRectF(m_plot.left(), c - band / 2, m_plot.width(), band)
                              : QRectF(c - band / 2, m_plot.top(), band, m_plot.height()),
                       pal.pointerShadow);
        } else if (kind != QLatin1String("none")) {
            p.setPen(QPen(pal.pointerLine, 1, Qt::DashLine));
            if (alongY)
                p.drawLine(QPointF(m_plot.left(), c), QPointF(m_plot.right(), c));
            else
                p.drawLine(QPointF(c, m_plot.top()), QPointF(c, m_plot.bottom()));
        }
        // markers[i] is the dot for tooltip line i. Index 0 is the header, so it gets an invalid
        // colour and no dot. This loop must skip exactly the series that tooltipLines skips, or
        // the colours shift onto the wrong lines.
        markers.append(QColor());
        for (int i = 0; i < m_option.series.size(); ++i) {
            const Series& s = m_option.series.at(i);
            if (s.type == Series::Pie || !seriesVisible(i) || m_geo.at(i).horizontal != alongY)
                continue;
            const int j = nearestItem(i, place);
            if (j < 0 || (!bs.category() && std::abs(bs.map(m_geo.at(i).pos.at(j)) - c) > 3))
                continue;
            // Emphasised symbols on the hovered place.
            if (s.type == Series::Line && j < m_geo.at(i).points.size() && valid(m_geo.at(i).points.at(j))) {
                p.setPen(QPen(seriesColour(i), 2));
                p.setBrush(m_surface);
                p.drawEllipse(m_geo.at(i).points.at(j), 4.5, 4.5);
            }
            if (s.type == Series::Candlestick && s.data.at(j).dims >= 4) {
                // One colour for the name line and four empty ones for the value lines, matching
                // the five candlestick lines of tooltipLines.
                markers << seriesColour(i) << QColor() << QColor() << QColor() << QColor();
                continue;
            }
            const DataPoint& d = s.data.at(j);
            // Bars with their own colour show it; other items use the series colour.
            markers.append(d.color.isValid() && s.type == Series::Bar ? d.color : seriesColour(i));
        }
    } else {
        const Series& s = m_option.series.at(hover.series);
        const QColor colour = s.type == Series::Pie ? sliceColour(hover.series, hover.index)
                            : s.data.at(hover.index).color.isValid() ? s.data.at(hover.index).color
                                                                     : seriesColour(hover.series);
        if (s.type == Series::Pie) {
            for (const Sector& g : std::as_const(m_sectors))
                if (g.series == hover.series && g.index == hover.index) {
                    p.setPen(QPen(m_surface, 1.5));
                    p.setBrush(colour);
                    p.drawPath(sectorPath(g, 6));
                }
        } else {
            const SeriesGeometry& g = m_geo.at(hover.series);
            if (hover.index < g.rects.size() && !g.rects.at(hover.index).isNull()) {
                // Bars get a white wash, fainter on the dark theme.
                p.fillRect(g.rects.at(hover.index), m_dark ? QColor(255, 255, 255, 40) : QColor(255, 255, 255, 70));
            } else if (hover.index < g.points.size() && valid(g.points.at(hover.index))) {
                p.setPen(QPen(colour, 2));
                p.setBrush(m_surface);
                // A ring 2 pixels outside the symbol's radius.
                const double r = s.symbolSize / 2 + 2;
                p.drawEllipse(g.points.at(hover.index), r, r);
            }
        }
        // Matches the two Item lines: the series name as the header, then the value line.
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
    // At most 16 lines are measured and drawn.
    const int shown = int(std::min<qsizetype>(lines.size(), 16));
    for (int i = 0; i < shown; ++i)
        w = std::max(w, (i == 0 ? fh.horizontalAdvance(lines[i]) : fb.horizontalAdvance(lines[i]) + marker));
    // The width is the widest line (the header in bold, the others plus the 14-pixel marker
    // column) plus padding. It is limited to the widget width minus 8, but never below 80.
    w = std::min(w + 2 * pad, std::max(80.0, m_size.width() - 8));
    // An empty header is not drawn, so its line is taken out of the height.
    const double h = shown * lineH + 2 * pad - 4 - (lines.first().isEmpty() ? lineH : 0);
    QPointF topLeft = at + QPointF(14, 14);
    // The box sits 14 pixels below and right of the pointer and flips to the other side where it
    // would overflow. With pointer x 500, width 200 and widget 600, 514 + 200 > 598, so x becomes
    // 286. The box is then kept at least 2 pixels from the top and left edges.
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
            // QVector::value returns an invalid colour past the end, so lines without a marker get
            // no dot.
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

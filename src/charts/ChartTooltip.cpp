#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace lumova::charts {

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

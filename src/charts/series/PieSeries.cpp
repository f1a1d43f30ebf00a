/*
 * Lays out and paints pie series. layoutPies resolves each pie's centre and radii against the
 * chart size and splits the full turn among the visible positive values. It appends one Sector per
 * slice to m_sectors and outside labels to m_pieLabels. paintPies draws those sectors through
 * sectorPath, merging runs of very thin slices into one path. It then draws inside labels on large
 * slices, followed by the leader lines and texts of the outside labels.
 */
#include "charts/ChartRenderer.h"
#include "charts/ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace lumova::charts {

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
        // The default outer radius is 75% of half the smaller side: a 400×300 chart gives 112.5.
        double outer = s.outerRadius.isSet() ? s.outerRadius.resolve(half, half * 0.75) : half * 0.75;
        double inner = s.innerRadius.isSet() ? s.innerRadius.resolve(half, 0) : 0;
        // Outside labels need room beside the pie.
        if (s.showLabel && !s.labelInside)
            outer = std::min(outer, std::max(20.0, half - 22));
        // The outer radius is at least 4, and the inner radius stays at least 1 below it.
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
        // With nothing positive to show, the series gets no sectors.
        if (total <= 0)
            continue;
        double angle = 0;
        QVector<PieLabel> left, right;
        for (int j = 0; j < s.data.size(); ++j) {
            const DataPoint& d = s.data.at(j);
            if (d.dims == 0 || d.v[0] <= 0 || m_hidden.contains(d.name))
                continue;
            const bool area = s.roseType == QLatin1String("area");
            // An "area" rose gives every slice the same angle. Otherwise the angle is proportional
            // to the value: values 1 and 3 get π/2 and 3π/2.
            const double span = area ? 2 * M_PI / shown : 2 * M_PI * d.v[0] / total;
            Sector geo;
            geo.series = i;
            geo.index = j;
            geo.centre = centre;
            geo.r0 = inner;
            // For any rose type the radius grows with the square root of value over maximum. With
            // inner 0 and outer 100, a quarter of the maximum reaches 50.
            geo.r1 = s.roseType.isEmpty() ? outer : inner + (outer - inner) * std::sqrt(d.v[0] / maxValue);
            geo.a0 = angle;
            geo.a1 = angle + span;
            angle += span;
            m_sectors.append(geo);
            // Slices narrower than 0.02 radians get no outside label.
            if (!s.showLabel || s.labelInside || span < 0.02)
                continue;
            const double mid = (geo.a0 + geo.a1) / 2;
            // Angles run clockwise from 12 o'clock and screen y points down, hence sin for x and
            // -cos for y.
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
            // Sorted top to bottom, each elbow is pushed down to at least a line below the one
            // before. A pass from the bottom then pulls them up under H.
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
                // Labels pushed above the top edge are dropped.
                if (l.elbow.y() >= line / 2 - 1)
                    m_pieLabels.append(l);
            }
        }
    }
}

QPainterPath ChartRenderer::sectorPath(const Sector& g, double grow) const
{
    // Angles run clockwise from 12 o'clock; QPainterPath's run counter-clockwise from 3 o'clock.
    const double start = 90 - qRadiansToDegrees(g.a0);
    // The sweep is negative so the arc runs clockwise; a0 of 0 starts at 90 degrees, which is 12
    // o'clock.
    const double sweep = -qRadiansToDegrees(g.a1 - g.a0);
    const double r1 = g.r1 + grow, r0 = g.r0;
    QPainterPath path;
    const QRectF outer(g.centre.x() - r1, g.centre.y() - r1, 2 * r1, 2 * r1);
    // Without a hole the sector is a wedge closed through the centre.
    if (r0 <= 0) {
        path.moveTo(g.centre);
        path.arcTo(outer, start, sweep);
        path.closeSubpath();
        return path;
    }
    const QRectF inner(g.centre.x() - r0, g.centre.y() - r0, 2 * r0, 2 * r0);
    path.arcMoveTo(outer, start);
    path.arcTo(outer, start, sweep);
    // The inner arc is traced back the other way so the ring segment closes.
    path.arcTo(inner, start + sweep, -sweep);
    path.closeSubpath();
    return path;
}

void ChartRenderer::paintPies(QPainter& p)
{
    const Palette pal = palette(m_dark);
    bool any = false;
    // Slices thinner than three pixels at the rim are drawn together with their neighbours (in
    // the colour of the first), so a pie of any size costs at most one path per 3 pixels of rim.
    for (qsizetype k = 0; k < m_sectors.size(); ++k) {
        Sector g = m_sectors.at(k);
        any = true;
        const Sector first = g;
        // Slices are merged while the accumulated rim is under 3 pixels. A merge only takes the
        // next slice if it has the same series and radius and starts where this one ends.
        while (k + 1 < m_sectors.size() && (g.a1 - g.a0) * g.r1 < 3.0) {
            const Sector& next = m_sectors.at(k + 1);
            if (next.series != g.series || next.r1 != g.r1 || std::abs(next.a0 - g.a1) > 1e-9)
                break;
            g.a1 = next.a1;
            ++k;
        }
        const bool whole = g.a1 - g.a0 >= 2 * M_PI - 1e-6;
        // Whole circles and slices still thin after merging get no separating outline.
        p.setPen(whole || (g.a1 - g.a0) * g.r1 < 3 ? QPen(Qt::NoPen) : QPen(m_surface, 1.5));
        p.setBrush(sliceColour(first.series, first.index));
        p.drawPath(sectorPath(g));
        const Series& s = m_option.series.at(g.series);
        // Inside labels appear only on unmerged slices with at least 12 pixels of rim, and never
        // when the formatter is "{center}".
        if (s.showLabel && s.labelInside && s.labelFormatter != QLatin1String("{center}") && g.a1 == first.a1
            && (g.a1 - g.a0) * g.r1 >= 12) {
            const DataPoint& d = s.data.at(g.index);
            const double mid = (g.a0 + g.a1) / 2, r = (g.r0 + g.r1) / 2;
            // A ring puts the label at mid radius; a full pie puts it at 60% of the radius.
            const QPointF at = g.centre + QPointF(std::sin(mid), -std::cos(mid)) * (g.r0 > 0 ? r : g.r1 * 0.6);
            p.setPen(Qt::white);
            p.setFont(font(11));
            p.drawText(QRectF(at.x() - 60, at.y() - 10, 120, 20), Qt::AlignCenter, d.name);
        }
    }
    // Outside labels are drawn only when some sector was drawn.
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

}  // namespace lumova::charts

/*
 * Paints the axes of a cartesian chart in layers: split lines across the plot, then the bottom and
 * left axis lines, then tick labels, then axis names, so each later layer sits on top of the
 * earlier ones. Positions come from the scales m_x, m_y and m_y2 and the plot rectangle m_plot,
 * which must already be computed when this runs. Colours come from the dark or light palette.
 */
#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lumova::charts {

void ChartRenderer::paintAxes(QPainter& p)
{
    const Palette c = palette(m_dark);
    const ChartOption& o = m_option;
    const QFontMetricsF fm(font(12));
    p.setFont(font(12));

    auto splitLines = [&](const Scale& sc, const Axis& axis, bool vertical) {
        if (!axis.show || !axis.splitLine)
            return;
        p.setPen(QPen(c.splitLine, 1));
        if (sc.category()) {
            for (int i = 0; i <= sc.count && sc.count <= 200; ++i) {
                // With gap set, count categories get count + 1 boundaries spread evenly: start 0,
                // end 300 and count 3 give lines at 0, 100, 200 and 300. max(1, count) prevents a
                // division by zero. Above 200 categories the loop condition fails at once and no
                // lines are drawn.
                const double at = sc.gap ? sc.start + (sc.end - sc.start) * i / std::max(1, sc.count) : sc.map(i);
                if (vertical) p.drawLine(QPointF(at, m_plot.top()), QPointF(at, m_plot.bottom()));
                else p.drawLine(QPointF(m_plot.left(), at), QPointF(m_plot.right(), at));
            }
            return;
        }
        for (double t : sc.ticks) {
            // Rounding and then adding 0.5 centres a 1-pixel pen on a pixel, so a tick mapped to
            // 120.3 draws at 120.5 instead of blurring across two columns.
            const double at = std::round(sc.map(t)) + 0.5;
            if (std::isnan(at))
                continue;
            if (vertical) p.drawLine(QPointF(at, m_plot.top()), QPointF(at, m_plot.bottom()));
            else p.drawLine(QPointF(m_plot.left(), at), QPointF(m_plot.right(), at));
        }
    };
    splitLines(m_x, o.xAxis, true);
    splitLines(m_y, o.yAxis, false);

    // Axis lines (category axes and the x axis of scatter charts) with ticks between categories.
    p.setPen(QPen(c.axisLine, 1));
    if (o.xAxis.show && (m_x.category() || m_y.continuous())) {
        const double y = std::round(m_plot.bottom()) + 0.5;
        p.drawLine(QPointF(m_plot.left(), y), QPointF(m_plot.right(), y));
    }
    if (o.yAxis.show && m_y.category()) {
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
            // After the translate and a rotation by -rot, the text box lies left of the origin for
            // positive angles and right of it otherwise. Each rotated label therefore ends or
            // starts at its tick.
            p.translate(x, y + 2);
            p.rotate(-rot);
            const double w = fm.horizontalAdvance(text);
            // Rotated labels end at their tick.
            p.drawText(QRectF(rot > 0 ? -w : 0, -lh / 2, w + 2, lh), (rot > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
            p.restore();
        };
        if (m_x.category()) {
            // Only every (interval + 1)th category is labelled: an interval of 2 labels categories
            // 0, 3, 6 and so on.
            for (int i = 0; i < m_x.count; i += m_xLabelInterval + 1)
                draw(m_x.map(i), o.xAxis.data.at(i));
        } else {
            // Continuous labels that would run into the previous one are skipped.
            double last = -1e9;
            for (int i = 0; i < m_x.ticks.size(); ++i) {
                const double x = m_x.map(m_x.ticks.at(i));
                const double w = fm.horizontalAdvance(m_x.labels.at(i));
                // A label is skipped when its tick is closer to the last drawn tick than its own
                // width plus 6. After a label at 100, a 40-pixel label needs its tick at 146 or
                // beyond. Rotated labels are never skipped.
                if (rot == 0 && std::abs(x - last) < w + 6)
                    continue;
                draw(x, m_x.labels.at(i));
                last = x;
            }
        }
    }
    auto yLabels = [&](const Scale& sc, const Axis& axis, bool rightSide) {
        if (!axis.show || !axis.showLabels)
            return;
        auto draw = [&](double y, const QString& text) {
            // A 400-pixel box ending 8 pixels left of the plot, or starting 8 pixels right of it,
            // holds the label, which is aligned towards the axis.
            const QRectF r = rightSide ? QRectF(m_plot.right() + 8, y - lh / 2, 400, lh)
                                       : QRectF(m_plot.left() - 408, y - lh / 2, 400, lh);
            p.drawText(r, (rightSide ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text);
        };
        if (sc.category()) {
            for (int i = 0; i < sc.count; i += m_yLabelInterval + 1)
                draw(sc.map(i), axis.data.at(i));
        } else {
            for (int i = 0; i < sc.ticks.size(); ++i)
                draw(sc.map(sc.ticks.at(i)), sc.labels.at(i));
        }
    };
    yLabels(m_y, o.yAxis, false);
    if (o.hasY2)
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
        // The x name goes 6 pixels past the plot unless that would run past the widget's edge. In
        // that case it is pulled left, and if it then starts inside the plot it drops one line
        // below the axis. For example, width 400, plot right 380 and a 50-pixel name give x 348,
        // so the name is drawn lower.
        p.drawText(QRectF(x, m_plot.bottom() - lh / 2 + (x < m_plot.right() ? lh : 0), w + 2, lh), Qt::AlignLeft | Qt::AlignVCenter, o.xAxis.name);
    }
}

}  // namespace lumova::charts

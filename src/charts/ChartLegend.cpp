#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lumova::charts {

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

QString ChartRenderer::legendItemAt(const QPointF& pos)
{
    ensureLayout();
    for (const LegendItem& item : std::as_const(m_legendItems))
        if (item.rect.adjusted(-3, -2, 3, 2).contains(pos))
            return item.name;
    return {};
}

}  // namespace lumova::charts

/*
 * Lays out, paints and hit-tests a chart legend, with m_legendItems and m_legendIndex as the state
 * the three methods share. layoutLegend indexes every series and pie slice by name, picks the
 * entries, flows them into rows or a column limited by the chart's height, folds the overflow into
 * a "+N" item and moves the block to where the legend box puts it. paintLegend only draws the
 * stored rectangles, greying names found in m_hidden. legendItemAt calls ensureLayout first, so it
 * can answer before anything has been painted.
 */
#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lumova::charts {

void ChartRenderer::layoutLegend()
{
    const Legend& legend = m_option.legend;
    // The index is rebuilt before the show check, so it is filled even when the legend itself is
    // hidden.
    m_legendIndex.clear();
    // Every name a legend entry can stand for: series names, and the slices of pies (the first
    // one wins), looked up by name instead of searched per entry.
    auto add = [&](const QString& name, int series, int index) {
        // Empty names are skipped, and a name already taken keeps its first owner; a slice index
        // of -1 marks a whole series rather than a pie slice.
        if (!name.isEmpty() && !m_legendIndex.contains(name))
            m_legendIndex.insert(name, {series, index});
    };
    for (int i = 0; i < m_option.series.size(); ++i) {
        const Series& s = m_option.series.at(i);
        if (s.type == Series::Pie) {
            for (int j = 0; j < s.data.size(); ++j)
                add(s.data.at(j).name, i, j);
        } else {
            add(s.name, i, -1);
        }
    }
    if (!legend.show)
        return;
    // Entries: the legend's own names, else every named series, else the slices of the pies.
    QStringList names = legend.data;
    // Order of first appearance is kept and the set only drops repeats, so two series both named
    // "Sales" give one entry.
    if (names.isEmpty()) {
        QSet<QString> seen;
        for (const Series& s : m_option.series) {
            if (s.type == Series::Pie) {
                for (const DataPoint& d : s.data)
                    if (!d.name.isEmpty() && !seen.contains(d.name)) {
                        seen.insert(d.name);
                        names.append(d.name);
                    }
            } else if (!s.name.isEmpty() && !seen.contains(s.name)) {
                seen.insert(s.name);
                names.append(s.name);
            }
        }
    }
    // The 12-point font and the 22-pixel icon width must match what paintLegend draws, or texts
    // would be measured against a different layout.
    const QFontMetricsF fm(font(12));
    const double iconW = 22, gap = 10, rowH = 20;
    // At most a third of the chart's height of rows (a vertical legend: the chart's height); the
    // entries that do not fit are counted in a last "+N" entry.
    const double maxWidth = std::max(60.0, m_size.width() - 2 * kPad);
    // For a horizontal legend on a 400-pixel-high chart, 400 / 3 / 24 = 5.5, which gives 5 rows;
    // both forms allow at least one row.
    const int maxRows = legend.vertical ? std::max(1, int((m_size.height() - 2 * kPad) / (rowH + 2)))
                                        : std::max(1, int(m_size.height() / 3 / (rowH + 4)));
    QVector<double> rowWidths{0};
    double x = 0, y = 0, blockW = 0;
    int row = 0, left = 0;
    for (qsizetype n = 0; n < names.size(); ++n) {
        const QString& name = names.at(n);
        const auto found = m_legendIndex.constFind(name);
        // Names that match no series or slice are dropped silently and are not counted in "+N".
        if (found == m_legendIndex.constEnd())
            continue;
        // Once the rows are full, each remaining matched name only raises the overflow count.
        if (row >= maxRows) {
            ++left;
            continue;
        }
        LegendItem item;
        item.name = name;
        const Series& s = m_option.series.at(found->first);
        // iconKind 0 is a rounded box, 1 a line with a hollow dot and 2 a circle, as paintLegend
        // draws them; pie slices always use the box.
        if (found->second >= 0) {
            item.colour = sliceColour(found->first, found->second);
            item.iconKind = 0;
        } else {
            item.colour = seriesColour(found->first);
            item.iconKind = s.type == Series::Line ? 1 : s.type == Series::Scatter ? 2 : 0;
        }
        // A legend-wide icon setting overrides the kind chosen per series; any other value keeps
        // it.
        if (legend.icon == QLatin1String("circle"))
            item.iconKind = 2;
        else if (legend.icon == QLatin1String("rect") || legend.icon == QLatin1String("roundRect"))
            item.iconKind = 0;
        // The width is capped so that one long name cannot exceed a whole row; its text is elided
        // when painted.
        const double w = std::min(iconW + 5 + fm.horizontalAdvance(name), maxWidth);
        item.rect = QRectF(0, 0, w, rowH);
        // Flow the entries into rows (horizontal) or a column.
        if (legend.vertical) {
            item.rect.moveTo(0, y);
            y += rowH + 2;
            ++row;
            blockW = std::max(blockW, w);
        } else {
            // The first entry of a row (x == 0) is never wrapped, even when it is too wide. When a
            // wrap would pass maxRows, the entry is counted and row is raised, so every later
            // entry takes the overflow branch above.
            if (x > 0 && x + w > maxWidth) {
                if (row + 1 >= maxRows) {
                    ++row;
                    ++left;
                    continue;
                }
                x = 0;
                y += rowH + 4;
                ++row;
                rowWidths.append(0);
            }
            item.rect.moveTo(x, y);
            x += w + gap;
            // Each row's width is kept without its trailing gap; the centring loop below uses it.
            rowWidths.last() = x - gap;
            blockW = std::max(blockW, x - gap);
        }
        m_legendItems.append(item);
    }
    if (left > 0 && !m_legendItems.isEmpty()) {
        // The count replaces the last entry when there is no room after it.
        LegendItem more;
        more.more = left;
        const double w = fm.horizontalAdvance(QStringLiteral("+%1").arg(left)) + 4;
        const QRectF last = m_legendItems.last().rect;
        // When "+N" does not fit after the last horizontal entry, that entry is dropped and
        // counted too, so a count of 3 becomes "+4".
        if (!legend.vertical && last.right() + gap + w > maxWidth) {
            more.more += 1;
            m_legendItems.removeLast();
        }
        const QRectF after = m_legendItems.isEmpty() ? QRectF() : m_legendItems.last().rect;
        // A vertical count takes the last entry's slot at x = 0. A horizontal count goes after the
        // entry now last, or at 0 if none is left, and uses the top of the previous last entry's
        // row.
        more.rect = legend.vertical ? QRectF(0, last.top(), w, rowH) : QRectF(after.isNull() ? 0 : after.right() + gap, last.top(), w, rowH);
        if (legend.vertical)
            m_legendItems.last() = more;
        else
            m_legendItems.append(more);
        if (!legend.vertical) {
            rowWidths.last() = more.rect.right();
            blockW = std::max(blockW, more.rect.right());
        }
    }
    if (m_legendItems.isEmpty())
        return;

    // In the vertical case y has already moved past the last row and keeps its 2-pixel spacing,
    // which is removed here. In the horizontal case y is still the top of the last row, so one row
    // height is added.
    const double blockH = legend.vertical ? y - 2 : y + rowH;
    // The last arguments are a centred x and kPad from the top, passed along with the block size
    // and the chart size.
    const double bx = horizontalPlace(legend.box, blockW, m_size.width(), (m_size.width() - blockW) / 2);
    const double by = verticalPlace(legend.box, blockH, m_size.height(), kPad);
    // Centre each row of a horizontal legend inside the block.
    for (LegendItem& item : m_legendItems) {
        double shift = 0;
        if (!legend.vertical) {
            // The row is recovered from the local y before any translation: rows start at
            // multiples of 24, so y 48 gives row 2. A row with no recorded width gets no shift.
            const int r = int(std::lround(item.rect.y() / (rowH + 4)));
            shift = (blockW - rowWidths.value(r, blockW)) / 2;
        }
        // Items are in block-local coordinates until this point, and each is moved exactly once
        // per layout.
        item.rect.translate(bx + shift, by);
    }
}

void ChartRenderer::paintLegend(QPainter& p)
{
    const Palette c = palette(m_dark);
    p.setFont(font(12));
    const QFontMetricsF fm(p.font());
    for (const LegendItem& item : m_legendItems) {
        if (item.more > 0) {
            p.setPen(c.subtext);
            p.drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+%1").arg(item.more));
            continue;
        }
        // A hidden series greys both its icon and its text.
        const bool off = m_hidden.contains(item.name);
        const QColor colour = off ? c.legendOff : item.colour;
        // The icon is 22 by 12 pixels, centred vertically in the 20-pixel row.
        const QRectF icon(item.rect.left(), item.rect.center().y() - 6, 22, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (item.iconKind == 1) {
            p.setPen(QPen(colour, 2));
            p.drawLine(QPointF(icon.left(), icon.center().y()), QPointF(icon.right(), icon.center().y()));
            // Filling the dot with the surface colour over the line makes it look hollow.
            p.setBrush(m_surface);
            p.drawEllipse(icon.center(), 4, 4);
        } else if (item.iconKind == 2) {
            p.drawEllipse(icon.center(), 6, 6);
        } else {
            // Inset by 2 on each side, the box is 18 pixels wide.
            p.drawRoundedRect(icon.adjusted(2, 0, -2, 0), 3, 3);
        }
        p.setPen(off ? c.legendOff : c.subtext);
        // The text starts 27 pixels in (22 for the icon plus 5) and is elided to the rest of the
        // width that layoutLegend measured.
        p.drawText(QRectF(icon.right() + 5, item.rect.top(), item.rect.width() - 27, item.rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(item.name, Qt::ElideRight, item.rect.width() - 27));
    }
}

QString ChartRenderer::legendItemAt(const QPointF& pos)
{
    ensureLayout();
    // Each rectangle is grown by 3 pixels sideways and 2 vertically, and the first hit wins. A
    // "+N" item has no name, so a hit on it returns an empty string, the same as a miss.
    for (const LegendItem& item : std::as_const(m_legendItems))
        if (item.rect.adjusted(-3, -2, 3, 2).contains(pos))
            return item.name;
    return {};
}

}  // namespace lumova::charts

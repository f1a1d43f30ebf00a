/*
 * Sets up a ChartRenderer (theme palettes, series and slice colours, scale and axis lookups) and
 * drives layout and painting. The setters for option, size, theme and font only set m_dirty, and
 * the layout is rebuilt lazily. ensureLayout clears every cached geometry and then lays out title,
 * legend, the cartesian part and pies in that order. paint draws those caches in layers. The scale
 * lookups go through the per-series geometry in m_geo, so they follow the layout's choice of
 * orientation and value axis.
 */
#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QPainter>

namespace lumova::charts {

// ---------------------------------------------------------------------------------------------
// Set-up

ChartRenderer::Palette ChartRenderer::palette(bool dark)
{
    // The colours follow the member order of Palette. pointerShadow is the only translucent entry.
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
    // The previous selected map is kept so that an entry is hidden only when the option newly
    // marks it false. Example: the old and new options both say {A: false} and the user has shown
    // A, so before.value(A, true) is false and A stays shown.
    const QHash<QString, bool> before = m_option.legend.selected;
    m_option = option;
    // Legend entries are series names, plus each slice name of a pie series. Hidden names that
    // match neither are dropped below.
    QSet<QString> names;
    for (const Series& s : m_option.series) {
        names.insert(s.name);
        if (s.type == Series::Pie)
            for (const DataPoint& d : s.data)
                names.insert(d.name);
    }
    // A legend entry hidden before a redraw stays hidden while it still exists; entries that the
    // option itself starts hidden (legend.selected) are hidden when the option first says so.
    for (auto it = m_hidden.begin(); it != m_hidden.end();)
        it = names.contains(*it) ? std::next(it) : m_hidden.erase(it);
    const QHash<QString, bool>& selected = m_option.legend.selected;
    for (auto it = selected.begin(); it != selected.end(); ++it)
        if (!it.value() && before.value(it.key(), true))
            m_hidden.insert(it.key());
    // Always dirty, even when the new option equals the old one.
    m_dirty = true;
}

void ChartRenderer::setSize(const QSizeF& size)
{
    // An unchanged value keeps the cached layout.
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
    // Does not mark the layout dirty.
    m_surface = colour;
}

void ChartRenderer::setFontFamily(const QString& family)
{
    if (family != m_fontFamily) {
        m_fontFamily = family;
        m_dirty = true;
    }
}

QString ChartRenderer::categoryName(const Scale& scale, int index) const
{
    // The axis is chosen by the scale's address, so the scale must be one of m_x, m_y or m_y2. Any
    // other scale reads yAxis. An index outside the axis data gives an empty name.
    const Axis& axis = &scale == &m_x ? m_option.xAxis : &scale == &m_y2 ? m_option.yAxis2 : m_option.yAxis;
    return index >= 0 && index < axis.data.size() ? axis.data.at(index) : QString();
}

const Scale& ChartRenderer::valueScale(int series) const
{
    // value() gives a default SeriesGeometry for an index with no geometry, so such a series maps
    // to m_y (valueAxis 1).
    const int axis = m_geo.value(series).valueAxis;
    return axis == 0 ? m_x : axis == 2 ? m_y2 : m_y;
}

const Scale& ChartRenderer::baseScale(int series) const
{
    // A vertical series has its base on x. A horizontal one has its base on the y axis it is drawn
    // against.
    if (!m_geo.value(series).horizontal)
        return m_x;
    return m_option.hasY2 && m_option.series.at(series).yAxisIndex == 1 ? m_y2 : m_y;
}

const Axis& ChartRenderer::baseAxis(int series) const
{
    return m_option.axisOf(m_option.series.at(series), m_geo.value(series).horizontal ? 1 : 0);
}

QFont ChartRenderer::font(double px, bool bold) const
{
    QFont f;
    if (!m_fontFamily.isEmpty())
        f.setFamily(m_fontFamily);
    // The pixel size is truncated: 12.7 becomes 12.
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
    // Colours cycle by series index. With the nine default colours, series 10 takes colour 1.
    const QVector<QColor>& colours = m_option.palette.isEmpty() ? defaultColors() : m_option.palette;
    return colours.at(series % colours.size());
}

QColor ChartRenderer::sliceColour(int series, int index) const
{
    const DataPoint& d = m_option.series.at(series).data.at(index);
    if (d.color.isValid())
        return d.color;
    const QVector<QColor>& colours = m_option.palette.isEmpty() ? defaultColors() : m_option.palette;
    // Slices cycle by their own index, not by the series index.
    return colours.at(index % colours.size());
}

bool ChartRenderer::seriesVisible(int series) const
{
    const QString& name = m_option.series.at(series).name;
    // An unnamed series has no legend entry, so it is always visible.
    return name.isEmpty() || !m_hidden.contains(name);
}



void ChartRenderer::toggleLegendItem(const QString& name)
{
    // With selectedMode false, clicks change nothing.
    if (!m_option.legend.selectable)
        return;
    // remove() reports whether the name was hidden, so one call toggles it.
    if (!m_hidden.remove(name))
        m_hidden.insert(name);
    m_dirty = true;
}

void ChartRenderer::ensureLayout()
{
    // A clean layout is reused as it is.
    if (!m_dirty)
        return;
    m_dirty = false;
    m_geo.clear();
    m_sectors.clear();
    m_pieLabels.clear();
    m_marks.clear();
    m_legendItems.clear();
    m_hasCartesian = false;
    layoutTitle();
    layoutLegend();
    // Pies are laid out whether or not the option is cartesian.
    if (m_option.cartesian)
        layoutCartesian();
    layoutPies();
}

void ChartRenderer::paint(QPainter& p)
{
    ensureLayout();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Nothing is drawn outside the chart's size.
    p.setClipRect(QRectF(QPointF(0, 0), m_size));
    // Axes and series are drawn only when the layout set m_hasCartesian. Pies, title and legend
    // follow, so they draw over them.
    if (m_hasCartesian) {
        paintAxes(p);
        paintSeries(p);
    }
    paintPies(p);
    paintTitle(p);
    paintLegend(p);
    p.restore();
}

void ChartRenderer::paintSeries(QPainter& p)
{
    p.save();
    // The clip is the plot grown by 8 px on each side, so items drawn on its edge can reach up to
    // 8 px past it.
    p.setClipRect(m_plot.adjusted(-8, -8, 8, 8), Qt::IntersectClip);
    // Later painters draw over earlier ones: bars, candles, lines, scatter, then item labels.
    paintBars(p);
    paintCandlesticks(p);
    paintLines(p);
    paintScatter(p);
    paintItemLabels(p);
    // Restoring here drops the plot clip before the marks are painted.
    p.restore();
    // Pins stand above the items they mark, so they may reach past the plot's top.
    paintMarks(p);
}

}  // namespace lumova::charts

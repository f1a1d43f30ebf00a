#pragma once

#include "ChartOption.h"
#include "ChartScale.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVector>

class QPainter;

namespace lumova::charts {

// Lays out and paints one chart option in a rectangle of a given size. The layout is computed on
// demand and kept until the option, the size, the theme or the hidden legend entries change.
class ChartRenderer {
public:
    struct Palette {
        QColor text, subtext, axisLine, axisLabel, splitLine, background, tooltipBg, tooltipBorder,
            tooltipText, pointerShadow, pointerLine, legendOff;
    };
    static Palette palette(bool dark);
    static const QVector<QColor>& defaultColors();

    // What the pointer is over: a category (axis tooltips) or one item of a series.
    struct Hover {
        enum Kind { None, Axis, Item } kind = None;
        int category = -1;
        int series = -1;
        int index = -1;
        bool operator==(const Hover& o) const
        {
            return kind == o.kind && category == o.category && series == o.series && index == o.index;
        }
    };

    void setOption(const ChartOption& option);
    const ChartOption& option() const { return m_option; }
    void setSize(const QSizeF& size);
    QSizeF size() const { return m_size; }
    void setDark(bool dark);
    bool dark() const { return m_dark; }
    // The colour the chart is drawn over (separators and hollow symbols use it); the chart itself
    // paints no background.
    void setSurface(const QColor& colour);
    void setFontFamily(const QString& family);

    void paint(QPainter& painter);
    void paintHover(QPainter& painter, const Hover& hover, const QPointF& pointer);

    Hover hoverAt(const QPointF& pos);
    QString legendItemAt(const QPointF& pos);
    // Shows or hides the series (or pie slices) of a legend entry; value axes rescale.
    void toggleLegendItem(const QString& name);
    bool isHidden(const QString& name) const { return m_hidden.contains(name); }
    // The tooltip's lines for a hover, first the heading (tests and accessibility read them).
    QStringList tooltipLines(const Hover& hover);

private:
    struct LegendItem {
        QString name;
        QColor colour;
        int iconKind = 0;  // 0 rounded rectangle, 1 line with circle, 2 circle
        QRectF rect;
    };
    struct ItemGeometry {
        int series = -1, index = -1;
        QRectF rect;         // bars and candlesticks
        QPointF point;       // line and scatter symbols
        double radius = 0;
        QPointF centre;      // pie sectors
        double r0 = 0, r1 = 0, a0 = 0, a1 = 0;  // radians, clockwise from 12 o'clock
    };
    struct PieLabel {
        QString text;
        QPointF anchor, elbow, end;
        bool right = true;
        QColor colour;
    };

    void ensureLayout();
    void layoutTitle(double& topUsed);
    void layoutLegend();
    void layoutCartesian();
    void layoutPies();
    QColor seriesColour(int series) const;
    QColor sliceColour(int series, int index) const;
    bool seriesVisible(int series) const;
    QString categoryName(int index) const;
    QString valueLabel(const Axis& axis, double v) const;
    QFont font(double px, bool bold = false) const;

    void paintTitle(QPainter& p);
    void paintLegend(QPainter& p);
    void paintAxes(QPainter& p);
    void paintSeries(QPainter& p);
    // One painter per series type (series/*.cpp).
    void paintBars(QPainter& p);
    void paintCandlesticks(QPainter& p);
    void paintLines(QPainter& p);
    void paintScatter(QPainter& p);
    void paintItemLabels(QPainter& p);
    void paintPies(QPainter& p);
    void paintTooltip(QPainter& p, const QStringList& lines, const QVector<QColor>& markers, const QPointF& at);
    QPainterPath linePath(const QVector<QPointF>& points, bool smooth, bool step) const;
    QPainterPath sectorPath(const ItemGeometry& g, double grow = 0) const;

    ChartOption m_option;
    QSizeF m_size;
    bool m_dark = false;
    QColor m_surface = Qt::white;
    QString m_fontFamily;
    QSet<QString> m_hidden;
    bool m_dirty = true;

    // Layout
    QRectF m_titleRect;
    QVector<LegendItem> m_legendItems;
    QRectF m_plot;
    Scale m_x, m_y, m_y2;
    bool m_horizontal = false;  // the category axis is the y axis
    bool m_twoValueAxes = false;
    QVector<QVector<double>> m_base, m_top;  // stacked values per series and point (NaN: none)
    QVector<ItemGeometry> m_items;
    QVector<PieLabel> m_pieLabels;
    int m_xLabelInterval = 0, m_yLabelInterval = 0;
};

}  // namespace lumova::charts

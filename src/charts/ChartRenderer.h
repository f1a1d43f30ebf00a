#pragma once

#include "ChartOption.h"
#include "ChartScale.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QJsonObject>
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
// A renderer is a value: copy it to lay out and paint on another thread.
//
// The work is split by concern: ChartLayout (frame, stacks and scales), ChartAxes, ChartLegend,
// ChartTooltip, ChartDescribe, and one file per series type under series/.
class ChartRenderer {
public:
    struct Palette {
        QColor text, subtext, axisLine, axisLabel, splitLine, background, tooltipBg, tooltipBorder,
            tooltipText, pointerShadow, pointerLine, legendOff;
    };
    static Palette palette(bool dark);
    static const QVector<QColor>& defaultColors();

    // What the pointer is over: a category or an x value (axis tooltips) or one item of a series.
    struct Hover {
        enum Kind { None, Axis, Item } kind = None;
        int category = -1;  // axis tooltips on a category axis
        double at = 0;      // axis tooltips on a continuous axis: the x (or y) of the nearest item
        int series = -1;
        int index = -1;
        bool operator==(const Hover& o) const
        {
            return kind == o.kind && category == o.category && at == o.at && series == o.series && index == o.index;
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

    // Computes the layout now (paint and the queries below do it when needed).
    void layout() { ensureLayout(); }
    void paint(QPainter& painter);
    void paintHover(QPainter& painter, const Hover& hover, const QPointF& pointer);

    Hover hoverAt(const QPointF& pos);
    QString legendItemAt(const QPointF& pos);
    // Shows or hides the series (or pie slices) of a legend entry; value axes rescale.
    void toggleLegendItem(const QString& name);
    bool isHidden(const QString& name) const { return m_hidden.contains(name); }
    // The tooltip's lines for a hover, first the heading (tests and accessibility read them).
    QStringList tooltipLines(const Hover& hover);

    // Geometry of the laid-out chart: the plot area, the point of an item (line and scatter
    // symbols, the value end of a bar) and the rectangle of a bar; invalid when not drawn.
    QRectF plotRect();
    QPointF pointOf(int series, int index);
    QRectF barOf(int series, int index);
    // The chart as resolved: axis types and ranges, categories, and the values of every series
    // (what `lumova-inspect chart --json` prints).
    QJsonObject describe();

private:
    struct LegendItem {
        QString name;
        QColor colour;
        int iconKind = 0;  // 0 rounded rectangle, 1 line with circle, 2 circle
        QRectF rect;
        int more = 0;      // > 0: not an entry but the count of entries left out
    };
    // Cartesian series: per item its place on the base axis, its stacked extent on the value
    // axis, and where it is drawn.
    struct SeriesGeometry {
        QVector<double> pos, base, top;  // NaN: not drawn
        QVector<QPointF> points;         // lines, scatter, bar and candle centres at the value end
        QVector<QRectF> rects;           // bars and candle bodies
        int valueAxis = 1;               // 0 x, 1 y, 2 the second y axis
        bool horizontal = false;
        QVector<int> byCategory;         // item at each category (-1: none), category base axes
        QVector<int> order;              // drawn items by place, continuous base axes
    };
    struct Sector {
        int series = -1, index = -1;
        QPointF centre;
        double r0 = 0, r1 = 0, a0 = 0, a1 = 0;  // radians, clockwise from 12 o'clock
    };
    struct PieLabel {
        QString text;
        QPointF anchor, elbow, end;
        bool right = true;
        QColor colour;
    };
    struct MarkGeometry {
        int series = -1;
        bool line = true;
        QPointF from, to;  // lines; pins use `to` as the tip
        QString text;
    };

    void ensureLayout();
    void layoutTitle();
    void layoutLegend();
    void layoutCartesian();
    void layoutStacks();
    void layoutScales();
    void layoutPlot();
    void layoutBars();
    void layoutCandlesticks();
    void layoutPoints();
    void layoutMarks();
    void layoutPies();
    QColor seriesColour(int series) const;
    QColor sliceColour(int series, int index) const;
    bool seriesVisible(int series) const;
    QString categoryName(const Scale& scale, int index) const;
    const Scale& valueScale(int series) const;
    const Scale& baseScale(int series) const;
    const Axis& baseAxis(int series) const;
    QFont font(double px, bool bold = false) const;
    int nearestItem(int series, double pos) const;
    QString itemValueText(int series, qsizetype index) const;
    QString itemName(int series, qsizetype index) const;

    void paintTitle(QPainter& p);
    void paintLegend(QPainter& p);
    void paintAxes(QPainter& p);
    void paintSeries(QPainter& p);
    // One painter per series type (series/*.cpp).
    void paintBars(QPainter& p);
    void paintCandlesticks(QPainter& p);
    void paintLines(QPainter& p);
    QBrush areaBrush(const Series& s, const QColor& colour, bool horizontal) const;
    void paintDenseRun(QPainter& p, const Series& s, const SeriesGeometry& g, const QVector<qsizetype>& index,
                       const QVector<QPointF>& run, double foot, const QColor& colour);
    void paintScatter(QPainter& p);
    void paintMarks(QPainter& p);
    void paintItemLabels(QPainter& p);
    void paintPies(QPainter& p);
    void paintTooltip(QPainter& p, const QStringList& lines, const QVector<QColor>& markers, const QPointF& at);
    QPainterPath linePath(const QVector<QPointF>& points, bool smooth, bool step) const;
    QPainterPath sectorPath(const Sector& g, double grow = 0) const;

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
    QHash<QString, QPair<int, int>> m_legendIndex;  // name: series and slice (-1: the series)
    QRectF m_plot;
    Scale m_x, m_y, m_y2;
    bool m_hasCartesian = false;
    QVector<SeriesGeometry> m_geo;
    QVector<Sector> m_sectors;
    QVector<PieLabel> m_pieLabels;
    QVector<MarkGeometry> m_marks;
    int m_xLabelInterval = 0, m_yLabelInterval = 0;
};

// Lines with more points than pixels: for each pixel column (x rounded down) the lowest and the
// highest point, in the order they come, so that every peak and trough stays visible while at
// most two points per column are drawn. Along y for horizontal lines (`alongY`).
QVector<QPointF> decimateColumns(const QVector<QPointF>& points, bool alongY = false);

}  // namespace lumova::charts

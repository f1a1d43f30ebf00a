#pragma once

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>
#include <optional>

namespace lumova::charts {

// The subset of the chart option schema that we draw, as plain data. Parsing is tolerant: a member
// of the wrong type is ignored and the default applies. Formatter functions are never run; a
// formatter string is used only as a plain template ({a} series, {b} name, {c} value,
// {d} percent, {value} on axes).

inline constexpr int kMaxSeries = 50;
inline constexpr int kMaxPoints = 10000;     // per series; further points are dropped
inline constexpr int kMaxCategories = 10000;

// A position or size: pixels, a percentage of the container, or a keyword ("center", "left" …).
struct Length {
    enum Kind { None, Pixels, Percent, Keyword } kind = None;
    double value = 0;
    QString keyword;
    bool isSet() const { return kind != None; }
    double resolve(double total, double fallback = 0) const;
    static Length from(const QJsonValue& v);
};

struct Box {
    Length left, top, right, bottom;
    static Box from(const QJsonObject& o);
};

struct Title {
    bool show = false;
    QString text, subtext;
    Box box;
};

struct Legend {
    bool show = false;
    bool vertical = false;
    QStringList data;  // empty: every series (or every pie slice)
    QString icon;      // empty: by series type
    Box box;
    QHash<QString, bool> selected;  // `selected`: entries shown (true) or hidden (false) at first
    bool selectable = true;         // `selectedMode` false: clicks do not hide entries
};

struct Grid {
    Box box;
    bool containLabel = false;
};

struct Axis {
    enum Type { Category, Value, Time, Log } type = Value;
    bool show = true;
    QString name;
    QStringList data;
    bool boundaryGap = true;
    bool scale = false;
    bool inverse = false;
    std::optional<double> min, max;
    int labelInterval = -1;  // -1: skip labels automatically
    double labelRotate = 0;
    bool showLabels = true;
    QString labelFormatter;
    bool splitLine = true;
    bool explicitSplitLine = false;
    double logBase = 10;
    bool explicitData = false;  // `data` given: category names not in it are not added

    bool category() const { return type == Category; }
    QString typeName() const;
};

// One data item. The raw numbers are kept as written; `x` and `y` are its place on the chart's
// axes once resolved by their types (category: the index; time: milliseconds; value and log: the
// number), NaN where it has none.
struct DataPoint {
    double v[4] = {0, 0, 0, 0};  // numbers of the item (NaN: a text that is not a number)
    int dims = 0;     // 0: missing ("-", null)
    QString key;      // the first text of an [x, y] item ("2021", "周一", "2024-03-05")
    int keyDim = -1;  // which of the two it was
    QString name;     // category or slice name
    QColor color;     // itemStyle.color of the point
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();
};

// A reference line or pin: a statistic of the series (average, max, min) or a fixed place.
struct Mark {
    enum Kind { Average, Max, Min, Fixed } kind = Fixed;
    int dim = -1;        // 0 x, 1 y; -1 the series' value axis
    double value = std::numeric_limits<double>::quiet_NaN();  // fixed value (resolved on its axis)
    QString key;         // fixed category or date given as text
    double coord[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    QString coordKey[2];
    bool hasCoord = false;  // markPoint at [x, y]
    QString name;
};

struct Series {
    enum Type { Bar, Line, Scatter, Pie, Candlestick } type = Bar;
    QString name;
    bool horizontal = false;  // resolved: the category (base) axis is y; the value axis is x
    QString stack;
    QVector<DataPoint> data;
    QColor color;  // itemStyle.color / lineStyle.color
    int yAxisIndex = 0;
    // bar
    Length barWidth, barMaxWidth;
    double borderRadius[4] = {0, 0, 0, 0};
    // line / scatter
    bool smooth = false;
    bool area = false;
    QColor areaColor;
    double areaOpacity = 0.25;
    bool showSymbol = true;
    double symbolSize = 4;
    double lineWidth = 2;
    bool step = false;
    // pie
    Length centerX, centerY, innerRadius, outerRadius;
    QString roseType;
    bool showLabel = true;
    bool labelInside = false;
    QString labelFormatter;
    // candlestick
    QColor upColor, downColor;
    bool showItemLabel = false;
    // markLine / markPoint
    QVector<Mark> markLines, markPoints;
};

struct Tooltip {
    bool show = false;
    bool axisTrigger = false;
    QString axisPointer;  // "line", "shadow", "cross", "none" or empty (by series)
};

struct ChartOption {
    Title title;
    QStringList unsupportedTypes;  // series types we do not draw ("radar", "gauge" …)
    Legend legend;
    Grid grid;
    Axis xAxis, yAxis, yAxis2;
    bool hasY2 = false;
    bool cartesian = false;
    QVector<Series> series;
    QVector<QColor> palette;
    Tooltip tooltip;

    static ChartOption fromJson(const QJsonObject& option);

    // The x axis (dim 0) or the y axis a series is drawn against (dim 1).
    const Axis& axisOf(const Series& s, int dim) const { return dim == 0 ? xAxis : (hasY2 && s.yAxisIndex == 1 ? yAxis2 : yAxis); }
};

// Options that name a `dataset`: the series without data of their own get it from the table, by
// `encode` or in the default column order. Runs on the JSON before it is read.
QJsonObject applyDataset(const QJsonObject& option);
// Places every point of the cartesian series on the axes by their types, gathers category names
// that the axes do not list, and fixes the orientation of each series.
void resolvePoints(ChartOption& option);

// Colours as the schema writes them: "#rgb", "#rrggbb", names, "rgb(…)", "rgba(…)"; a gradient
// object gives its first stop.
QColor parseColor(const QJsonValue& v);
// Applies a plain {a}/{b}/{c}/{d}/{value} template; function text gives an empty result.
QString applyTemplate(const QString& tpl, const QString& a, const QString& b, const QString& c,
                      const QString& d);
bool isPlainTemplate(const QString& tpl);
QString formatNumber(double v);

}  // namespace lumova::charts

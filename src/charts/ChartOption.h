#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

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
};

struct Grid {
    Box box;
    bool containLabel = false;
};

struct Axis {
    enum Type { Category, Value } type = Value;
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
};

struct DataPoint {
    double v[4] = {0, 0, 0, 0};
    int dims = 0;     // 0: missing ("-", null)
    QString name;     // category or slice name
    QColor color;     // itemStyle.color of the point
};

struct Series {
    enum Type { Bar, Line, Scatter, Pie, Candlestick } type = Bar;
    QString name;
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
};

struct Tooltip {
    bool show = false;
    bool axisTrigger = false;
    QString axisPointer;  // "line", "shadow", "cross", "none" or empty (by series)
};

struct ChartOption {
    Title title;
    Legend legend;
    Grid grid;
    Axis xAxis, yAxis, yAxis2;
    bool hasY2 = false;
    bool cartesian = false;
    QVector<Series> series;
    QVector<QColor> palette;
    Tooltip tooltip;

    static ChartOption fromJson(const QJsonObject& option);
};

// Colours as the schema writes them: "#rgb", "#rrggbb", names, "rgb(…)", "rgba(…)"; a gradient
// object gives its first stop.
QColor parseColor(const QJsonValue& v);
// Applies a plain {a}/{b}/{c}/{d}/{value} template; function text gives an empty result.
QString applyTemplate(const QString& tpl, const QString& a, const QString& b, const QString& c,
                      const QString& d);
bool isPlainTemplate(const QString& tpl);
QString formatNumber(double v);

}  // namespace lumova::charts

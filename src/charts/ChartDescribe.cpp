/*
 * Turns the laid-out chart into query results and a JSON summary. Each public method first calls
 * ensureLayout, so it reads current geometry from m_geo, m_plot and the scales. plotRect, pointOf
 * and barOf return single pieces of that geometry, with an empty rect or a NaN point when the
 * request misses. describe walks the option's series and reports axes, per-item values, visibility
 * and marks, writing each place and value the way its scale shows it.
 */
#include "ChartRenderer.h"
#include "ChartPlacement.h"

#include <QJsonArray>

// The laid-out chart as data: what tests and `lumova-inspect chart` read.
namespace lumova::charts {

namespace {

// JSON has no NaN or infinity, so a non-finite value, such as the NaN of a missing datum, is
// written as null.
QJsonValue number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

}  // namespace

QRectF ChartRenderer::plotRect()
{
    ensureLayout();
    // A chart with only pie series has no cartesian plot, so it reports an empty rect rather than
    // whatever m_plot holds.
    return m_hasCartesian ? m_plot : QRectF();
}

QPointF ChartRenderer::pointOf(int series, int index)
{
    ensureLayout();
    // Both the series index and the item index are range-checked. A miss gives a NaN point that
    // callers can test with std::isnan.
    if (series < 0 || series >= m_geo.size() || index < 0 || index >= m_geo.at(series).points.size())
        return {kNaN, kNaN};
    return m_geo.at(series).points.at(index);
}

QRectF ChartRenderer::barOf(int series, int index)
{
    ensureLayout();
    // The same check is made against rects, so an index past the end of a series' rects list gives
    // an empty rect.
    if (series < 0 || series >= m_geo.size() || index < 0 || index >= m_geo.at(series).rects.size())
        return {};
    return m_geo.at(series).rects.at(index);
}

QJsonObject ChartRenderer::describe()
{
    ensureLayout();
    const ChartOption& o = m_option;
    QJsonObject out;
    if (o.title.show)
        out.insert(QStringLiteral("title"), o.title.text);
    if (!o.unsupportedTypes.isEmpty())
        out.insert(QStringLiteral("unsupported"), QJsonArray::fromStringList(o.unsupportedTypes));
    // Category scales report their category names. Other scales report min, max and tick labels,
    // and a time scale formats min and max as text through the scale instead of giving raw
    // numbers.
    auto axisJson = [&](const Axis& axis, const Scale& sc) {
        QJsonObject a{{"type", axis.typeName()}};
        if (sc.category()) {
            a.insert(QStringLiteral("categories"), QJsonArray::fromStringList(axis.data));
        } else {
            a.insert(QStringLiteral("min"), sc.kind == Scale::Time ? QJsonValue(sc.text(sc.min)) : number(sc.min));
            a.insert(QStringLiteral("max"), sc.kind == Scale::Time ? QJsonValue(sc.text(sc.max)) : number(sc.max));
            a.insert(QStringLiteral("ticks"), QJsonArray::fromStringList(sc.labels));
        }
        if (!axis.name.isEmpty())
            a.insert(QStringLiteral("name"), axis.name);
        return a;
    };
    if (m_hasCartesian) {
        // Axes appear only when some non-pie series exists, and y2 appears only when the option
        // declares a second y axis.
        QJsonObject axes{{"x", axisJson(o.xAxis, m_x)}, {"y", axisJson(o.yAxis, m_y)}};
        if (o.hasY2)
            axes.insert(QStringLiteral("y2"), axisJson(o.yAxis2, m_y2));
        out.insert(QStringLiteral("axes"), axes);
    }
    QJsonArray series;
    for (int i = 0; i < o.series.size(); ++i) {
        const Series& s = o.series.at(i);
        // The table is indexed by s.type, so its order must follow the order of the Series type
        // values.
        static const char* const types[] = {"bar", "line", "scatter", "pie", "candlestick"};
        QJsonObject js{{"name", s.name}, {"type", QString::fromLatin1(types[s.type])}};
        if (!seriesVisible(i))
            js.insert(QStringLiteral("hidden"), true);
        if (!s.stack.isEmpty())
            js.insert(QStringLiteral("stack"), s.stack);
        QJsonArray values;
        // A pie item becomes [name, first value]. An item with no dimensions gets a null value.
        if (s.type == Series::Pie) {
            for (const DataPoint& d : s.data)
                values.append(QJsonArray{d.name, d.dims > 0 ? number(d.v[0]) : QJsonValue()});
        } else {
            js.insert(QStringLiteral("orient"), s.horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical"));
            if (o.hasY2 && s.yAxisIndex == 1)
                js.insert(QStringLiteral("yAxisIndex"), 1);
            // Each item as [place on the base axis, value]: a category name, a date or a number.
            const Scale& bs = m_geo.value(i).horizontal ? (o.hasY2 && s.yAxisIndex == 1 ? m_y2 : m_y) : m_x;
            for (const DataPoint& d : s.data) {
                const double pos = s.horizontal ? d.y : d.x;
                // A candlestick reports its second value, v[1]. With fewer than four dimensions it
                // gets NaN, which is written as null.
                const double value = s.type == Series::Candlestick ? (d.dims >= 4 ? d.v[1] : kNaN) : s.horizontal ? d.x : d.y;
                // A NaN place becomes null. Otherwise a category scale gives the category name, a
                // time scale gives formatted text, and any other scale gives the number.
                const QJsonValue place = std::isnan(pos) ? QJsonValue()
                                       : bs.category() ? QJsonValue(categoryName(bs, int(pos)))
                                       : bs.kind == Scale::Time ? QJsonValue(bs.text(pos)) : number(pos);
                // The value scale is the axis opposite the base: x for a horizontal series, y or
                // y2 for a vertical one.
                const Scale& vs = s.horizontal ? m_x : (o.hasY2 && s.yAxisIndex == 1 ? m_y2 : m_y);
                values.append(QJsonArray{place, vs.kind == Scale::Time && !std::isnan(value) ? QJsonValue(vs.text(value)) : number(value)});
            }
        }
        js.insert(QStringLiteral("values"), values);
        QJsonArray marks;
        // Every mark is scanned for every series and kept only when its series index matches, so
        // the cost grows with series times marks.
        for (const MarkGeometry& m : std::as_const(m_marks))
            if (m.series == i)
                marks.append(QJsonObject{{"kind", m.line ? "line" : "point"}, {"text", m.text}});
        if (!marks.isEmpty())
            js.insert(QStringLiteral("marks"), marks);
        series.append(js);
    }
    out.insert(QStringLiteral("series"), series);
    return out;
}

}  // namespace lumova::charts

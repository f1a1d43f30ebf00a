/*
 * Turns a JSON chart option into a ChartOption. fromJson passes the input through applyDataset,
 * then reads the title, legend, grid, series, x axis, up to two y axes, palette and tooltip, and
 * calls resolvePoints last. The helpers in the anonymous namespace each read one kind of value and
 * fall back to a default when the JSON type does not fit, so malformed input gives defaults
 * instead of errors. Lists are capped (kMaxSeries, kMaxPoints, kMaxCategories, 32 marks, 64
 * colours), and numbers are checked for being finite and then clamped. Length, Box, colour
 * parsing, templates and number formatting are public helpers that the parser also uses itself.
 */
#include "ChartOption.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace lumova::charts {

namespace {

const QLatin1String k(const char* s) { return QLatin1String(s); }

// A missing key or a value that is not an object gives an empty object, so chained lookups fall
// through to defaults.
QJsonObject obj(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toObject();
}

// Only a JSON bool counts; the string "true" or the number 1 give the fallback.
bool flag(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// Numbers are turned into text through formatNumber, so 1234 becomes "1,234"; any other type gives
// an empty string.
QString str(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return formatNumber(v.toDouble());
    return {};
}

// Numbers and numeric strings are accepted, so " 3.5 " gives 3.5. Infinite values, NaN and
// non-numeric text give nullopt.
std::optional<double> number(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

// The first object of a value that may be one object or a list of them.
QJsonObject firstObject(const QJsonValue& v, int index = 0)
{
    // A single object only answers index 0, so a yAxis given as one object has no second axis.
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        return index < a.size() ? a.at(index).toObject() : QJsonObject();
    }
    return index == 0 ? v.toObject() : QJsonObject();
}

QString templateOf(const QJsonValue& v)
{
    // Only string formatters that pass isPlainTemplate are kept; objects, or text containing
    // "function", become empty.
    return v.isString() && isPlainTemplate(v.toString()) ? v.toString() : QString();
}

Axis parseAxis(const QJsonObject& o, Axis::Type defaultType)
{
    Axis axis;
    const QString type = o.value(k("type")).toString();
    // A missing or unknown type takes the default the caller passes: category for x, value for y.
    axis.type = type == k("category") ? Axis::Category
              : type == k("value") ? Axis::Value
              : type == k("log") ? Axis::Log
              : type == k("time") ? Axis::Time
              : defaultType;
    // A base outside (1, 1e6] is ignored, and the axis keeps its default base.
    if (const auto base = number(o.value(k("logBase"))); base && *base > 1 && *base <= 1e6)
        axis.logBase = *base;
    axis.show = flag(o, "show", true);
    axis.name = str(o, "name");
    axis.explicitData = !o.value(k("data")).toArray().isEmpty();
    for (const QJsonValue& d : o.value(k("data")).toArray()) {
        if (axis.data.size() >= kMaxCategories)
            break;
        // Entries that are neither object, string nor number are kept as empty strings, so later
        // categories stay at their positions.
        axis.data.append(d.isObject() ? str(d.toObject(), "value") : d.isString() ? d.toString()
                                      : d.isDouble() ? formatNumber(d.toDouble()) : QString());
    }
    // The array form of boundaryGap counts as off. Otherwise a bool is read, and the default is on
    // only for category axes.
    axis.boundaryGap = o.value(k("boundaryGap")).isArray() ? false : flag(o, "boundaryGap", axis.type == Axis::Category);
    axis.scale = flag(o, "scale", false);
    axis.inverse = flag(o, "inverse", false);
    axis.min = number(o.value(k("min")));
    axis.max = number(o.value(k("max")));
    const QJsonObject label = obj(o, "axisLabel");
    axis.showLabels = flag(label, "show", true);
    // A negative interval is ignored and a larger one is capped at kMaxCategories.
    if (const auto interval = number(label.value(k("interval"))); interval && *interval >= 0)
        axis.labelInterval = int(std::min(*interval, double(kMaxCategories)));
    if (const auto rotate = number(label.value(k("rotate"))))
        axis.labelRotate = std::clamp(*rotate, -90.0, 90.0);
    axis.labelFormatter = templateOf(label.value(k("formatter")));
    const QJsonValue split = o.value(k("splitLine"));
    // Whether show was given at all is kept apart from the value, whose default is off for
    // category axes and on for every other type.
    axis.explicitSplitLine = split.isObject() && split.toObject().value(k("show")).isBool();
    axis.splitLine = flag(split.toObject(), "show", axis.type != Axis::Category);
    return axis;
}

void parseRadius(const QJsonValue& v, Series& s)
{
    // ["40%", "70%"] sets inner and outer radius, so the pie becomes a ring; a single value or a
    // one-element list sets only the outer radius; extra elements are ignored.
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        if (a.size() >= 2) {
            s.innerRadius = Length::from(a.at(0));
            s.outerRadius = Length::from(a.at(1));
        } else if (a.size() == 1) {
            s.outerRadius = Length::from(a.at(0));
        }
    } else if (v.isDouble() || v.isString()) {
        s.outerRadius = Length::from(v);
    }
}

DataPoint parsePoint(const QJsonValue& raw, Series::Type type)
{
    DataPoint p;
    QJsonValue value = raw;
    if (raw.isObject()) {
        const QJsonObject o = raw.toObject();
        p.name = str(o, "name");
        p.color = parseColor(obj(o, "itemStyle").value(k("color")));
        value = o.value(k("value"));
    }
    if (value.isArray()) {
        // [x, y] for cartesian series (which of them is a category, a date or a number is up to
        // the axes), [open, close, low, high] for candlesticks. Texts are kept for the axes.
        const QJsonArray a = value.toArray();
        if (a.isEmpty())
            return p;
        // At most four components are read, and non-numbers are stored as NaN. The first string
        // among the first two (other than "-") becomes the key, so ["Mon", 120] gives v = {NaN,
        // 120}, key "Mon" and keyDim 0.
        for (qsizetype i = 0; i < a.size() && p.dims < 4; ++i) {
            const QJsonValue c = a.at(i);
            const auto n = number(c);
            p.v[p.dims] = n ? *n : std::numeric_limits<double>::quiet_NaN();
            if (c.isString() && p.keyDim < 0 && p.dims < 2 && c.toString() != k("-")) {
                p.key = c.toString();
                p.keyDim = p.dims;
            }
            ++p.dims;
        }
        if (type == Series::Candlestick) {
            // A leading date or name before the four prices.
            int first = 0;
            // ["Mon", 10, 12, 9, 13] names the point "Mon" (unless it already has a name) and
            // reads the prices from index 1.
            if (a.size() >= 5 && !number(a.at(0))) {
                if (p.name.isEmpty())
                    p.name = a.at(0).toString();
                first = 1;
            }
            for (int i = 0; i < 4; ++i) {
                // Past the end of the array QJsonArray::at gives an undefined value, which fails
                // number like a bad price does.
                const auto n = number(a.at(first + i));
                if (!n)
                    return DataPoint{{0, 0, 0, 0}, 0, {}, -1, p.name, p.color};
                p.v[i] = *n;
            }
            p.dims = 4;
            // The prices are all numeric, so any key found above is dropped.
            p.key.clear();
            p.keyDim = -1;
        }
        return p;
    }
    // A single value gives one dimension; anything else leaves the point's defaults.
    if (const auto n = number(value)) {
        p.v[0] = *n;
        p.dims = 1;
    }
    return p;
}

// markLine / markPoint entries: {type: average|max|min}, {yAxis: v}, {xAxis: v}, {coord: [x, y]}.
QVector<Mark> parseMarks(const QJsonValue& v, bool points)
{
    QVector<Mark> marks;
    // Anything other than an object with a data list gives no marks, and at most 32 are read.
    for (const QJsonValue& entry : v.toObject().value(k("data")).toArray()) {
        if (marks.size() >= 32)
            break;
        if (!entry.isObject())
            continue;  // a two-ended line ([from, to]) is not drawn
        const QJsonObject o = entry.toObject();
        Mark m;
        m.name = str(o, "name");
        const QString type = o.value(k("type")).toString();
        // Statistical marks are kept for both lines and points; valueDim "x" gives 0, "y" gives 1
        // and anything else -1.
        if (type == k("average") || type == k("max") || type == k("min")) {
            m.kind = type == k("average") ? Mark::Average : type == k("max") ? Mark::Max : Mark::Min;
            const QString dim = o.value(k("valueDim")).toString();
            m.dim = dim == k("x") ? 0 : dim == k("y") ? 1 : -1;
            marks.append(m);
            continue;
        }
        const QJsonArray coord = o.value(k("coord")).toArray();
        const bool both = o.contains(k("xAxis")) && o.contains(k("yAxis"));
        // Only points take coordinates, and a coord list wins over an xAxis/yAxis pair. Texts are
        // also kept as coordKey.
        if (points && (coord.size() >= 2 || both)) {
            for (int i = 0; i < 2; ++i) {
                const QJsonValue c = coord.size() >= 2 ? coord.at(i) : o.value(k(i == 0 ? "xAxis" : "yAxis"));
                m.coord[i] = number(c).value_or(std::numeric_limits<double>::quiet_NaN());
                if (c.isString())
                    m.coordKey[i] = c.toString();
            }
            m.hasCoord = true;
            if (const auto value = number(o.value(k("value"))))
                m.value = *value;
            marks.append(m);
            continue;
        }
        // yAxis is checked before xAxis, so {xAxis: 3, yAxis: 5} for a line gives dim 1 and value
        // 5. Points reach this loop only without both coordinates, and they are not added.
        for (int dim : {1, 0}) {
            const QJsonValue c = o.value(k(dim == 0 ? "xAxis" : "yAxis"));
            if (c.isUndefined() || c.isNull())
                continue;
            m.dim = dim;
            m.value = number(c).value_or(std::numeric_limits<double>::quiet_NaN());
            if (c.isString())
                m.key = c.toString();
            if (!points)
                marks.append(m);
            break;
        }
    }
    return marks;
}

Series parseSeries(const QJsonObject& o, bool& known)
{
    Series s;
    const QString type = o.value(k("type")).toString();
    // All fields are still read for an unknown type; the caller uses known to drop the series.
    known = true;
    if (type == k("bar")) s.type = Series::Bar;
    else if (type == k("line")) s.type = Series::Line;
    else if (type == k("scatter") || type == k("effectScatter")) s.type = Series::Scatter;
    else if (type == k("pie")) s.type = Series::Pie;
    else if (type == k("candlestick") || type == k("k")) s.type = Series::Candlestick;
    else known = false;
    s.name = str(o, "name");
    s.stack = str(o, "stack");
    const QJsonObject item = obj(o, "itemStyle");
    // The colour is taken from itemStyle.color first, then the series' color, and for lines then
    // lineStyle.color.
    s.color = parseColor(item.value(k("color")));
    if (!s.color.isValid())
        s.color = parseColor(o.value(k("color")));
    const QJsonObject lineStyle = obj(o, "lineStyle");
    if (!s.color.isValid() && s.type == Series::Line)
        s.color = parseColor(lineStyle.value(k("color")));
    if (const auto w = number(lineStyle.value(k("width"))))
        s.lineWidth = std::clamp(*w, 0.5, 12.0);
    if (const auto y = number(o.value(k("yAxisIndex"))))
        s.yAxisIndex = *y >= 1 ? 1 : 0;

    s.barWidth = Length::from(o.value(k("barWidth")));
    s.barMaxWidth = Length::from(o.value(k("barMaxWidth")));
    const QJsonValue radius = item.value(k("borderRadius"));
    // One number sets all four corners and a list sets them one by one, each clamped to 0..200;
    // corners missing from a short list keep their defaults.
    if (const auto r = number(radius)) {
        for (double& c : s.borderRadius) c = std::clamp(*r, 0.0, 200.0);
    } else if (radius.isArray()) {
        const QJsonArray a = radius.toArray();
        for (int i = 0; i < 4 && i < a.size(); ++i)
            s.borderRadius[i] = std::clamp(number(a.at(i)).value_or(0), 0.0, 200.0);
    }

    // A numeric smooth counts as on only above 0.
    s.smooth = o.value(k("smooth")).isDouble() ? o.value(k("smooth")).toDouble() > 0 : flag(o, "smooth", false);
    // Any string, such as "middle", turns step on.
    s.step = o.value(k("step")).isString() || flag(o, "step", false);
    const QJsonValue area = o.value(k("areaStyle"));
    // An empty object {} is enough to enable the area.
    s.area = area.isObject() || (area.isBool() && area.toBool());
    s.areaColor = parseColor(area.toObject().value(k("color")));
    if (const auto op = number(area.toObject().value(k("opacity"))))
        s.areaOpacity = std::clamp(*op, 0.0, 1.0);
    s.showSymbol = flag(o, "showSymbol", true) && o.value(k("symbol")).toString() != k("none");
    // Symbols default to 10 pixels for scatter and 4 for the rest; an explicit size is clamped to
    // 0..80.
    s.symbolSize = s.type == Series::Scatter ? 10 : 4;
    if (const auto size = number(o.value(k("symbolSize"))))
        s.symbolSize = std::clamp(*size, 0.0, 80.0);

    const QJsonArray center = o.value(k("center")).toArray();
    if (center.size() >= 2) {
        s.centerX = Length::from(center.at(0));
        s.centerY = Length::from(center.at(1));
    }
    parseRadius(o.value(k("radius")), s);
    const QJsonValue rose = o.value(k("roseType"));
    // true maps to "radius"; any other non-string leaves the rose type empty.
    s.roseType = rose.isString() ? rose.toString() : (rose.isBool() && rose.toBool()) ? QStringLiteral("radius") : QString();
    const QJsonObject label = obj(o, "label");
    // Pie labels default to on. showItemLabel is the per-point label for the other types and
    // defaults to off.
    s.showLabel = flag(label, "show", s.type == Series::Pie);
    s.labelInside = label.value(k("position")).toString() == k("inside")
                 || label.value(k("position")).toString() == k("inner")
                 || label.value(k("position")).toString() == k("center");
    s.labelFormatter = templateOf(label.value(k("formatter")));
    s.showItemLabel = s.type != Series::Pie && flag(label, "show", false);
    // Candlesticks reuse itemStyle.color for rising bars and color0 for falling ones.
    s.upColor = parseColor(item.value(k("color")));
    s.downColor = parseColor(item.value(k("color0")));

    s.markLines = parseMarks(o.value(k("markLine")), false);
    s.markPoints = parseMarks(o.value(k("markPoint")), true);

    const QJsonValue data = o.value(k("data"));
    // The reservation is capped like the loop, so a huge list cannot over-allocate.
    s.data.reserve(std::min<qsizetype>(data.toArray().size(), kMaxPoints));
    for (const QJsonValue& d : data.toArray()) {
        if (s.data.size() >= kMaxPoints)
            break;
        s.data.append(parsePoint(d, s.type));
    }
    return s;
}

}  // namespace

double Length::resolve(double total, double fallback) const
{
    // "50%" of a total of 300 resolves to 150; keywords and unset lengths give the caller's
    // fallback.
    switch (kind) {
    case Pixels: return value;
    case Percent: return total * value / 100.0;
    default: return fallback;
    }
}

Length Length::from(const QJsonValue& v)
{
    Length l;
    // Numbers are pixels clamped to ±100000. "%" text is a percent clamped to ±1000, "12px" gives
    // 12 pixels, other non-empty text such as "center" is a keyword, and everything else stays
    // unset.
    if (v.isDouble() && std::isfinite(v.toDouble())) {
        l.kind = Pixels;
        l.value = std::clamp(v.toDouble(), -100000.0, 100000.0);
    } else if (v.isString()) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        if (s.endsWith(u'%')) {
            const double d = s.chopped(1).toDouble(&ok);
            if (ok && std::isfinite(d)) {
                l.kind = Percent;
                l.value = std::clamp(d, -1000.0, 1000.0);
            }
        } else if (const double d = QString(s).remove(QLatin1String("px")).toDouble(&ok); ok && std::isfinite(d)) {
            l.kind = Pixels;
            l.value = std::clamp(d, -100000.0, 100000.0);
        } else if (!s.isEmpty()) {
            l.kind = Keyword;
            l.keyword = s;
        }
    }
    return l;
}

Box Box::from(const QJsonObject& o)
{
    // The fields are in the order left, top, right, bottom.
    return {Length::from(o.value(k("left"))), Length::from(o.value(k("top"))),
            Length::from(o.value(k("right"))), Length::from(o.value(k("bottom")))};
}

ChartOption ChartOption::fromJson(const QJsonObject& raw)
{
    ChartOption c;
    // Every later read goes through the object returned by applyDataset, not through raw.
    const QJsonObject option = applyDataset(raw);
    const QJsonObject title = firstObject(option.value(k("title")));
    c.title.text = str(title, "text");
    c.title.subtext = str(title, "subtext");
    // A title with neither text nor subtext is hidden even when show is true.
    c.title.show = flag(title, "show", true) && !(c.title.text.isEmpty() && c.title.subtext.isEmpty());
    c.title.box = Box::from(title);

    const QJsonValue legendValue = option.value(k("legend"));
    const QJsonObject legend = firstObject(legendValue);
    // The legend is shown only when its key is an object, a list or true, and show is not false,
    // so a missing legend key hides it.
    c.legend.show = (legendValue.isObject() || legendValue.isArray() || (legendValue.isBool() && legendValue.toBool()))
                 && flag(legend, "show", true);
    c.legend.vertical = legend.value(k("orient")).toString() == k("vertical");
    for (const QJsonValue& d : legend.value(k("data")).toArray()) {
        const QString name = d.isObject() ? str(d.toObject(), "name") : d.toString();
        if (!name.isEmpty() && c.legend.data.size() < kMaxPoints)
            c.legend.data.append(name);
    }
    c.legend.icon = legend.value(k("icon")).toString();
    const QJsonObject selected = legend.value(k("selected")).toObject();
    for (auto it = selected.begin(); it != selected.end() && c.legend.selected.size() < kMaxPoints; ++it)
        if (it.value().isBool())
            c.legend.selected.insert(it.key(), it.value().toBool());
    const QJsonValue mode = legend.value(k("selectedMode"));
    // Only an explicit false turns selection off; strings such as "single" keep it on.
    c.legend.selectable = !(mode.isBool() && !mode.toBool());
    c.legend.box = Box::from(legend);

    const QJsonObject grid = firstObject(option.value(k("grid")));
    c.grid.box = Box::from(grid);
    c.grid.containLabel = flag(grid, "containLabel", false);

    const QJsonValue seriesValue = option.value(k("series"));
    // A single series object is wrapped in a list of one.
    QJsonArray series = seriesValue.isArray() ? seriesValue.toArray() : QJsonArray{seriesValue};
    for (const QJsonValue& s : series) {
        if (c.series.size() >= kMaxSeries)
            break;
        if (!s.isObject())
            continue;
        bool known = false;
        Series parsed = parseSeries(s.toObject(), known);
        // Each unknown type is recorded once, cut to 40 characters, and its series is skipped.
        if (!known) {
            const QString type = s.toObject().value(k("type")).toString().left(40);
            if (!type.isEmpty() && !c.unsupportedTypes.contains(type))
                c.unsupportedTypes.append(type);
            continue;
        }
        // A single non-pie series is enough to make the chart cartesian.
        if (parsed.type != Series::Pie)
            c.cartesian = true;
        c.series.append(std::move(parsed));
    }

    c.xAxis = parseAxis(firstObject(option.value(k("xAxis"))), Axis::Category);
    c.yAxis = parseAxis(firstObject(option.value(k("yAxis"))), Axis::Value);
    // A second y axis exists only as the second element of a yAxis list.
    const QJsonObject y2 = firstObject(option.value(k("yAxis")), 1);
    c.hasY2 = !y2.isEmpty();
    if (c.hasY2)
        c.yAxis2 = parseAxis(y2, Axis::Value);
    resolvePoints(c);

    for (const QJsonValue& colour : option.value(k("color")).toArray()) {
        const QColor parsed = parseColor(colour);
        // Invalid colours are skipped, and the palette holds at most 64.
        if (parsed.isValid() && c.palette.size() < 64)
            c.palette.append(parsed);
    }

    const QJsonValue tooltipValue = option.value(k("tooltip"));
    const QJsonObject tooltip = firstObject(tooltipValue);
    // The same presence rule as for the legend applies: the key must be an object, a list or true.
    c.tooltip.show = (tooltipValue.isObject() || tooltipValue.isArray() || (tooltipValue.isBool() && tooltipValue.toBool()))
                  && flag(tooltip, "show", true);
    c.tooltip.axisTrigger = tooltip.value(k("trigger")).toString() == k("axis");
    c.tooltip.axisPointer = obj(tooltip, "axisPointer").value(k("type")).toString();
    return c;
}

QColor parseColor(const QJsonValue& v)
{
    if (v.isObject()) {
        const QJsonArray stops = v.toObject().value(k("colorStops")).toArray();
        // A gradient object gives the colour of its first stop.
        return stops.isEmpty() ? QColor() : parseColor(stops.at(0).toObject().value(k("color")));
    }
    if (!v.isString())
        return {};
    const QString s = v.toString().trimmed();
    static const QRegularExpression rgb(
        QStringLiteral("^rgba?\\(\\s*([\\d.]+)\\s*,\\s*([\\d.]+)\\s*,\\s*([\\d.]+)\\s*(?:,\\s*([\\d.]+)\\s*)?\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = rgb.match(s);
    if (m.hasMatch()) {
        // "rgba(300, 10.6, 0, 0.5)" gives red 255, green 11, blue 0 and alpha 0.5: channels are
        // rounded and clamped to 0..255, alpha to 0..1.
        auto channel = [&](int i) { return std::clamp(int(std::lround(m.captured(i).toDouble())), 0, 255); };
        QColor c(channel(1), channel(2), channel(3));
        if (m.capturedLength(4) > 0)
            c.setAlphaF(float(std::clamp(m.captured(4).toDouble(), 0.0, 1.0)));
        return c;
    }
    // Text over 32 characters is rejected before the colour-name lookup.
    if (s.size() > 32)
        return {};
    return QColor::isValidColorName(s) ? QColor::fromString(s) : QColor();
}

bool isPlainTemplate(const QString& tpl)
{
    // Text containing "function" or "=>", or longer than 200 characters, is rejected.
    return !tpl.contains(QLatin1String("function")) && !tpl.contains(QLatin1String("=>")) && tpl.size() <= 200;
}

QString applyTemplate(const QString& tpl, const QString& a, const QString& b, const QString& c, const QString& d)
{
    if (!isPlainTemplate(tpl))
        return {};
    QString out = tpl;
    // {value} is another name for {c}, so "{b}: {c}" with b "Mon" and c "120" gives "Mon: 120".
    out.replace(QLatin1String("{a}"), a).replace(QLatin1String("{b}"), b).replace(QLatin1String("{c}"), c)
       .replace(QLatin1String("{d}"), d).replace(QLatin1String("{value}"), c);
    return out;
}

QString formatNumber(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("-");
    // Very large or very small magnitudes use six significant digits, so 2e-7 gives "2e-07".
    if (std::abs(v) >= 1e15 || (v != 0 && std::abs(v) < 1e-6))
        return QString::number(v, 'g', 6);
    // Thousands separated by commas, at most ten significant decimals, no trailing zeros.
    QString text = QString::number(v, 'f', 10);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    const qsizetype dot = text.indexOf(u'.');
    qsizetype end = dot < 0 ? text.size() : dot;
    const qsizetype begin = text.startsWith(u'-') ? 1 : 0;
    // 1234567.5 is trimmed to "1234567.5", which puts end at 7; commas go in at 4 and then at 1,
    // giving "1,234,567.5". With begin at 1, "-1234" becomes "-1,234".
    for (qsizetype i = end - 3; i > begin; i -= 3)
        text.insert(i, u',');
    return text;
}

}  // namespace lumova::charts

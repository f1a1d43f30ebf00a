/*
 * Judges whether streamed chart text is a finished option, and rewrites an option so that title,
 * legend, grid and pies do not overlap. chartState tries three tests in turn: a parse as an
 * object, a parse as any whole JSON value, then the last non-space character. adjustChartLayout
 * works on a copy. It first moves the legend down, then either patches the grid for bar, line,
 * scatter or candlestick series or recentres and resizes pies for other charts. The helpers in the
 * unnamed namespace read key presence, axis names and legend size.
 */
#include "ChartRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace lumova::charts {

ChartState chartState(const QString& text, QJsonObject* option)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        // option may be null when only the state is wanted.
        if (option)
            *option = doc.object();
        return ChartState::Ready;
    }
    // A whole JSON value that is not an object (null, a number, a text) is complete too: without
    // this it would count as streaming for ever and the spinner would never end.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return ChartState::Error;
    // Trailing white space is ignored. An empty text has no last character, so it counts as
    // Loading.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    const QChar last = end > 0 ? text.at(end - 1) : QChar();
    // Example: '{"a": 1' is Loading, while '{"a": 1}}' is Error.
    return (last == u'}' || last == u']') ? ChartState::Error : ChartState::Loading;
}

namespace {

bool present(const QJsonObject& o, QLatin1String key)
{
    // A missing key and a null value both count as absent.
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}

// A legend that sets `bottom` and not `top` keeps its place; any other gets at least `minTop`.
QJsonObject adjustLegend(QJsonObject legend, double minTop)
{
    if (present(legend, QLatin1String("bottom")) && !present(legend, QLatin1String("top")))
        return legend;
    const QJsonValue top = legend.value(QLatin1String("top"));
    // A top that is not a number (such as "10%") is replaced, and a numeric top below minTop is
    // raised. Example: top 20 under a title becomes 54.
    if (!top.isDouble() || top.toDouble() < minTop)
        legend.insert(QLatin1String("top"), minTop);
    return legend;
}

bool hasName(const QJsonValue& axis)
{
    // A name of only white space does not count.
    return axis.isObject() && !axis.toObject().value(QLatin1String("name")).toString().trimmed().isEmpty();
}

qsizetype legendCount(const QJsonValue& legend, const QJsonArray& series)
{
    if (legend.isUndefined() || legend.isNull())
        return 0;
    const QJsonValue data = legend.isObject() ? legend.toObject().value(QLatin1String("data")) : QJsonValue();
    if (data.isArray())
        return data.toArray().size();
    if (data.isString())
        return data.toString().size();
    if (!data.isUndefined() && !data.isNull())
        return 0;  // a value without a length
    // Without legend data, the count is the number of series with a non-empty name. A non-object
    // series reads as having no name.
    qsizetype names = 0;
    for (const QJsonValue& s : series)
        if (!s.toObject().value(QLatin1String("name")).toString().isEmpty())
            ++names;
    return names;
}

QString percent(double v)
{
    // Whole numbers print without decimals: 52 gives "52%".
    return QString::number(v) + u'%';
}

}  // namespace

QJsonObject adjustChartLayout(const QJsonObject& source)
{
    QJsonObject option = source;
    const bool hasTitle = present(option, QLatin1String("title"));
    const double minTop = hasTitle ? 54 : 12;

    // Legend: one object or a list of them; any other kind leaves the option as it is.
    QJsonValue legend = option.value(QLatin1String("legend"));
    if (legend.isArray()) {
        QJsonArray adjusted;
        for (const QJsonValue& entry : legend.toArray())
            adjusted.append(adjustLegend(entry.toObject(), minTop));
        legend = adjusted;
        option.insert(QLatin1String("legend"), legend);
    } else if (legend.isObject()) {
        legend = adjustLegend(legend.toObject(), minTop);
        option.insert(QLatin1String("legend"), legend);
    } else if (!legend.isUndefined() && !legend.isNull()) {
        // The copy is returned before any grid or pie change.
        return option;
    }

    const QJsonValue seriesValue = option.value(QLatin1String("series"));
    QJsonArray series;
    // A single series value is treated as a one-item list.
    if (seriesValue.isArray())
        series = seriesValue.toArray();
    else if (!seriesValue.isUndefined() && !seriesValue.isNull())
        series.append(seriesValue);

    bool cartesian = false;
    // One bar, line, scatter or candlestick series makes the whole option cartesian, even with
    // pies in it.
    for (const QJsonValue& s : series) {
        const QString type = s.toObject().value(QLatin1String("type")).toString();
        if (type == QLatin1String("bar") || type == QLatin1String("line") || type == QLatin1String("scatter")
            || type == QLatin1String("candlestick"))
            cartesian = true;
    }

    if (cartesian) {
        const QJsonValue yAxis = option.value(QLatin1String("yAxis"));
        bool yNamed = hasName(yAxis);
        if (yAxis.isArray())
            for (const QJsonValue& axis : yAxis.toArray())
                yNamed = yNamed || hasName(axis);
        // The adjusted legend is counted; its data is left unchanged by the adjustment.
        const qsizetype count = legendCount(legend, series);
        QJsonObject patch;
        // Example: a title, a named y axis and six legend entries give {top "14%", bottom "15%",
        // containLabel true}.
        if (hasTitle)
            patch.insert(QLatin1String("top"), yNamed ? QStringLiteral("14%") : QStringLiteral("10%"));
        if (count > 0)
            patch.insert(QLatin1String("bottom"), count > 5 ? QStringLiteral("15%") : QStringLiteral("12%"));
        // With no title and no legend entries, the grid is left untouched.
        if (!patch.isEmpty()) {
            patch.insert(QLatin1String("containLabel"), true);
            const QJsonValue grid = option.value(QLatin1String("grid"));
            if (grid.isUndefined() || grid.isNull()) {
                option.insert(QLatin1String("grid"), patch);
            } else if (grid.isObject()) {
                QJsonObject merged = grid.toObject();
                for (auto it = patch.constBegin(); it != patch.constEnd(); ++it)
                    merged.insert(it.key(), it.value());
                option.insert(QLatin1String("grid"), merged);
            }
        }
        // Cartesian options return here, so their pies are never moved.
        return option;
    }

    if (legend.isUndefined() || legend.isNull())
        return option;
    // A legend list reads as an empty object here, so it counts as horizontal and not at the
    // bottom.
    const QJsonObject legendObject = legend.toObject();  // a list has no orient, top or bottom
    if (legendObject.value(QLatin1String("orient")).toString() == QLatin1String("vertical"))
        return option;
    const bool atBottom = present(legendObject, QLatin1String("bottom")) && !present(legendObject, QLatin1String("top"));
    // A bottom legend gives 47% and 50, a title gives 62% and 52, otherwise 58% and 55.
    const QString centreY = atBottom ? QStringLiteral("47%") : hasTitle ? QStringLiteral("62%") : QStringLiteral("58%");
    const double radius = atBottom ? 50 : hasTitle ? 52 : 55;

    auto adjustPie = [&](QJsonValue s) -> QJsonValue {
        QJsonObject pie = s.toObject();
        // Non-object and non-pie series pass through unchanged.
        if (!s.isObject() || pie.value(QLatin1String("type")).toString() != QLatin1String("pie"))
            return s;
        pie.insert(QLatin1String("center"), QJsonArray{QStringLiteral("50%"), centreY});
        const QJsonArray given = pie.value(QLatin1String("radius")).toArray();
        const QString first = given.size() >= 2 ? given.at(0).toString() : QString();
        if (first.endsWith(u'%')) {
            // Example: radius ["40%", "70%"] under a title keeps inner min(40, 37) = 37 and gives
            // ["37%", "52%"].
            const double inner = std::min(first.chopped(1).trimmed().toDouble(), radius - 15);
            pie.insert(QLatin1String("radius"), QJsonArray{percent(inner), percent(radius)});
        } else {
            // Any other radius, including a ring given in pixels, becomes one outer radius, which
            // draws a full pie.
            pie.insert(QLatin1String("radius"), percent(radius));
        }
        return pie;
    };
    // The series are written back in the shape they came in, a list or a single object.
    if (seriesValue.isArray()) {
        QJsonArray adjusted;
        for (const QJsonValue& s : series)
            adjusted.append(adjustPie(s));
        option.insert(QLatin1String("series"), adjusted);
    } else if (seriesValue.isObject()) {
        option.insert(QLatin1String("series"), adjustPie(seriesValue));
    }
    return option;
}

}  // namespace lumova::charts

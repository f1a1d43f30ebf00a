#include "ChartOption.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

// `dataset` + `encode`: a table shared by series that have no data of their own. The table is
// turned into ordinary series data before the option is read, so the rest of the chart code sees
// one form only: [x, y] pairs for cartesian series, {name, value} items for pies.
namespace lumova::charts {

namespace {

const QLatin1String k(const char* s) { return QLatin1String(s); }

struct Table {
    QStringList dimensions;
    QVector<QJsonArray> rows;  // each row: one value per dimension
};

bool isNumber(const QJsonValue& v)
{
    if (v.isDouble())
        return true;
    bool ok = false;
    v.toString().trimmed().toDouble(&ok);
    return v.isString() && ok;
}

Table readTable(const QJsonObject& dataset)
{
    Table t;
    for (const QJsonValue& d : dataset.value(k("dimensions")).toArray())
        t.dimensions.append(d.isObject() ? d.toObject().value(k("name")).toString() : d.toString());
    const QJsonArray source = dataset.value(k("source")).toArray();
    if (source.isEmpty())
        return t;
    if (source.first().isObject()) {
        // Rows of objects: the dimensions name the members. Without `dimensions`, the first
        // object's members, texts first (QJsonObject does not keep the written order).
        if (t.dimensions.isEmpty()) {
            const QJsonObject first = source.first().toObject();
            QStringList texts, numbers;
            for (auto it = first.begin(); it != first.end(); ++it)
                (isNumber(it.value()) ? numbers : texts).append(it.key());
            t.dimensions = texts + numbers;
        }
        for (const QJsonValue& row : source) {
            if (t.rows.size() >= kMaxPoints)
                break;
            const QJsonObject o = row.toObject();
            QJsonArray values;
            for (const QString& d : std::as_const(t.dimensions))
                values.append(o.value(d));
            t.rows.append(values);
        }
        return t;
    }
    // Rows of arrays: the first row is a header when it holds only texts (or `sourceHeader` says so).
    qsizetype start = 0;
    const QJsonValue header = dataset.value(k("sourceHeader"));
    const QJsonArray first = source.first().toArray();
    bool firstIsHeader = header.isBool() ? header.toBool() : source.size() > 1 && !first.isEmpty();
    if (!header.isBool())
        for (const QJsonValue& v : first)
            firstIsHeader = firstIsHeader && v.isString();
    if (firstIsHeader) {
        if (t.dimensions.isEmpty())
            for (const QJsonValue& v : first)
                t.dimensions.append(v.toString());
        start = 1;
    }
    for (qsizetype i = start; i < source.size() && t.rows.size() < kMaxPoints; ++i)
        t.rows.append(source.at(i).toArray());
    qsizetype width = t.dimensions.size();
    for (const QJsonArray& row : std::as_const(t.rows))
        width = std::max(width, row.size());
    width = std::min<qsizetype>(width, 1000);
    while (t.dimensions.size() < width)
        t.dimensions.append(QString());
    return t;
}

// The same table read by rows (`seriesLayoutBy: "row"`): row i becomes dimension i.
Table transposed(const Table& t)
{
    Table out;
    out.dimensions.append(t.dimensions.value(0));
    for (const QJsonArray& row : t.rows)
        out.dimensions.append(row.at(0).toString());
    for (qsizetype c = 1; c < t.dimensions.size(); ++c) {
        QJsonArray values{t.dimensions.at(c)};
        for (const QJsonArray& row : t.rows)
            values.append(row.at(c));
        out.rows.append(values);
    }
    return out;
}

// A dimension named by `encode`: a name, an index, or the first of a list.
int dimension(const QJsonValue& v, const Table& t)
{
    const QJsonValue one = v.isArray() ? v.toArray().at(0) : v;
    if (one.isDouble()) {
        const double d = one.toDouble();
        return d >= 0 && d < t.dimensions.size() ? int(d) : -1;
    }
    return one.isString() ? int(t.dimensions.indexOf(one.toString())) : -1;
}

QJsonValue textOf(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v;
}

}  // namespace

QJsonObject applyDataset(const QJsonObject& option)
{
    const QJsonValue datasetValue = option.value(k("dataset"));
    if (!datasetValue.isObject() && !datasetValue.isArray())
        return option;
    QVector<Table> tables;
    for (const QJsonValue& d : datasetValue.isArray() ? datasetValue.toArray() : QJsonArray{datasetValue}) {
        if (tables.size() >= 16)
            break;
        tables.append(readTable(d.toObject()));
    }
    const QJsonObject xAxis = option.value(k("xAxis")).isArray() ? option.value(k("xAxis")).toArray().at(0).toObject()
                                                               : option.value(k("xAxis")).toObject();
    const QJsonValue yValue = option.value(k("yAxis"));
    const QJsonObject yAxis = yValue.isArray() ? yValue.toArray().at(0).toObject() : yValue.toObject();
    const bool horizontal = yAxis.value(k("type")).toString() == k("category")
                         && xAxis.value(k("type")).toString() != k("category");

    const QJsonValue seriesValue = option.value(k("series"));
    QJsonArray series = seriesValue.isArray() ? seriesValue.toArray() : QJsonArray{seriesValue};
    QHash<int, int> nextColumn;  // per table: the next value column for series without `encode`
    for (qsizetype i = 0; i < series.size() && i < kMaxSeries; ++i) {
        QJsonObject s = series.at(i).toObject();
        if (s.isEmpty() || s.contains(k("data")))
            continue;
        const int index = std::max(0, int(s.value(k("datasetIndex")).toDouble(0)));
        if (index >= tables.size())
            continue;
        const bool byRow = s.value(k("seriesLayoutBy")).toString() == k("row");
        const Table table = byRow ? transposed(tables.at(index)) : tables.at(index);
        if (table.dimensions.isEmpty())
            continue;
        const QJsonObject encode = s.value(k("encode")).toObject();
        const bool pie = s.value(k("type")).toString() == k("pie") || s.value(k("type")).toString() == k("funnel");
        const int key = (byRow ? 1 : 0) << 16 | index;
        int& next = nextColumn[key];
        if (next == 0)
            next = 1;
        QJsonArray data;
        if (pie) {
            int name = dimension(encode.value(k("itemName")), table);
            int value = dimension(encode.value(k("value")), table);
            if (name < 0)
                name = 0;
            if (value < 0)
                value = next++;
            for (const QJsonArray& row : table.rows)
                data.append(QJsonObject{{"name", textOf(row.at(name))}, {"value", row.at(value)}});
            if (!s.contains(k("name")) && !table.dimensions.value(value).isEmpty())
                s.insert(k("name"), table.dimensions.value(value));
        } else {
            // The category (or x) dimension and the value dimension, by the chart's orientation.
            const char* baseKey = horizontal ? "y" : "x";
            const char* valueKey = horizontal ? "x" : "y";
            int base = dimension(encode.value(k(baseKey)), table);
            int value = dimension(encode.value(k(valueKey)), table);
            if (base < 0)
                base = 0;
            if (value < 0) {
                if (next == base)
                    ++next;
                value = next++;
            }
            if (value >= table.dimensions.size())
                continue;  // more series than columns: nothing for this one
            const bool categoryBase = (horizontal ? yAxis : xAxis).value(k("type")).toString() == k("category")
                                   || (!horizontal && !xAxis.contains(k("type")));
            for (const QJsonArray& row : table.rows) {
                const QJsonValue b = categoryBase ? textOf(row.at(base)) : row.at(base);
                data.append(horizontal ? QJsonArray{row.at(value), b} : QJsonArray{b, row.at(value)});
            }
            if (!s.contains(k("name")) && !table.dimensions.value(value).isEmpty())
                s.insert(k("name"), table.dimensions.value(value));
        }
        s.insert(k("data"), data);
        series.replace(i, s);
    }
    QJsonObject out = option;
    out.insert(k("series"), series);
    return out;
}

}  // namespace lumova::charts
